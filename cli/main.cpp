// lptport: the port test commands from a shell, for scripts and tests.

#include "CommandTable.h"
#include "DoctorCommand.h"
#include "ErrorMessage.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "StopSignal.h"
#include "Version.h"
#include "VirtualBackend.h"

#include <cerrno>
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

namespace {

constexpr int kFailed = 1;
constexpr int kWrongCommandLine = 2;

using lpt::cli::Arguments;
using lpt::cli::CommandLine;
using lpt::cli::Step;
using lpt::cli::StopSignal;
using lpt::cli::UsageError;

// Sends a standard stream through stdio as before, but keeps the errno of
// the first write that fails: later system calls would overwrite it before
// anyone looked.
class CheckedOutput final : public std::streambuf {
public:
    CheckedOutput(std::ostream& stream, std::FILE* file)
        : stream_(stream), file_(file), previous_(stream.rdbuf(this)) {}
    ~CheckedOutput() override { stream_.rdbuf(previous_); }
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Writes out what is buffered; false once anything written was lost.
    bool delivered() {
        stream_.flush();
        return error_ == 0 && std::ferror(file_) == 0;
    }
    int error() const { return error_; }

private:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        const std::size_t done = std::fwrite(text, 1, static_cast<std::size_t>(n), file_);
        if (done != static_cast<std::size_t>(n))
            failed();
        return static_cast<std::streamsize>(done);
    }
    int sync() override {
        if (std::fflush(file_) == 0)
            return 0;
        failed();
        return -1;
    }
    void failed() {
        if (error_ == 0)
            error_ = errno != 0 ? errno : EIO;
    }

    std::ostream& stream_;
    std::FILE* file_;
    std::streambuf* previous_;
    int error_ = 0;
};

// The exit status once everything is out: a run whose output was lost has
// failed, whatever its commands did.
int finish(int status, CheckedOutput& out, CheckedOutput& err) {
    const int failed = status != 0 ? status : kFailed;
    if (!out.delivered()) {
        std::cerr << "lptport: cannot write the output"
                  << (out.error() != 0 ? std::string(": ") + std::strerror(out.error()) : "")
                  << '\n';
        status = failed;
    }
    return err.delivered() ? status : failed;
}

// Says which steps a stop left undone, from `first` on; `begun`: that one
// had started. The exit status: a stop leaves work undone.
int stopped(const std::vector<Step>& steps, std::size_t first, bool begun) {
    if (first >= steps.size())
        return kFailed;
    const std::string name(steps[first].command->name);
    std::cerr << "lptport: stopped by " << StopSignal::signalName() << "; '" << name << "'"
              << (begun ? " did not finish" : " did not run");
    if (first + 1 < steps.size())
        std::cerr << (begun ? ", and the commands after it did not run"
                            : ", nor did the commands after it");
    std::cerr << '\n';
    return kFailed;
}

} // namespace

int main(int argc, char** argv) {
    CheckedOutput out(std::cout, stdout);
    CheckedOutput err(std::cerr, stderr);
    CommandLine line;
    try {
        line = lpt::cli::Parse(Arguments(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "lptport: " << e.message << '\n' << lpt::cli::UsageText() << '\n';
        return finish(kWrongCommandLine, out, err);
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

    std::unique_ptr<lpt::RegisterPortIo> io;
    const lpt::VirtualPrinter* printer = nullptr;
    // What the virtual printer took is said at the end, however the run ends.
    const auto done = [&](int status) {
        if (printer != nullptr) {
            std::cout.flush();
            std::cerr << "lptport: " << lpt::ReceivedText(printer->received()) << '\n';
        }
        return finish(status, out, err);
    };
    // From here a Ctrl-C or SIGTERM ends the run after the command in
    // progress, and the steps not run are named.
    std::optional<StopSignal> stop;
    try {
        stop.emplace();
    } catch (const std::exception& e) {
        std::cerr << "lptport: " << e.what() << '\n';
        return finish(kFailed, out, err);
    }
    std::size_t next = 0;    // the first step not yet begun
    bool inProgress = false; // steps[next - 1] began and has not ended
    try {
        // Before the port is opened: a command's refusal leaves it untouched.
        for (Step& step : line.steps)
            lpt::cli::Prepare(step, line);
        std::unique_ptr<lpt::RegisterBackend> backend;
        if (line.printer) {
            auto virtualPort = std::make_unique<lpt::VirtualBackend>(lpt::VirtualPrinter());
            printer = virtualPort->printer();
            backend = std::move(virtualPort);
        } else if (line.virtualPort) {
            backend = std::make_unique<lpt::VirtualBackend>(
                line.loopback ? lpt::VirtualPlug::Loopback() : lpt::VirtualPlug());
        } else {
            backend = std::make_unique<lpt::PpdevBackend>();
        }
        io = std::make_unique<lpt::RegisterPortIo>(std::move(backend));
        // Each once, as soon as it is known: at the claim, or at a write.
        std::size_t warned = 0;
        const auto warn = [&] {
            const std::vector<std::string> warnings = io->Warnings();
            for (; warned < warnings.size(); ++warned)
                std::cerr << "lptport: warning: " << warnings[warned] << '\n';
        };
        warn();
        for (; next < line.steps.size(); ++next) {
            if (StopSignal::requested())
                return done(stopped(line.steps, next, false));
            inProgress = true;
            try {
                lpt::cli::Run(*io, line.steps[next]);
            } catch (...) {
                warn();
                throw;
            }
            warn();
            inProgress = false;
            if (!out.delivered()) // lost output stops the run like a failed command
                return done(kFailed);
        }
    } catch (const lpt::cli::CommandFailed&) {
        return done(kFailed);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "lptport: " << lpt::DisplayMessage(e) << '\n';
        if (StopSignal::requested())
            stopped(line.steps, next, inProgress);
        return done(kFailed);
    }
    return done(0);
}
