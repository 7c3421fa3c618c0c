// The C library's cost per register write on the virtual port, through the
// shared object as a program calls it: the claim held for the handle's life
// against the claim taken for each write (the default), on a shared virtual
// port where a claim is real work (a lock on its file), and on a port of the
// program's own.

#include "lpttest.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Write(benchmark::State& state, const char* shared, int flags) {
    lpt_port* port = nullptr;
    if (lpt_open_virtual(LPT_VIRTUAL_NONE, shared, flags, &port) != LPT_OK) {
        state.SkipWithError(lpt_open_error_message());
        return;
    }
    unsigned value = 0;
    for (auto _ : state) {
        if (lpt_write(port, LPT_DATA, value++ & 0xFF) != LPT_OK) {
            state.SkipWithError(lpt_error_message(port));
            break;
        }
    }
    lpt_close(port);
}

const std::string& SharedName() {
    static const std::string name = "bench-capi-" + std::to_string(getpid());
    return name;
}

void BM_WriteOwnPort(benchmark::State& state) {
    Write(state, nullptr, 0);
}
void BM_WriteSharedPortHeld(benchmark::State& state) {
    Write(state, SharedName().c_str(), LPT_CLAIM_HELD);
}
void BM_WriteSharedPortClaimPerWrite(benchmark::State& state) {
    Write(state, SharedName().c_str(), 0);
}

BENCHMARK(BM_WriteOwnPort);
BENCHMARK(BM_WriteSharedPortHeld);
BENCHMARK(BM_WriteSharedPortClaimPerWrite);

} // namespace

BENCHMARK_MAIN();
