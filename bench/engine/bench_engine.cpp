// One spin of the simulation = one grid draw + one lean evaluation at bet 50, rounding off.
// Target: a base-game spin in 100 ns or less on one core.
#include <benchmark/benchmark.h>

#include <atomic>

#include "engine/random.h"
#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/spin_machine.h"
#include "engine/ways.h"

namespace {

using namespace slot;

void BM_BaseSpin(benchmark::State& state) {
    const int vol = static_cast<int>(state.range(0));
    const ReelPools pools = get_calibrated_reel_pools(vol);
    Rng rng(42);
    for (auto _ : state) {
        const Outcome o = generate_grid_outcome(pools, false, Combo{vol, 95}, rng);
        const WaysTotal t = evaluate_1024_ways_total(o.grid, o.wild_mults, false, Combo{vol, 95}, 50, false);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaseSpin)->Arg(0)->Arg(1)->Arg(2);

void BM_FreeSpin(benchmark::State& state) {
    const int vol = static_cast<int>(state.range(0));
    const ReelPools pools = get_calibrated_reel_pools(vol);
    Rng rng(43);
    for (auto _ : state) {
        const Outcome o = generate_grid_outcome(pools, true, Combo{vol, 95}, rng);
        const WaysTotal t = evaluate_1024_ways_total(o.grid, o.wild_mults, true, Combo{vol, 95}, 50, false);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeSpin)->Arg(0)->Arg(1)->Arg(2);

// The same base spin through the per-thread source, as the game and simulation call it.
void BM_BaseSpinThreadRng(benchmark::State& state) {
    const ReelPools pools = get_calibrated_reel_pools(0);
    for (auto _ : state) {
        const Outcome o = generate_grid_outcome(pools, false, Combo{0, 95});
        const WaysTotal t = evaluate_1024_ways_total(o.grid, o.wild_mults, false, Combo{0, 95}, 50, false);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaseSpinThreadRng);

// The parts on their own.
void BM_DrawBase(benchmark::State& state) {
    const ReelPools pools = get_calibrated_reel_pools(0);
    Rng rng(44);
    for (auto _ : state) benchmark::DoNotOptimize(generate_grid_outcome(pools, false, Combo{0, 95}, rng));
}
BENCHMARK(BM_DrawBase);

std::vector<Outcome> sample_grids(bool bonus) {
    const ReelPools pools = get_calibrated_reel_pools(0);
    Rng rng(45);
    std::vector<Outcome> v;
    for (int i = 0; i < 4096; ++i) v.push_back(generate_grid_outcome(pools, bonus, Combo{0, 95}, rng));
    return v;
}

void BM_LeanEvaluation(benchmark::State& state) {
    const auto grids = sample_grids(false);
    std::size_t i = 0;
    for (auto _ : state) {
        const Outcome& o = grids[i++ & 4095];
        benchmark::DoNotOptimize(evaluate_1024_ways_total(o.grid, o.wild_mults, false, Combo{0, 95}, 50, false));
    }
}
BENCHMARK(BM_LeanEvaluation);

void BM_FullEvaluation(benchmark::State& state) {
    const auto grids = sample_grids(false);
    std::size_t i = 0;
    for (auto _ : state) {
        const Outcome& o = grids[i++ & 4095];
        benchmark::DoNotOptimize(evaluate_1024_ways_core(o.grid, o.wild_mults, false, Combo{0, 95}, 50, true));
    }
}
BENCHMARK(BM_FullEvaluation);

// One base spin as a run plays it: the combo's SpinMachine on the shipped definition, by mode.
void BM_MachineBaseSpin(benchmark::State& state) {
    const int vol = static_cast<int>(state.range(0));
    const SpinMachine machine(shipped_game(), get_calibrated_reel_pools(vol), Combo{vol, 95});
    Rng rng(42);
    for (auto _ : state) benchmark::DoNotOptimize(machine.play(false, rng));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MachineBaseSpin)->Arg(0)->Arg(1)->Arg(2);

void BM_MachineFreeSpin(benchmark::State& state) {
    const int vol = static_cast<int>(state.range(0));
    const SpinMachine machine(shipped_game(), get_calibrated_reel_pools(vol), Combo{vol, 95});
    Rng rng(43);
    for (auto _ : state) benchmark::DoNotOptimize(machine.play(true, rng));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MachineFreeSpin)->Arg(0)->Arg(1)->Arg(2);

// One combo of a seeded run on one thread (base spins with their free games), per base spin: the
// unit of the 1,000,000-spin run of all 36 combos (36 million of them).
void BM_ComboRun(benchmark::State& state) {
    SimOptions opt;
    opt.threads = 1;
    opt.seed = 20261216;
    opt.modes = {static_cast<int>(state.range(0))};
    opt.rtps = {95};
    const std::atomic<bool> stop{false};
    constexpr std::int64_t SPINS = 200'000;
    double sum = 0.0;
    for (auto _ : state) {
        run_rtp_simulation(SPINS, [](int, int, std::string_view, int) {}, [&](const ComboResult& r) { sum += r.coin_out; },
                           stop, opt);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * SPINS);
}
BENCHMARK(BM_ComboRun)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RngNext(benchmark::State& state) {
    Rng rng(46);
    for (auto _ : state) benchmark::DoNotOptimize(rng.next_u64());
}
BENCHMARK(BM_RngNext);

}  // namespace

BENCHMARK_MAIN();
