// lptport: the port test commands from a shell, for scripts and tests.

#include "CommandTable.h"
#include "Completion.h"
#include "DoctorCommand.h"
#include "ErrorMessage.h"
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
using lpt::cli::Say;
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
            Say(problem);
        status = failed;
    }
    status = err.delivered() ? status : failed;
    StopSignal::endIfAsked();
    return status;
}

// What was asked for on the command line, from the words to the exit status;
// alive until the output is out (its stop catches a signal until then).
class Session {
public:
    explicit Session(CheckedOutput& out) : out_(out) {}
    int run(const Arguments& words);

private:
    int prompt(const CommandLine& line);
    int commands(CommandLine& line, std::optional<lpt::cli::Script>& script);
    lpt::RegisterPortIo& open(const CommandLine& line,
                              const std::optional<lpt::cli::Script>& script);
    int wrapUp(int status);

    CheckedOutput& out_;
    lpt::cli::RunContext context_;
    std::unique_ptr<lpt::RegisterPortIo> io_;
    const lpt::VirtualPrinter* printer_ = nullptr;
    std::optional<StopSignal> stop_;
    // --record and --watch; gone before the stop's handlers, which remove
    // an unfinished file.
    std::optional<lpt::cli::RecordedRun> recorded_;
};

int WrongCommandLine(const std::string& message) {
    Say(message);
    std::cerr << lpt::cli::UsageText() << '\n';
    return kWrongCommandLine;
}

// The answers that need no port (help, the version, the doctor); nothing for
// a line that runs commands.
std::optional<int> Answer(const CommandLine& line) {
    if (line.help && !line.helpTopic.empty()) {
        const lpt::cli::CommandShape* shape = lpt::cli::FindCommand(line.helpTopic);
        if (shape == nullptr) {
            const std::string nearest = lpt::cli::Suggestion(line.helpTopic);
            Say("unknown command '" + line.helpTopic + "'" +
                (nearest.empty() ? "" : "; " + nearest));
            return kWrongCommandLine;
        }
        std::cout << lpt::cli::CommandHelp(*shape);
        return 0;
    }
    if (line.help || line.version) {
        std::cout << (line.help ? lpt::cli::HelpText()
                                : "lptport " + std::string(lpt::kVersion) + '\n');
        return 0;
    }
    // The doctor opens no port, so it runs before one is.
    try {
        return lpt::cli::RunDoctor(line);
    } catch (const UsageError& e) {
        return WrongCommandLine(e.message);
    } catch (const std::exception& e) {
        Say(lpt::DisplayMessage(e));
        return kFailed;
    }
}

int Session::run(const Arguments& words) {
    // For the bash completion: the table only, no port opened.
    if (!words.empty() && words[0] == "--complete") {
        std::cout << lpt::cli::CompleteCommandLine(Arguments(words.begin() + 1, words.end()));
        return 0;
    }
    CommandLine line;
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    try {
        line = lpt::cli::Parse(words, terminal);
        if (std::string why = lpt::cli::TerminalRefusal(line, terminal); !why.empty())
            throw UsageError{std::move(why)};
    } catch (const UsageError& e) {
        return WrongCommandLine(e.message);
    }
    if (const std::optional<int> status = Answer(line))
        return *status;
    // The whole script is checked before anything runs.
    std::optional<lpt::cli::Script> script;
    if (!line.script.empty()) {
        try {
            script = lpt::cli::ParseScript(line.script == "-" ? "(standard input)" : line.script,
                                           lpt::cli::ReadScript(line.script), line);
        } catch (const UsageError& e) {
            Say(e.message);
            return kWrongCommandLine;
        }
    }
    context_.delivered = [&] { return out_.delivered(); };
    context_.problem = [&] { return out_.problem(); };
    return wrapUp(line.interactive ? prompt(line) : commands(line, script));
}

int Session::prompt(const CommandLine& line) {
    // The port is claimed for each line and let go at the prompt; the device
    // of the port last used stays open, so that no claim resets the lines.
    try {
        io_ = lpt::cli::OpenPort(line, true, &printer_);
    } catch (const std::exception& e) {
        Say(lpt::DisplayMessage(e));
        return kFailed;
    }
    return lpt::cli::RunPrompt(*io_, line, context_);
}

int Session::commands(CommandLine& line, std::optional<lpt::cli::Script>& script) {
    // From here a Ctrl-C or SIGTERM ends the run after the command in
    // progress, and the steps not run are named.
    try {
        stop_.emplace();
    } catch (const std::exception& e) {
        Say(e.what());
        return kFailed;
    }
    // A recording's file is made ready before the port is opened: one that
    // cannot be written leaves the port untouched.
    if (!line.record.empty() || line.watchRun) {
        try {
            recorded_.emplace(line);
        } catch (const std::exception& e) {
            Say(lpt::DisplayMessage(e));
            return kFailed;
        }
    }
    const auto open = [&]() -> lpt::RegisterPortIo& { return this->open(line, script); };
    if (script)
        return lpt::cli::RunScript(*script, open, context_);
    context_.shellWords = true;
    return lpt::cli::RunLine(line, open, context_);
}

lpt::RegisterPortIo& Session::open(const CommandLine& line,
                                   const std::optional<lpt::cli::Script>& script) {
    if (io_)
        return *io_;
    // The monitor claims the port for each reading only.
    io_ = lpt::cli::OpenPort(line, lpt::cli::AnyHas(line, lpt::cli::kClaimsEachReading), &printer_);
    if (recorded_) {
        std::vector<const lpt::cli::Step*> steps;
        for (const lpt::cli::Step& step : line.steps)
            steps.push_back(&step);
        if (script)
            for (const lpt::cli::ScriptLine& l : script->lines)
                for (const lpt::cli::Step& step : l.line.steps)
                    steps.push_back(&step);
        recorded_->begin(*io_, steps, context_.state);
    }
    return *io_;
}

// The recording's end, and what the virtual printer took, however the run
// ended.
int Session::wrapUp(int status) {
    if (recorded_) {
        try {
            recorded_->finish();
        } catch (const std::exception& e) {
            Say(lpt::DisplayMessage(e));
            status = kFailed;
        }
    }
    if (printer_ != nullptr)
        Say(lpt::ReceivedText(printer_->received()));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    KeepStandardDescriptorsTaken();
    CheckedOutput out(std::cout, STDOUT_FILENO, "standard output");
    CheckedOutput err(std::cerr, STDERR_FILENO, "standard error");
    Session session(out);
    return finish(session.run(Arguments(argv + 1, argv + argc)), out, err);
}
