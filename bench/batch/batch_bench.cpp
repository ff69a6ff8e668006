// A slave's list of names (one 128-byte slot each) built by the slaves'
// shared library, as Quillon offers the host's optimizer presets: the cost
// per name stays the same however long the list grows.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <string>

#include "BatchSlave.h"
#include "bench_support.h"

namespace {

void BM_AppendNames(benchmark::State& state) {
    benchsupport::freshStandIn();
    const int n = int(state.range(0));
    for (auto _ : state) {
        BatchProtocol::GlobalBlock block{};
        for (int i = 0; i < n; ++i)
            if (!BatchSlave::appendName(block, BatchProtocol::kWideNameSlot, "Preset " + std::to_string(i),
                                        BatchSlave::keepList)) {
                state.SkipWithError("the list did not grow");
                break;
            }
        benchmark::DoNotOptimize(block.used);
        BatchProtocol::GlobalBlock::Free(block);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_AppendNames)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
