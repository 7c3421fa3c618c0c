#include "SelfTest.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace lpt::selftest {

using connector::Pin;
using connector::Register;
using connector::Registers;

namespace {

// One line's levels, one per pattern.
using Sequence = std::vector<bool>;

// Puts back data and control, in that order, so the data lines start driving
// the old value only once it is in the latch.
class Restorer {
public:
    Restorer(PortIo& io, std::int32_t base, std::uint8_t control)
        : io_(io), base_(base), control_(control) {}
    ~Restorer() {
        if (!done_)
            try {
                restore();
            } catch (...) {
                // An error is already on its way out.
            }
    }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    void keepData(std::uint8_t data) { data_ = data, haveData_ = true; }

    void restore() {
        done_ = true;
        std::exception_ptr failure;
        if (haveData_)
            write(base_, data_, failure);
        write(base_ + connector::Offset(Register::Control), control_, failure);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void write(std::int32_t address, std::uint8_t value, std::exception_ptr& failure) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                io_.PortOut(address, value);
                return;
            } catch (...) {
                if (attempt == 1 && !failure)
                    failure = std::current_exception();
            }
        }
    }

    PortIo& io_;
    std::int32_t base_;
    std::uint8_t control_;
    std::uint8_t data_ = 0;
    bool haveData_ = false;
    bool done_ = false;
};

void SetBit(std::uint8_t& value, int bit, bool one) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    value =
        one ? static_cast<std::uint8_t>(value | mask) : static_cast<std::uint8_t>(value & ~mask);
}

// One setting of the data lines' direction, and the lines driven under it.
struct Phase {
    bool dataIn = false;
    std::vector<const Pin*> lines;
    std::vector<Sequence> driven; // per line, its level in each pattern
    std::vector<Registers> seen;  // per pattern: data and status as read
    // Counting the port's interrupts that arrived during the patterns.
    bool countInterrupts = false;
    std::uint64_t interrupts = 0;
};

const Pin& NAck() {
    return *connector::FindPin(10);
}

// All low, all high, then each line alone high, then each alone low: every
// line gets a sequence of its own, its inverse and the wired-AND or -OR of
// any two differ from every other line's, and from constants.
std::vector<Sequence> PatternsFor(std::size_t lines) {
    std::vector<Sequence> driven(lines);
    for (std::size_t l = 0; l < lines; ++l) {
        driven[l].push_back(false);
        driven[l].push_back(true);
        for (std::size_t k = 0; k < lines; ++k)
            driven[l].push_back(k == l);
        for (std::size_t k = 0; k < lines; ++k)
            driven[l].push_back(k != l);
    }
    return driven;
}

Sequence Observe(const Pin& pin, const Phase& phase) {
    Sequence levels;
    for (const Registers& r : phase.seen)
        levels.push_back(connector::IsHigh(pin, r));
    return levels;
}

// Rising edges of nAck from one pattern to the next. One into the first
// pattern is not counted, so an interrupt it raises is one more than due.
int AckEdges(const Phase& phase) {
    const Sequence levels = Observe(NAck(), phase);
    int edges = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        edges += levels[i] && !levels[i - 1] ? 1 : 0;
    return edges;
}

class Runner {
public:
    Runner(PortIo& io, std::int32_t base, const Hooks& hooks)
        : io_(io), base_(base), hooks_(hooks) {}

    // False when stopped.
    bool run(Phase& phase, std::uint8_t data, std::uint8_t control) {
        control = static_cast<std::uint8_t>(
            control & (connector::kControlLines | connector::kInterruptEnable));
        if (phase.dataIn)
            control |= connector::kDataDirectionIn;
        else
            io_.PortOut(base_, data); // before the lines drive it
        io_.PortOut(base_ + connector::Offset(Register::Control), control);
        // What these writes did to nAck is not the patterns' doing. No
        // reading is added: on some ports a status read moves the lines.
        if (phase.countInterrupts)
            hooks_.interrupts(std::chrono::milliseconds(0));
        phase.driven = PatternsFor(phase.lines.size());
        const std::size_t patterns = 2 + 2 * phase.lines.size();
        const bool drivesControl = std::ranges::any_of(
            phase.lines, [](const Pin* p) { return p->reg == Register::Control; });
        for (std::size_t i = 0; i < patterns; ++i) {
            if (hooks_.stopRequested && hooks_.stopRequested())
                return false;
            for (std::size_t l = 0; l < phase.lines.size(); ++l) {
                const Pin& pin = *phase.lines[l];
                SetBit(pin.reg == Register::Data ? data : control, pin.bit,
                       connector::RegisterBitFor(pin, phase.driven[l][i]));
            }
            if (!phase.dataIn)
                io_.PortOut(base_, data);
            if (drivesControl)
                io_.PortOut(base_ + connector::Offset(Register::Control), control);
            settle();
            Registers seen;
            seen.control = control;
            if (!phase.dataIn)
                seen.status = static_cast<std::uint8_t>(
                    io_.PortIn(base_ + connector::Offset(Register::Status)));
            seen.data = static_cast<std::uint8_t>(io_.PortIn(base_));
            phase.seen.push_back(seen);
        }
        if (phase.countInterrupts) {
            // Waited for only when some are due, and before anything else
            // can move nAck.
            phase.interrupts = hooks_.interrupts(std::chrono::milliseconds(0));
            if (phase.interrupts < static_cast<std::uint64_t>(AckEdges(phase)))
                phase.interrupts += hooks_.interrupts(kInterruptWait);
        }
        return true;
    }

private:
    void settle() {
        if (hooks_.wait)
            hooks_.wait(kSettle);
        else
            std::this_thread::sleep_for(kSettle);
    }

    PortIo& io_;
    std::int32_t base_;
    const Hooks& hooks_;
};

bool Constant(const Sequence& levels, bool level) {
    return std::ranges::all_of(levels, [level](bool l) { return l == level; });
}

Sequence Combine(const Sequence& a, const Sequence& b, bool wiredAnd) {
    Sequence out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = wiredAnd ? (a[i] && b[i]) : (a[i] || b[i]);
    return out;
}

Sequence Inverse(Sequence levels) {
    levels.flip();
    return levels;
}

PairResult Judge(const wiring::Pair& pair, const Phase& phase) {
    PairResult result{pair};
    const auto at = std::ranges::find(phase.lines, pair.drive) - phase.lines.begin();
    const Sequence& expected = phase.driven[static_cast<std::size_t>(at)];
    const Sequence seen = Observe(*pair.sense, phase);

    if (seen == expected)
        return result;
    if (seen == Inverse(expected)) {
        result.verdict = Verdict::Inverted;
        return result;
    }
    if (Constant(seen, false)) {
        result.verdict = Verdict::StuckLow;
        return result;
    }
    if (Constant(seen, true)) {
        // A loose input floats high like a line held high; only the driving
        // pin read back high too tells them apart. Control pins read as
        // written, so behind them it stays a missing wire.
        result.verdict = Constant(Observe(*pair.drive, phase), true) ? Verdict::StuckHigh
                                                                     : Verdict::NoConnection;
        return result;
    }
    for (std::size_t l = 0; l < phase.lines.size(); ++l) {
        if (phase.lines[l] == pair.drive)
            continue;
        if (seen == phase.driven[l]) {
            result.verdict = Verdict::FollowsOther;
            result.other = phase.lines[l];
            return result;
        }
        if (seen == Combine(expected, phase.driven[l], true) ||
            seen == Combine(expected, phase.driven[l], false)) {
            result.verdict = Verdict::ShortedTo;
            result.other = phase.lines[l];
            return result;
        }
    }
    result.verdict = Verdict::Erratic;
    return result;
}

InterruptCheck CheckInterrupts(const Result& result, const Phase& out, bool ackWired) {
    using Outcome = InterruptCheck::Outcome;
    InterruptCheck check;
    if (!ackWired)
        return check;
    if (!out.countInterrupts) {
        check.outcome = Outcome::NoIrq;
        return check;
    }
    const auto pair = std::ranges::find_if(
        result.pairs, [](const PairResult& p) { return p.pair.sense == &NAck(); });
    check.edges = AckEdges(out);
    check.arrived = out.interrupts;
    if (pair == result.pairs.end() || !pair->ok() || check.edges == 0)
        check.outcome = Outcome::WireFaulty;
    else if (check.arrived >= static_cast<std::uint64_t>(check.edges))
        check.outcome = Outcome::Ok;
    else
        check.outcome = check.arrived == 0 ? Outcome::NoneArrived : Outcome::SomeMissing;
    return check;
}

} // namespace

int Result::faulty() const {
    return static_cast<int>(
        std::ranges::count_if(pairs, [](const PairResult& p) { return !p.ok(); }));
}

Result Run(PortIo& io, std::int32_t address, const wiring::Wiring& wiring, const Hooks& hooks) {
    const std::int32_t base = io.PortBase(address);
    const auto control =
        static_cast<std::uint8_t>(io.PortIn(base + connector::Offset(Register::Control)));
    Restorer restorer(io, base, control);
    // The data register reads the wires, not the latch. To learn what to put
    // back, read it with the data lines driving and the control pins wired
    // to them high, which is released on the port's open-collector control
    // lines, so they neither fight nor pull.
    auto released = static_cast<std::uint8_t>(control & ~connector::kDataDirectionIn);
    for (const wiring::Pair& pair : wiring)
        if (pair.sensesOnData())
            SetBit(released, pair.drive->bit, connector::RegisterBitFor(*pair.drive, true));
    if (released != control)
        io.PortOut(base + connector::Offset(Register::Control), released);
    const auto data = static_cast<std::uint8_t>(io.PortIn(base));
    restorer.keepData(data);

    // Pairs that sense on a status pin are read with the data lines driving;
    // those that sense on a data pin, with the data lines as inputs.
    Phase out, in;
    in.dataIn = true;
    // Every data line that does not sense walks, so a wire to a line outside
    // the wiring is found too.
    for (const Pin& pin : connector::Pins())
        if (pin.reg == Register::Data &&
            std::ranges::none_of(wiring, [&](const wiring::Pair& p) { return p.sense == &pin; }))
            out.lines.push_back(&pin);
    std::uint8_t outData = data;
    for (const wiring::Pair& pair : wiring) {
        if (pair.sensesOnData()) {
            in.lines.push_back(pair.drive);
            // While the data lines drive, hold this one at its control pin's
            // level, so the two ends of the wire do not fight.
            SetBit(outData, pair.sense->bit,
                   connector::RegisterBitFor(*pair.sense,
                                             connector::IsHigh(*pair.drive, {.control = control})));
        } else if (pair.drive->reg == Register::Control) {
            out.lines.push_back(pair.drive);
        }
    }

    const bool ackWired =
        std::ranges::any_of(wiring, [](const wiring::Pair& p) { return p.sense == &NAck(); });
    out.countInterrupts = ackWired && static_cast<bool>(hooks.interrupts);

    Runner runner(io, base, hooks);
    const bool needOut =
        std::ranges::any_of(wiring, [](const wiring::Pair& p) { return !p.sensesOnData(); });
    const bool needIn = !in.lines.empty();
    Result result;
    if ((needOut && !runner.run(out, outData, control)) ||
        (needIn && !runner.run(in, outData, control))) {
        restorer.restore();
        result.stopped = true;
        return result;
    }
    restorer.restore();

    bool anyFollows = false;
    for (const wiring::Pair& pair : wiring) {
        const PairResult judged = Judge(pair, pair.sensesOnData() ? in : out);
        result.pairs.push_back(judged);
        // An input that changes on its own follows no output either.
        anyFollows =
            anyFollows || judged.verdict == Verdict::Ok || judged.verdict == Verdict::Inverted ||
            judged.verdict == Verdict::FollowsOther || judged.verdict == Verdict::ShortedTo;
    }
    result.noPlug = !wiring.empty() && !anyFollows;
    result.interrupt = CheckInterrupts(result, out, ackWired);
    return result;
}

} // namespace lpt::selftest
