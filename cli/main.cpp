// lptport: the port test commands from a shell, for scripts and tests.

#include "CommandTable.h"
#include "Completion.h"
#include "DoctorCommand.h"
#include "ErrorMessage.h"
#include "Monitor.h"
#include "OutputFile.h"
#include "Prompt.h"
#include "RegisterPortIo.h"
#include "RunLine.h"
#include "RunRecording.h"
#include "Script.h"
#include "StopSignal.h"
#include "Version.h"
#include "VirtualPrinter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using lpt::cli::Arguments;
using lpt::cli::CommandLine;
using lpt::cli::kFailed;
using lpt::cli::kWrongCommandLine;
using lpt::cli::StopSignal;
using lpt::cli::UsageError;

// A standard stream written with plain system calls through an FdSink:
// stdio gives up a write that a signal cut short, and what finished commands
// printed was lost. Keeps why the first write failed, to say it once.
class CheckedOutput final : public std::streambuf {
public:
    CheckedOutput(std::ostream& stream, int fd, const char* name)
        : stream_(stream), sink_(fd, name, 8192), lineBuffered_(isatty(fd) == 1),
          previous_(stream.rdbuf(this)) {}
    ~CheckedOutput() override { stream_.rdbuf(previous_); }
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Writes out what is buffered; false once anything written was lost.
    bool delivered() {
        stream_.flush();
        return !failed_;
    }
    // Why output was lost, the first time it is asked; then empty.
    std::string problem() {
        if (!failed_ || said_)
            return {};
        said_ = true;
        return message_;
    }

private:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        const std::string_view piece(text, static_cast<std::size_t>(n));
        const bool sent = attempt([&] {
            sink_.write(piece);
            if (lineBuffered_ && piece.find('\n') != std::string_view::npos)
                sink_.flush();
        });
        return sent ? n : 0;
    }
    int sync() override {
        return attempt([&] { sink_.flush(); }) ? 0 : -1;
    }

    // Nothing more goes out after a failure: a later write must not
    // deliver a part of what came after the lost text.
    template <class Write> bool attempt(Write write) {
        if (failed_)
            return false;
        try {
            write();
            return true;
        } catch (const lpt::cli::WriteFailed& e) {
            failed_ = true;
            message_ = e.error != 0
                           ? std::string("cannot write the output: ") + std::strerror(e.error)
                           : e.what();
        }
        return false;
    }

    std::ostream& stream_;
    lpt::cli::FdSink sink_;
    bool lineBuffered_;
    std::streambuf* previous_;
    bool failed_ = false;
    bool said_ = false;
    std::string message_;
};

// A standard descriptor closed at start is opened on /dev/null the wrong
// way round, as coreutils does: no file the program opens takes its number
// (a recording would get other commands' text), and using it fails with
// EBADF as it would have.
void KeepStandardDescriptorsTaken() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

// The exit status once everything is out: a run whose output was lost has
// failed, whatever its commands did.
// A run stopped by a hang-up, Ctrl-\\ or a lost reader then ends as the
// signal would have, its output out first.
int finish(int status, CheckedOutput& out, CheckedOutput& err) {
    const int failed = status != 0 ? status : kFailed;
    if (!out.delivered()) {
        // The lost reader is what SIGPIPE says; a program it ends says nothing.
        const std::string problem = out.problem();
        if (!problem.empty() && StopSignal::endSignal() != SIGPIPE)
            std::cerr << "lptport: " << problem << '\n';
        status = failed;
    }
    status = err.delivered() ? status : failed;
    StopSignal::endIfAsked();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    KeepStandardDescriptorsTaken();
    CheckedOutput out(std::cout, STDOUT_FILENO, "standard output");
    CheckedOutput err(std::cerr, STDERR_FILENO, "standard error");
    // For the bash completion: the table only, no port opened.
    if (argc > 1 && std::string_view(argv[1]) == "--complete") {
        std::cout << lpt::cli::CompleteCommandLine(Arguments(argv + 2, argv + argc));
        return finish(0, out, err);
    }
    CommandLine line;
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    try {
        line = lpt::cli::Parse(Arguments(argv + 1, argv + argc), terminal);
        if (std::string why = lpt::cli::TerminalRefusal(line, terminal); !why.empty())
            throw UsageError{std::move(why)};
    } catch (const UsageError& e) {
        std::cerr << "lptport: " << e.message << '\n' << lpt::cli::UsageText() << '\n';
        return finish(kWrongCommandLine, out, err);
    }
    if (line.help && !line.helpTopic.empty()) {
        const lpt::cli::CommandShape* shape = lpt::cli::FindCommand(line.helpTopic);
        if (shape == nullptr) {
            const std::string nearest = lpt::cli::Suggestion(line.helpTopic);
            std::cerr << "lptport: unknown command '" << line.helpTopic << "'"
                      << (nearest.empty() ? "" : "; " + nearest) << '\n';
            return finish(kWrongCommandLine, out, err);
        }
        std::cout << lpt::cli::CommandHelp(*shape);
        return finish(0, out, err);
    }
    if (line.help) {
        std::cout << lpt::cli::HelpText();
        return finish(0, out, err);
    }
    if (line.version) {
        std::cout << "lptport " << lpt::kVersion << '\n';
        return finish(0, out, err);
    }

    // The doctor opens no port, so it runs before one is.
    try {
        if (const std::optional<int> status = lpt::cli::RunDoctor(line))
            return finish(*status, out, err);
    } catch (const UsageError& e) {
        std::cerr << "lptport: " << e.message << '\n' << lpt::cli::UsageText() << '\n';
        return finish(kWrongCommandLine, out, err);
    } catch (const std::exception& e) {
        std::cerr << "lptport: " << lpt::DisplayMessage(e) << '\n';
        return finish(kFailed, out, err);
    }

    // The whole script is checked before anything runs.
    std::optional<lpt::cli::Script> script;
    if (!line.script.empty()) {
        try {
            script = lpt::cli::ParseScript(line.script == "-" ? "(standard input)" : line.script,
                                           lpt::cli::ReadScript(line.script), line);
        } catch (const UsageError& e) {
            std::cerr << "lptport: " << e.message << '\n';
            return finish(kWrongCommandLine, out, err);
        }
    }

    std::unique_ptr<lpt::RegisterPortIo> io;
    const lpt::VirtualPrinter* printer = nullptr;
    std::optional<StopSignal> stop;
    // --record and --watch; gone before the stop's handlers, which remove
    // an unfinished file.
    std::optional<lpt::cli::RecordedRun> recorded;
    // What the virtual printer took is said at the end, however the run ends.
    const auto done = [&](int status) {
        if (recorded) {
            try {
                recorded->finish();
            } catch (const std::exception& e) {
                std::cout.flush();
                std::cerr << "lptport: " << lpt::DisplayMessage(e) << '\n';
                status = kFailed;
            }
        }
        if (printer != nullptr) {
            std::cout.flush();
            std::cerr << "lptport: " << lpt::ReceivedText(printer->received()) << '\n';
        }
        return finish(status, out, err);
    };
    lpt::cli::RunContext context;
    context.delivered = [&] { return out.delivered(); };
    context.problem = [&] { return out.problem(); };
    if (line.interactive) {
        // The port is claimed for each line and let go at the prompt; the
        // device of the port last used stays open, so that no claim resets
        // the lines.
        try {
            io = lpt::cli::OpenPort(line, true, &printer);
        } catch (const std::exception& e) {
            std::cerr << "lptport: " << lpt::DisplayMessage(e) << '\n';
            return done(kFailed);
        }
        return done(lpt::cli::RunPrompt(*io, line, context));
    }
    // From here a Ctrl-C or SIGTERM ends the run after the command in
    // progress, and the steps not run are named.
    try {
        stop.emplace();
    } catch (const std::exception& e) {
        std::cerr << "lptport: " << e.what() << '\n';
        return finish(kFailed, out, err);
    }
    // A recording's file is made ready before the port is opened: one that
    // cannot be written leaves the port untouched.
    if (!line.record.empty() || line.watchRun) {
        try {
            recorded.emplace(line);
        } catch (const std::exception& e) {
            std::cerr << "lptport: " << lpt::DisplayMessage(e) << '\n';
            return finish(kFailed, out, err);
        }
    }
    const auto open = [&]() -> lpt::RegisterPortIo& {
        if (!io) {
            // The monitor claims the port for each reading only.
            io = lpt::cli::OpenPort(line, lpt::cli::AnyHas(line, lpt::cli::kClaimsEachReading),
                                    &printer);
            if (recorded) {
                std::vector<const lpt::cli::Step*> steps;
                for (const lpt::cli::Step& step : line.steps)
                    steps.push_back(&step);
                if (script)
                    for (const lpt::cli::ScriptLine& l : script->lines)
                        for (const lpt::cli::Step& step : l.line.steps)
                            steps.push_back(&step);
                recorded->begin(*io, steps);
            }
        }
        return *io;
    };
    if (script)
        return done(lpt::cli::RunScript(*script, open, context));
    context.shellWords = true;
    return done(lpt::cli::RunLine(line, open, context));
}
