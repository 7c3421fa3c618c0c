/*
 * Provides the selftest command, which runs the loopback test on one port and puts its result into
 * words. RunSelftest finds the port, reads the wiring and gives the test two hooks, one to ask
 * whether to stop and one to count interrupts. It then prints a line for each pair, the
 * interrupt's line if there is one, and a summary. A failed test prints all of this before it
 * throws CommandFailed, while a stopped one prints no verdicts.
 */
#include "CommandTable.h"

#include "Address.h"
#include "Conversions.h"
#include "SelfTest.h"
#include "StopSignal.h"
#include "Wiring.h"

#include <iostream>
#include <stdexcept>

namespace lpt::cli {

namespace {

using selftest::Verdict;

std::string VerdictText(const selftest::PairResult& r) {
    switch (r.verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::StuckHigh:
        return "stuck high";
    case Verdict::StuckLow:
        return "stuck low";
    case Verdict::Inverted:
        return "inverted";
    case Verdict::FollowsOther:
        // The two verdicts that name a second pin read other without a test, so a result with
        // either of them must have it set.
        return "follows " + connector::PinName(*r.other) + " instead";
    case Verdict::ShortedTo:
        return "shorted to " + connector::PinName(*r.other);
    case Verdict::NoConnection:
        return "no connection";
    case Verdict::Erratic:
        break;
    }
    return "erratic";
}

constexpr const char* kInterruptAdvice =
    "check that the BIOS setup gives the port this IRQ and that no other device uses it "
    "(/proc/interrupts), and for a card, that its driver was given the card's IRQ";

// The interrupt's verdict line, empty when there is none to give.
std::string InterruptLine(const selftest::Result& r, const Channel& irq) {
    using Outcome = selftest::InterruptCheck::Outcome;
    const selftest::InterruptCheck& i = r.interrupt;
    // The number appears only when it is known; otherwise the line starts with plain "interrupt:
    // ".
    const std::string head =
        "interrupt" +
        (irq.state == Channel::State::Number ? " (IRQ " + std::to_string(irq.number) + ")"
                                             : std::string{}) +
        ": ";
    const std::string edges = std::to_string(i.edges) + " nAck edge" + (i.edges == 1 ? "" : "s");
    switch (i.outcome) {
    case Outcome::NotWired:
        return {};
    case Outcome::NoIrq:
        return "interrupt: not tested: the port has no IRQ";
    case Outcome::WireFaulty:
        // Without a plug no wire can work and the summary already says so, so a line about pin 10
        // would add nothing.
        return r.noPlug ? std::string{}
                        : head + "not tested: pin 10 (nAck) does not follow its wire";
    case Outcome::Ok:
        return head + "ok";
    case Outcome::NoneArrived:
        return head + "no interrupt arrived for " + edges + "; " + kInterruptAdvice;
    case Outcome::SomeMissing:
        return head + "only " + std::to_string(i.arrived) + " of " + edges +
               " raised an interrupt; " + kInterruptAdvice;
    }
    return {};
}

std::string Summary(const selftest::Result& r) {
    // This comes before the counts, as a missing plug would otherwise show up as a list of faulty
    // pairs.
    if (r.noPlug)
        return "selftest failed: no plug seems to be fitted, no input followed any output";
    const std::string pairs = std::to_string(r.pairs.size());
    if (r.passed())
        return "selftest passed: all " + pairs + " pairs ok";
    // The test did not pass, yet no pair is faulty, so the interrupt is the cause that remains.
    if (r.faulty() == 0)
        return "selftest failed: all " + pairs + " pairs ok, but the interrupt did not arrive";
    return "selftest failed: " + std::to_string(r.faulty()) + " of " + pairs + " pairs faulty";
}

// WIRING is optional: with ADDR alone there is one argument and the standard plug is assumed.
wiring::Wiring WiringOf(const Arguments& a) {
    return a.size() > 1 ? wiring::Parse(a[1]) : wiring::Standard();
}

void RunSelftest(RegisterPortIo& io, const Arguments& a) {
    const PortRegister found = ResolvePort(io, a[0]);
    const std::int32_t address = found.address;
    const wiring::Wiring wiring = WiringOf(a);
    selftest::Hooks hooks;
    hooks.stopRequested = &StopSignal::requested;
    RegisterBackend& backend = io.backend();
    const std::size_t port = found.port;
    const Channel irq = backend.facts(port).irq;
    // An Unknown IRQ still gets the hook, since the port may have one; only None leaves it unset.
    if (irq.state != Channel::State::None)
        hooks.interrupts = [&backend, port](std::chrono::milliseconds wait) -> std::uint64_t {
            // A wait of zero asks for the interrupts already counted, through the call that takes
            // no time limit.
            return wait.count() == 0 ? backend.takeInterrupts(port)
                                     : backend.awaitInterrupts(port, wait);
        };
    const selftest::Result result = selftest::Run(io, address, wiring, hooks);
    // A stopped test has not tried all its patterns, so its verdicts are not printed and the stop
    // is reported as an error.
    if (result.stopped)
        throw std::runtime_error("The self-test was stopped before its end; the port's "
                                 "registers are as they were before it");
    for (const selftest::PairResult& pair : result.pairs)
        std::cout << connector::PinName(*pair.pair.drive) << " -> "
                  << connector::PinName(*pair.pair.sense) << ": " << VerdictText(pair) << '\n';
    if (const std::string line = InterruptLine(result, irq); !line.empty())
        std::cout << line << '\n';
    std::cout << Summary(result) << '\n';
    // Thrown last, so that the lines that explain the failure are already written.
    if (!result.passed())
        throw CommandFailed{};
}

constexpr CommandShape kCommands[] = {
    {"selftest", "ADDR [WIRING]", Takes({Kind::Port}, {Kind::Wiring}),
     "drive the outputs through patterns (each line alone high and alone low, all high, all low) "
     "and check that the inputs follow; prints one line per wire, such as \"pin 2 (D0) -> pin 15 "
     "(nError): ok\", then a summary",
     RunSelftest,
     [](const Arguments& a) -> std::string {
         // The parsed wiring is dropped, as only the error matters here. RunSelftest parses the
         // same text again for the test itself.
         try {
             WiringOf(a);
         } catch (const wiring::WiringError& e) {
             return e.what();
         }
         return {};
     }},
};

} // namespace

CommandGroup SelftestCommands() {
    return {"Self-test with a loopback plug, a plug whose wires tie output pins to input\n"
            "pins (the README says how to make one). The command:",
            kCommands,
            R"(WIRING is "standard", the default (2-15,3-13,4-12,5-10,6-11: D0-D4 to nError,
Select, PError, nAck and Busy), or pairs of pins such as "2-15,3-13,1-9":
decimal pin numbers joined by '-', pairs separated by ',', blanks allowed. A
wire joins a data or control pin that drives to a status pin, or to a data pin
read with the data lines turned to inputs. Each wire gets a verdict: ok, stuck
high, stuck low, inverted, "follows pin N instead" (a miswired plug),
"shorted to pin N", no connection (a missing wire), or erratic. When a wire
drives nAck (pin 10), as the standard plug's 5-10 does, each rising edge the
test causes must also raise the port's interrupt: "interrupt (IRQ 7): ok",
"no interrupt arrived" (a failure, with what to check), or "not tested: the
port has no IRQ" (no failure). The data and control registers are put back
as they were, also on an error. Ctrl-C stops the test between two patterns;
the registers are put back and lptport says so.
)"};
}

} // namespace lpt::cli
