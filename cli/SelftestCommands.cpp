/*
 * Adds the selftest command, which checks a port against a plug's wiring and reports on each drive
 * and sense pair. The shape's check parses the WIRING word first, so a bad one is refused before
 * the test starts. RunSelftest then resolves the address, lets selftest::Run do the work and
 * prints one line per pair and a summary.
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
        // `other` is dereferenced unchecked, so this verdict and ShortedTo must come with it set.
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

std::string Summary(const selftest::Result& r) {
    // Tested before the counts, so a missing plug is named as the one cause. Otherwise 2 faulty of
    // 8 pairs reads "2 of 8 pairs faulty".
    if (r.noPlug)
        return "selftest failed: no plug seems to be fitted, no input followed any output";
    const std::string pairs = std::to_string(r.pairs.size());
    if (r.passed())
        return "selftest passed: all " + pairs + " pairs ok";
    return "selftest failed: " + std::to_string(r.faulty()) + " of " + pairs + " pairs faulty";
}

wiring::Wiring WiringOf(const Arguments& a) {
    return a.size() > 1 ? wiring::Parse(a[1]) : wiring::Standard();
}

void RunSelftest(RegisterPortIo& io, const Arguments& a) {
    const std::int32_t address = PortAddress(io, a[0]);
    const wiring::Wiring wiring = WiringOf(a);
    selftest::Hooks hooks;
    hooks.stopRequested = &StopSignal::requested;
    const selftest::Result result = selftest::Run(io, address, wiring, hooks);
    // Thrown before anything is printed, so a partial run shows no verdicts.
    if (result.stopped)
        throw std::runtime_error("The self-test was stopped before its end; the port's "
                                 "registers are as they were before it");
    for (const selftest::PairResult& pair : result.pairs)
        std::cout << connector::PinName(*pair.pair.drive) << " -> "
                  << connector::PinName(*pair.pair.sense) << ": " << VerdictText(pair) << '\n';
    std::cout << Summary(result) << '\n';
    // The report is already out; this only makes the command fail.
    if (!result.passed())
        throw CommandFailed{};
}

constexpr CommandShape kCommands[] = {
    {"selftest", "ADDR [WIRING]", 1, 1, RunSelftest,
     [](const Arguments& a) -> std::string {
         // Parsed just for its error, whose text becomes the refusal; RunSelftest parses the word
         // again.
         try {
             WiringOf(a);
         } catch (const wiring::WiringError& e) {
             return e.what();
         }
         return {};
     }},
};

} // namespace

std::span<const CommandShape> SelftestCommands() {
    return kCommands;
}

} // namespace lpt::cli
