// Cost of the conversions, of the bare port operations and of each command on
// the virtual port: a command should cost little more than its operation.

#include "Commands.h"
#include "Conversions.h"
#include "PinCommands.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "Sampler.h"
#include "VirtualBackend.h"

#include <benchmark/benchmark.h>

#include <linux/ppdev.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace lpt;

void StrToIntHex(benchmark::State& state) {
    const std::string text = "$378";
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToInt(text));
}
BENCHMARK(StrToIntHex);

void StrToIntDecimal(benchmark::State& state) {
    const std::string text = "-2147483648";
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToInt(text));
}
BENCHMARK(StrToIntDecimal);

void IntToStrByte(benchmark::State& state) {
    std::int32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(IntToStr(v++ & 0xFF));
}
BENCHMARK(IntToStrByte);

void BinStrToIntByte(benchmark::State& state) {
    const std::string text = "01011010";
    for (auto _ : state)
        benchmark::DoNotOptimize(BinStrToInt(text));
}
BENCHMARK(BinStrToIntByte);

void IntToBinStrByte(benchmark::State& state) {
    std::uint16_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(IntToBinStr(static_cast<std::uint16_t>(v++ & 0xFF)));
}
BENCHMARK(IntToBinStrByte);

// The operations alone, as a command would call them.
template <typename Op> void Operation(benchmark::State& state, Op op) {
    auto io = OpenVirtualPort();
    for (auto _ : state)
        op(*io);
}
BENCHMARK_CAPTURE(Operation, PortOut, [](PortIo& io) { io.PortOut(0x378, 0x5A); });
BENCHMARK_CAPTURE(Operation, PortIn,
                  [](PortIo& io) { benchmark::DoNotOptimize(io.PortIn(0x378)); });
BENCHMARK_CAPTURE(Operation, SetPortBit, [](PortIo& io) { io.SetPortBit(0x378, 3); });
BENCHMARK_CAPTURE(Operation, GetPortBit,
                  [](PortIo& io) { benchmark::DoNotOptimize(io.GetPortBit(0x378, 3)); });
BENCHMARK_CAPTURE(Operation, RightPortShift, [](PortIo& io) { io.RightPortShift(0x378, -1); });
BENCHMARK_CAPTURE(Operation, IsDriverInstalled,
                  [](PortIo& io) { benchmark::DoNotOptimize(io.IsDriverInstalled()); });

// The commands with the window's field texts.
BENCHMARK_CAPTURE(Operation, DriverStatusCommand,
                  [](PortIo& io) { benchmark::DoNotOptimize(command::DriverStatus(io)); });
BENCHMARK_CAPTURE(Operation, DataNaarPoortCommand,
                  [](PortIo& io) { command::DataNaarPoort(io, "$378", "01011010"); });
BENCHMARK_CAPTURE(Operation, SetBitCommand, [](PortIo& io) { command::SetBit(io, "$378", "3"); });
BENCHMARK_CAPTURE(Operation, ClrBitCommand, [](PortIo& io) { command::ClrBit(io, "$378", "3"); });
BENCHMARK_CAPTURE(Operation, NotPortBitCommand,
                  [](PortIo& io) { command::NotPortBit(io, "$378", "3"); });
BENCHMARK_CAPTURE(Operation, GetPortBitCommand, [](PortIo& io) {
    benchmark::DoNotOptimize(command::GetPortBit(io, "$378", "3"));
});
BENCHMARK_CAPTURE(Operation, RightPortShiftCommand,
                  [](PortIo& io) { command::RightPortShift(io, "$378"); });
BENCHMARK_CAPTURE(Operation, LeftPortShiftCommand,
                  [](PortIo& io) { command::LeftPortShift(io, "$378"); });
BENCHMARK_CAPTURE(Operation, PoortUitlezenCommand,
                  [](PortIo& io) { benchmark::DoNotOptimize(command::PoortUitlezen(io, "$378")); });

} // namespace

// A live reading of the window on a real port: the look at the kernel's
// holder, the claim with its timer, the record put back, the three
// registers, the release and the interrupt count. Only the kernel's ppdev
// ioctls are stood in for (on hardware each costs a port access or a few);
// files, signals, timers and /proc/interrupts are real. Argument 1: the
// device kept open between readings, as the window does while live.
class NoPpdevKernel final : public PpdevCalls {
public:
    int ioctl(int, unsigned long request, void* arg) override {
        if (request == PPRDATA || request == PPRSTATUS || request == PPRCONTROL)
            *static_cast<unsigned char*>(arg) = 0;
        return 0;
    }
};

void WindowReadingOnARealPort(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lpt-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path root = pattern;
    fs::create_directories(root / "proc" / "parport0" / "devices");
    fs::create_directories(root / "dev");
    std::ofstream(root / "proc" / "parport0" / "base-addr") << "888\t0\n";
    std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "none\n";
    std::ofstream(root / "dev" / "parport0");
    // An IRQ line this machine lists, so the count is looked up as on a port.
    std::string irq = "0";
    {
        std::ifstream interrupts("/proc/interrupts");
        std::string line;
        while (std::getline(interrupts, line))
            if (const auto colon = line.find(':');
                colon != std::string::npos && line.find_first_not_of(" 0123456789") == colon) {
                irq = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
                break;
            }
    }
    std::ofstream(root / "proc" / "parport0" / "irq") << irq << "\n";

    NoPpdevKernel kernel;
    PpdevBackend::Options o;
    o.procRoot = (root / "proc").string();
    o.devRoot = (root / "dev").string();
    o.calls = &kernel;
    o.share = true;
    o.records = {(root / "none").string(), (root / "user").string(), std::nullopt};
    auto owned = std::make_unique<PpdevBackend>(o);
    PpdevBackend& backend = *owned;
    {
        RegisterPortIo io(std::move(owned));
        io.KeepOpenOnly(state.range(0) != 0 ? std::optional<std::int32_t>(0x378) : std::nullopt);
        io.PortOut(0x37A, 0x0E); // a record to put back at each claim
        for (auto _ : state) {
            {
                const PortWork work(io, false);
                benchmark::DoNotOptimize(pins::ReadPort(io, 0x378));
            }
            benchmark::DoNotOptimize(backend.interruptTotal(0));
        }
    }
    fs::remove_all(root);
}
BENCHMARK(WindowReadingOnARealPort)->Arg(0)->Arg(1);

// A clock that moves a nanosecond at each look, so that a run lasts a fixed
// number of looks whatever the machine's speed.
class LookClock final : public Clock {
public:
    std::int64_t now() override { return time_++; }
    void sleepUntil(std::int64_t time) override { time_ = std::max(time_, time); }

private:
    std::int64_t time_ = 0;
};

class NoSink final : public SampleSink {
public:
    void begin(const Sample&) override {}
    void change(const Sample&) override {}
};

// What the sampler adds to each reading of the port when it reads as fast
// as the port answers (watch --every 0, record): compare with
// Operation/PoortUitlezen, which is three reads.
void SamplerFreeRunning(benchmark::State& state) {
    VirtualBackend port;
    NoSink sink;
    std::uint64_t samples = 0;
    for (auto _ : state) {
        LookClock clock;
        samples += Sampler(port, 0, clock).run(sink, 1000, [] { return false; }).samples;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}
BENCHMARK(SamplerFreeRunning);

BENCHMARK_MAIN();
