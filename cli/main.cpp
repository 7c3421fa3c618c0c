// lptport: the port test commands from a shell, for scripts and tests.

#include "CommandTable.h"
#include "ErrorMessage.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "VirtualBackend.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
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
                  it the port in use, or why there is none and what to do
  ports           one line per port, fields separated by tabs: name, base
                  address, device file, and "accessible" or what is wrong
  out ADDR BITS   write the value BITS to the register ADDR
  in ADDR         read ADDR once; prints it in decimal and as eight binary
                  digits, for example "90 01011010"
  set ADDR BIT    set bit BIT of ADDR to 1
  clr ADDR BIT    clear bit BIT of ADDR to 0
  not ADDR BIT    invert bit BIT of ADDR
  get ADDR BIT    read bit BIT of ADDR; prints 0 or 1
  shr ADDR        shift ADDR one place toward bit 0; a 1 enters at bit 7
  shl ADDR        shift ADDR one place away from bit 0; a 1 enters at bit 0

Pins of the port's 25-pin connector (ADDR is any register of the port):
  pins ADDR       one line per signal pin 1 to 17, fields separated by tabs:
                  pin, signal, register, bit, "in" or "out", "high" or "low"
  pin ADDR N      the level of pin N at the connector: prints high or low
  drive ADDR N LEVEL
                  drive output pin N to LEVEL (high, low or toggle) at the
                  connector; the hardware's inversions are taken care of

The pins over time (ADDR is any register of the port):
  watch ADDR [SECONDS]
                  print the levels as "pins" does, then one line per change
                  as it happens, fields separated by tabs: seconds since the
                  start ("12.003456"), pin, signal, "high" or "low"; for
                  SECONDS, or without it until Ctrl-C
  record ADDR SECONDS FILE
                  record the 17 signal pins for SECONDS into FILE as a Value
                  Change Dump (VCD, in nanoseconds) for GTKWave, PulseView or
                  sigrok-cli; "-" is standard output; then print the samples,
                  duration, sample rate and changes per pin on standard error

SECONDS is a decimal number above 0 such as 2 or 0.5. Both read the port as
fast as it answers: the status lines, and the data lines while they are
inputs; the control lines are outputs and keep their levels. Ctrl-C or SIGTERM
ends either early and cleanly: every line out, the recording complete. A
regular FILE is written beside its name and renamed over it when complete; a
FIFO or device (/dev/null) is written directly; a symbolic link is followed
and stays. A FILE that cannot be written is refused before the port is opened.

ADDR and BIT are whole numbers in decimal or hexadecimal ("888", "$378",
"0x378", "x378"); BIT is 0 to 7. BITS is binary digits with bit 0 last, read
as the window's data field reads them: only "1" counts as a one, any other
character is a zero digit. The value must fit the register (0 to 255).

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

Options, before the first command:
  --virtual       use a built-in port at $378 with nothing attached instead of
                  the machine's ports
  --help, -h      show this text

Real ports are reached through the kernel's ppdev driver (/dev/parportN,
modules parport_pc and ppdev); members of group lp need no root. Each port is
held for as long as lptport runs.

Exit status: 0 when every command succeeded; 1 when one failed, its message on
standard error and no later command run; 2 for a wrong command line, nothing
run.
)help";

using lpt::cli::Arguments;
using lpt::cli::CommandLine;
using lpt::cli::Step;
using lpt::cli::UsageError;

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    try {
        line = lpt::cli::Parse(Arguments(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "lptport: " << e.message << '\n' << kUsage << '\n';
        return kWrongCommandLine;
    }
    if (line.help) {
        std::cout << kHelp;
        return 0;
    }

    try {
        // Before the port is opened: a command's refusal leaves it untouched.
        for (Step& step : line.steps)
            lpt::cli::Prepare(step);
        std::unique_ptr<lpt::RegisterBackend> backend;
        if (line.virtualPort)
            backend = std::make_unique<lpt::VirtualBackend>();
        else
            backend = std::make_unique<lpt::PpdevBackend>();
        lpt::RegisterPortIo io(std::move(backend));
        for (Step& step : line.steps)
            lpt::cli::Run(io, step);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << lpt::DisplayMessage(e) << '\n';
        return kFailed;
    }
    return 0;
}
