// Cost of the exact game math: all 36 combos from scratch with the SD of a spin (target: a few
// tens of milliseconds), one mode's reel distributions, and one combo from ready reels.
#include <benchmark/benchmark.h>

#include "engine/exact_rtp.h"

namespace {

void BM_ExactTableAll36(benchmark::State& state) {
    for (auto _ : state) {
        auto table = slot::exact_rtp_table();
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_ExactTableAll36)->Unit(benchmark::kMillisecond);

void BM_ExactReelsOneMode(benchmark::State& state) {
    const slot::ReelPools pools = slot::get_calibrated_reel_pools(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto reels = slot::exact_reels(pools);
        benchmark::DoNotOptimize(reels.hit_rate);
    }
}
BENCHMARK(BM_ExactReelsOneMode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ExactComboFromReels(benchmark::State& state) {
    const slot::ExactReels reels = slot::exact_reels(slot::get_calibrated_reel_pools(2));
    for (auto _ : state) {
        auto r = slot::exact_combo_rtp(reels, slot::Combo{2, 95});
        benchmark::DoNotOptimize(r.game.total_rtp);
    }
}
BENCHMARK(BM_ExactComboFromReels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
