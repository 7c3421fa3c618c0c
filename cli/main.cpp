// lptport: the port test commands from a shell, for scripts and tests.

#include "CommandTable.h"
#include "RegisterPortIo.h"
#include "RunLine.h"
#include "StopSignal.h"
#include "Version.h"
#include "VirtualPrinter.h"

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

using lpt::cli::Arguments;
using lpt::cli::CommandLine;
using lpt::cli::kFailed;
using lpt::cli::kWrongCommandLine;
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
    lpt::cli::RunContext context;
    context.delivered = [&] { return out.delivered(); };
    return done(lpt::cli::RunLine(
        line,
        [&]() -> lpt::RegisterPortIo& {
            io = lpt::cli::OpenPort(line, false, &printer);
            return *io;
        },
        context));
}
