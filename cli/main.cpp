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

constexpr std::string_view kUsage =
    "usage: lptport [--virtual] COMMAND ARGS [COMMAND ARGS]...  (lptport --help explains)";

constexpr std::string_view kHelp = R"help(usage: lptport [--virtual] COMMAND ARGS [COMMAND ARGS]...

Tests a parallel (LPT) port by hand. The commands run in the order given, in
one process, so one call can write, strobe and read. The first command that
fails stops the run.

Commands:
  status          "Driver Running" or "Driver Error (not Running)", and below
                  it the port in use, or why there is none and what to do;
                  fails (status 1) when no port can be used
  ports           one line per port, fields separated by tabs: name, base
                  address, device file, and "accessible" or what is wrong;
                  with no port at all, the reason on standard error and
                  status 1
  info ADDR       what the kernel says about the port, one "key: value" line
                  each: name, base, device, access; irq (its number or
                  "none"), dma, modes (as the kernel names them, each
                  explained); "held by" (another program holding the port,
                  or "none"); the manufacturer, model, class and description
                  an IEEE 1284 device at the port reported ("none reported")
  doctor [ADDR]   why there is no usable port and what to do: the modules,
                  the ports the firmware lists, PCI cards, USB printer
                  adapters, each port's device file, access, holder and IRQ,
                  and where the port's state is kept; one "ok:", "note:" or
                  "problem:" line each, a problem's mending command below it.
                  Changes nothing and claims no port; runs alone. Status 0
                  when a port (the one at ADDR) can be used now, else 1
  out ADDR BITS   write the value BITS to the register ADDR
  in ADDR         read ADDR once; prints it in decimal and as eight binary
                  digits, for example "90 01011010"
  set ADDR BIT    set bit BIT of ADDR to 1
  clr ADDR BIT    clear bit BIT of ADDR to 0
  not ADDR BIT    invert bit BIT of ADDR
  get ADDR BIT    read bit BIT of ADDR; prints 0 or 1
  shr ADDR        shift ADDR one place toward bit 0; a 1 enters at bit 7
  shl ADDR        shift ADDR one place away from bit 0; a 1 enters at bit 0

Commands on the pins of the 25-pin connector (ADDR is any register of the port):
  pins ADDR       one line per signal pin 1 to 17, fields separated by tabs:
                  pin, signal, register, bit, "in" or "out", "high" or "low"
  pin ADDR N      the level of pin N at the connector: prints high or low
  drive ADDR N LEVEL
                  drive output pin N to LEVEL (high, low or toggle, in any
                  case; 1 is high and 0 low) at the connector; the
                  hardware's inversions are taken care of

Commands on the pins over time (ADDR is any register of the port):
  watch ADDR [SECONDS]
                  print the levels as "pins" does, then one line per change
                  as it happens, fields separated by tabs: seconds since the
                  start ("12.003456"), pin, signal, "high" or "low"; for
                  SECONDS, or without it until Ctrl-C; interrupts of the
                  port as "0.008445<TAB>IRQ<TAB>1": the time, and how many
                  arrived since the line before (a port without an IRQ gets
                  a notice on standard error instead)
  record ADDR SECONDS FILE
                  record the 17 signal pins for SECONDS into FILE as a Value
                  Change Dump (VCD, in microseconds unless --timescale says
                  otherwise) for GTKWave, PulseView or sigrok-cli, which open
                  it without options; "-" is standard output; then print the
                  samples, duration, sample rate, changes per pin and
                  interrupts on
                  standard error

SECONDS is a decimal number above 0 such as 2 or 0.5. Both read the port as
fast as it answers: the status lines, and the data lines while they are
inputs; the control lines are outputs and keep their levels. Ctrl-C or SIGTERM
ends either early and cleanly: every line out, the recording complete; output
that nobody reads is given up instead. A regular FILE is written beside its
name and renamed over it when complete; a FIFO, device (/dev/null) or pipe, and
a file handed over open (/dev/stdout, /dev/fd/N), are written directly; a
symbolic link stays a link. A FILE that cannot be written is refused before
the port is opened.

ADDR and BIT are whole numbers in decimal or hexadecimal ("888", "$378",
"0x378", "x378"); BIT is 0 to 7. Digits alone are decimal: "378" is $17A.
BITS is the digits 0 and 1 with bit 0 last, such as 01011010; its value must
fit the register (0 to 255). Anything else, such as "0x5A" or "90", is
refused before anything runs.

ADDR names one register of a port at base address B:
  B     data      bits 0-7 are the data lines D0-D7
  B+1   status    read-only; bit 7 (Busy) is inverted by the hardware
  B+2   control   bits 0-3 the control lines (inverted on the connector
                  except Init), bit 4 interrupt enable, bit 5 data direction
                  (1: the data lines are inputs); bits 6 and 7 read as 1
The first port is usually at $378; "lptport ports" lists them all.

Pins 2-9 (D0-D7) are outputs while control bit 5 is 0 and inputs while it is
1; pins 10-13 and 15 (nAck, Busy, PError, Select, nError) are inputs; pins 1,
14, 16 and 17 (nStrobe, nAutoFd, nInit, nSelectIn) are outputs only, because
the kernel reports the control lines as last written, not as read from the
wire; pins 18-25 are ground. N is a number like BIT.

Self-test with a loopback plug, a plug whose wires tie output pins to input
pins (the README says how to make one). The command:
  selftest ADDR [WIRING]
                  drive the outputs through patterns (each line alone high
                  and alone low, all high, all low) and check that the inputs
                  follow; prints one line per wire, such as
                  "pin 2 (D0) -> pin 15 (nError): ok", then a summary
WIRING is "standard", the default (2-15,3-13,4-12,5-10,6-11: D0-D4 to nError,
Select, PError, nAck and Busy), or pairs of pins such as "2-15,3-13,1-9":
decimal pin numbers joined by '-', pairs separated by ',', blanks allowed. A
wire joins a data or control pin that drives to a status pin, or to a data pin
read with the data lines turned to inputs. Each wire gets a verdict: ok, stuck
high, stuck low, inverted, "follows pin N instead" (a miswired plug),
"shorted to pin N", no connection (a missing wire), or erratic. When a wire
drives nAck (pin 10), as the standard plug's 5-10 does, each rising edge the
test causes must also raise the port's interrupt: "interrupt (IRQ 7): ok",
"no interrupt arrived" (a failure, with what to check), or "not tested: the
port has no IRQ" (no failure). The data and
control registers are put back as they were, also on an error. Ctrl-C stops
the test between two patterns; the registers are put back and lptport says
so.

Ctrl-C or SIGTERM stops the whole run: the command in progress ends cleanly
and no later command runs; a second one ends lptport at once. No hidden file
of an unfinished recording is left behind.

Options, before the first command:
  --virtual       use a built-in port at $378 with nothing attached instead of
                  the machine's ports
  --virtual=loopback
                  the same port with the standard loopback plug fitted
  --virtual=printer
                  the same port with a printer attached: it takes the byte
                  on the data lines when nStrobe goes low (control bit 0
                  set), answers as QEMU's emulated port does (Busy high, then
                  1 ms after nStrobe rises nAck low for 0.5 ms, and Busy low
                  as nAck rises), and listens while nInit is high and
                  nSelectIn low, as at the start; the bytes it took are said
                  on standard error at the end
  --timescale=UNIT, --timescale UNIT
                  the unit of record's times: 1, 10 or 100 of s, ms, us or
                  ns, such as 10ns; 1us by default, as fine as a sampler on
                  real hardware reads (sigrok and PulseView make one sample
                  per unit, so a finer one makes a file slow to open)
  --help, -h      show this text
  --version, -v   show the version

Real ports are reached through the kernel's ppdev driver (/dev/parportN,
modules parport_pc and ppdev); members of group lp need no root. Each port is
held for as long as lptport runs; lpttest holds it only while it works on it.

The control lines and the data direction (control bits 0-3 and 5) stay as
the last run left them: each control write is recorded in /run/lpttest (or,
without it, in $XDG_RUNTIME_DIR/lpttest, for this user only), and the next
run writes the record back as soon as it has claimed the port, after the
kernel's brief reset. The data register is kept by the port itself.
"lptport status" says when the state is not shared. The virtual port starts
fresh in every run: data 0, control $0C (nInit and nSelectIn high).

Exit status:
  0  every command succeeded
  1  a command failed: a number or pin was refused, as the window's error box
     refuses it (an address of no port, a bit outside 0-7, a value too big for
     the register, an input pin driven), the port could not be used (status
     and ports without a port), output could not be written (a full disk,
     say), or a self-test found a faulty wire; the message is on standard
     error (a self-test's lines say which wire) and no later command ran;
     also when Ctrl-C or SIGTERM left a command not run or not finished, the
     message naming it (a watch or record that the signal ended as the last
     command leaves nothing undone: 0)
  2  the command line is wrong: an unknown command or option, a wrong count
     of arguments, or a fixed word that is wrong (LEVEL, BITS, SECONDS, a
     WIRING, a UNIT); nothing ran
Every error message starts with "lptport: ".
)help";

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
        std::cerr << "lptport: " << e.message << '\n' << kUsage << '\n';
        return finish(kWrongCommandLine, out, err);
    }
    if (line.help) {
        std::cout << kHelp;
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
        std::cerr << "lptport: " << e.message << '\n' << kUsage << '\n';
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
