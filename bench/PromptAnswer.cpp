// How long the prompt takes to answer `in $378` on the virtual port, from
// the Enter key to the answer on the terminal, through a pseudo-terminal as
// a user types: the median and 90th percentile of many lines. Goal: median
// under 5 ms.
//   bench_prompt [LINES]

#include "Pty.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The editor has the terminal once it answers Ctrl-L by clearing the screen.
bool Ready(lpt::test::Pty& pty) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        const std::size_t from = pty.output().size();
        pty.type("\x0c");
        if (pty.waitFor("\x1b[2J", from, std::chrono::milliseconds(500)))
            return pty.waitFor("lptport> ", from);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const std::string state = "/tmp/lptport-bench-prompt-" + std::to_string(getpid());
    lpt::test::Pty pty(LPTPORT, {"--virtual", "-i"},
                       {{"XDG_STATE_HOME", state}, {"TERM", "xterm"}});
    if (!pty.started() || !pty.waitFor("lptport> ") || !Ready(pty)) {
        std::fprintf(stderr, "the prompt did not start\n");
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < lines; ++i) {
        // The line as typed is drawn first, so that only the answer is timed.
        const std::size_t typed = pty.output().size();
        pty.type("in $378");
        if (!pty.waitFor("in $378", typed)) {
            std::fprintf(stderr, "the line was not drawn\n");
            return 1;
        }
        const std::size_t from = pty.output().size();
        const auto enter = Clock::now();
        pty.type("\r");
        if (!pty.waitFor("0 00000000", from)) {
            std::fprintf(stderr, "no answer: %s\n", pty.output().c_str() + from);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - enter).count());
        if (!pty.waitFor("lptport> ", pty.output().find("0 00000000", from))) {
            std::fprintf(stderr, "no prompt after the answer\n");
            return 1;
        }
    }
    pty.type("quit\r");
    pty.wait();
    std::system(("rm -rf '" + state + "'").c_str());
    std::printf(
        "prompt, Enter to the answer of 'in $378' (virtual port), %d lines: median %.3f ms, "
        "90th percentile %.3f ms, slowest %.3f ms (goal: median under 5 ms)\n",
        lines, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 1.0));
    return Percentile(ms, 0.5) < 5.0 ? 0 : 1;
}
