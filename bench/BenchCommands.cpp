// Cost of the conversions, of the bare port operations and of each command on
// the virtual port: a command should cost little more than its operation.

#include "Commands.h"
#include "Conversions.h"
#include "VirtualBackend.h"

#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
