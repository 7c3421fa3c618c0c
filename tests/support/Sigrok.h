#pragma once

// Reads a VCD file with sigrok-cli, a reader that is not ours, as a user
// would open it: no input options. Gives back what it understood: the levels
// at time 0, every change after, and the end, as "TIME WIRE VALUE" and "TIME
// end" in units of the timescale. sigrok-cli turns the file into samples at
// the rate its timescale names and writes them out again as VCD, so times and
// levels survive only if both sides agree.

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace lpt::test {

struct SigrokReading {
    int exitCode = -1;
    std::string timescale; // of sigrok's own output
    std::vector<std::string> events;
};

// `path` ends in ".vcd", which tells sigrok-cli the format.
inline SigrokReading ReadWithSigrok(const std::string& path) {
    SigrokReading r;
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen(("sigrok-cli -i " + quoted + " -O vcd 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::istringstream in(text);
    std::vector<std::string> names(128);
    std::string word;
    bool definitions = true;
    std::string time;
    bool timeHasValues = true;
    while (in >> word) {
        if (definitions) {
            if (word == "$var") {
                std::string type, width, code, name;
                in >> type >> width >> code >> name;
                if (code.size() == 1)
                    names[static_cast<unsigned char>(code[0]) & 127] = name;
            } else if (word == "$timescale") {
                std::string number, unit;
                in >> number >> unit;
                r.timescale = number + " " + unit;
            } else if (word == "$enddefinitions") {
                definitions = false;
                in >> word; // $end
            }
            continue;
        }
        if (word[0] == '#') {
            if (!timeHasValues)
                r.events.push_back(time + " end");
            time = word.substr(1);
            timeHasValues = false;
        } else if (word.size() == 2) {
            r.events.push_back(time + " " + names[static_cast<unsigned char>(word[1]) & 127] + " " +
                               word[0]);
            timeHasValues = true;
        } else {
            r.events.push_back("unreadable: " + word);
        }
    }
    if (!timeHasValues)
        r.events.push_back(time + " end");
    if (r.exitCode != 0)
        r.events.push_back("sigrok-cli said: " + text);
    return r;
}

} // namespace lpt::test
