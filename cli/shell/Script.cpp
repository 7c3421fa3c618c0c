/*
 * Turns script text into checked command lines and runs them. ReadScript fetches the whole text,
 * ParseScript splits each row with SplitWords and parses it as a command line, and RunScript hands
 * the resulting lines to RunLine one after another. A mistake in any row throws UsageError from
 * ParseScript, so nothing of a script runs unless all of it parses. The steps hold views into the
 * words stored beside them, so a ScriptLine must stay where it was built.
 */
#include "Script.h"

#include "RunLine.h"
#include "StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lpt::cli {

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // an empty quoted word ('') is a word too
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isSpace(c)) {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word.
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            // Only at the start of a word: a#b stays one word.
            break;
        } else if (c == '\\') {
            // The next character is taken literally, so \# begins a word rather than a comment. A
            // backslash that ends the text adds nothing, but still makes a word.
            inWord = true;
            if (++i < text.size())
                word += text[i];
        } else if (c == '\'') {
            inWord = true;
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw UsageError{"a quote (') is not closed"};
            // Quoted text joins whatever touches it: a'b c'd is the single word ab cd.
            word.append(text.substr(i + 1, end - i - 1));
            // Left on the closing quote, which the loop's own step then passes.
            i = end;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= text.size())
                    throw UsageError{"a quote (\") is not closed"};
                if (text[i] == '"')
                    break;
                // Inside double quotes a backslash keeps its meaning only
                // before the characters a shell gives one there.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::strchr("\"\\$`", text[i + 1]) != nullptr)
                    ++i;
                // Reached with the backslash skipped for \" but kept for \n, which stays two
                // characters.
                word += text[i];
            }
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// Expects a command already found to be barred from scripts, and only picks the reason to give.
std::string ScriptRefusal(const CommandShape& command) {
    const std::string name = "'" + std::string(command.name) + "'";
    // Run after earlier lines, it would find our own claim on the port; it
    // looks at the machine before any port is opened.
    if (Has(command, kOpensNoPort))
        return name + " runs on its own on lptport's command line, before any port is opened; "
                      "not in a script";
    return name + " is for a terminal, not a script";
}

} // namespace

Script ParseScript(std::string_view name, std::string_view text, const CommandLine& options) {
    Script script{std::string(name), {}};
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment rows are skipped, so the numbers in messages match the
        // file.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        // A newline at the very end leaves the text empty, so it makes no extra row.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string where = script.name + ":" + std::to_string(number) + ": ";
        try {
            std::vector<std::string> words = SplitWords(row);
            if (words.empty())
                continue;
            if (words.front().starts_with("-"))
                throw UsageError{"'" + words.front() +
                                 "': options go on lptport's command line, not in a script"};
            // Stored before it is parsed: the arguments are views, and must point into the words
            // in their final place, not into a local copy.
            ScriptLine& line = script.lines.emplace_back(ScriptLine{number, std::move(words), {}});
            const CommandLine parsed = Parse(Arguments(line.words.begin(), line.words.end()));
            // Each line gets its own copy of the options, because RunLine and what it calls read
            // them from the line they are given.
            line.line.ports = options.ports;
            line.line.shared = options.shared;
            line.line.realtime = options.realtime;
            line.line.timescale = options.timescale;
            line.line.period = options.period;
            if (parsed.help)
                throw UsageError{"'--help' goes on lptport's command line, not in a script"};
            for (const Step& step : parsed.steps)
                if (Has(*step.command, kNotInScripts))
                    throw UsageError{ScriptRefusal(*step.command)};
            // Only the command and its arguments are carried over; RunLine prepares each step when
            // its line's turn comes.
            for (const Step& step : parsed.steps)
                line.line.steps.push_back(Step{step.command, step.arguments, nullptr});
        } catch (const UsageError& e) {
            throw UsageError{where + e.message};
        }
    }
    return script;
}

int RunScript(Script& script, const std::function<RegisterPortIo&()>& open, RunContext& context) {
    for (ScriptLine& line : script.lines) {
        context.where = script.name + ":" + std::to_string(line.number) + ": ";
        // On failure the function returns with context.where still naming the failed line; it is
        // cleared only after the last line succeeds.
        const int status = RunLine(line.line, open, context);
        if (status != 0)
            return status;
    }
    context.where.clear();
    return 0;
}

std::string ReadScript(const std::string& name) {
    std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (file == nullptr)
        throw UsageError{"cannot read '" + name + "': " + std::strerror(errno)};
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    // A read of zero bytes means either the end or an error, and only ferror tells them apart.
    const bool failed = std::ferror(file) != 0;
    // Saved now, since fclose may change errno before the message is made.
    const int error = errno;
    if (file != stdin)
        std::fclose(file);
    if (failed)
        throw UsageError{"cannot read '" + name + "': " + std::strerror(error)};
    return text;
}

} // namespace lpt::cli
