// Scripts: lines of a script file and of the prompt, split into words as a
// shell splits them, and the prompt's completion. The first byte picks which
// is checked on the rest, so that each input runs one of them and the corpus
// grows per checker instead of every input paying for all three.

#include "CommandTable.h"
#include "FuzzCommon.h"
#include "Prompt.h"
#include "Script.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::fail;

// Words split as a shell splits them read back the same when quoted again.
void checkWords(std::string_view text) {
    try {
        const std::vector<std::string> words = lpt::cli::SplitWords(text);
        std::string quoted;
        for (const std::string& word : words) {
            quoted += " '";
            for (char c : word)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
        }
        if (lpt::cli::SplitWords(quoted) != words)
            fail("split words quoted again split the same", text);
    } catch (const lpt::cli::UsageError& e) {
        if (e.message.find("quote") == std::string::npos)
            fail("only an open quote is refused", text);
    }
}

// Every wrong script line is named by its number.
void checkScript(std::string_view text) {
    try {
        const lpt::cli::Script script = lpt::cli::ParseScript("f", text, {});
        int last = 0;
        for (const lpt::cli::ScriptLine& line : script.lines) {
            if (line.number <= last || line.line.steps.empty())
                fail("script lines are numbered in order and each has a command", text);
            // Both would fail only once earlier lines had run.
            for (const lpt::cli::Step& step : line.line.steps)
                if (step.command->name == "doctor" || step.command->name == "monitor")
                    fail("a script that passes its check runs neither doctor nor monitor", text);
            last = line.number;
        }
    } catch (const lpt::cli::UsageError& e) {
        const std::size_t colon = e.message.find(':', 2);
        if (!e.message.starts_with("f:") || colon == std::string::npos || colon == 2 ||
            e.message.find_first_not_of("0123456789", 2) != colon)
            fail("a wrong script line is named by its number", text);
    }
}

// A completion completes to itself.
void checkCompletion(std::string_view text) {
    static const std::vector<lpt::PortInfo> ports{
        {"parport0", 0x378, "/dev/parport0", true, {}, 0}};
    const std::vector<lpt::cli::Completion> list = lpt::cli::Complete(text, ports);
    const std::size_t space = text.find_last_of(" \t\r\n");
    const std::string_view head = space == std::string_view::npos ? "" : text.substr(0, space + 1);
    for (const lpt::cli::Completion& c : list) {
        if (c.word.empty())
            fail("a completion is a word", text);
        const std::vector<lpt::cli::Completion> again =
            lpt::cli::Complete(std::string(head) + c.word, ports);
        if (std::none_of(again.begin(), again.end(),
                         [&](const lpt::cli::Completion& d) { return d.word == c.word; }))
            fail("a completion completes to itself", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) { // '0' words, '1' a script, '2' completion
    case 0:
        checkWords(text);
        break;
    case 1:
        checkScript(text);
        break;
    default:
        checkCompletion(text);
    }
    return 0;
}
