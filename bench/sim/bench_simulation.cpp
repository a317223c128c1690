// Wall time of whole simulation runs (all 36 combos) and the cost of one base spin with its free games.
// Target: the 1,000,000-spin run within 3 s on a 2-core machine with all cores in use.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "engine/simulation.h"
#include "sim/tallied_run.h"

namespace {

void run(benchmark::State& state, int threads) {
    const std::int64_t spins = state.range(0);
    slot::SimOptions opt;
    opt.threads = threads;
    opt.seed = 1;
    const std::atomic<bool> stop{false};
    double sum = 0.0;
    for (auto _ : state) {
        slot::run_rtp_simulation(
            spins, [](int, int, std::string_view, int) {}, [&](const slot::ComboResult& r) { sum += r.coin_out; },
            stop, opt);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["threads"] = slot::sim_worker_count(opt, slot::SIM_COMBO_COUNT);
    state.counters["base_spins_per_s"] =
        benchmark::Counter(static_cast<double>(spins) * slot::SIM_COMBO_COUNT * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// As the window and slot-sim run it: one worker per core.
void BM_RunAllCores(benchmark::State& state) { run(state, 0); }
BENCHMARK(BM_RunAllCores)->Arg(50'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One worker: the cost per core, for comparing machines.
void BM_RunOneThread(benchmark::State& state) { run(state, 1); }
BENCHMARK(BM_RunOneThread)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One combo of EXTREME 95, reported per base spin (free games included in its time); with the
// argument 1 every base spin is also tallied (slot-sim --par), which must cost no speed.
void BM_OneComboPerBaseSpin(benchmark::State& state) {
    const bool tally = state.range(0) != 0;
    slot::SimOptions opt;
    opt.threads = 1;
    opt.seed = 2;
    opt.modes = {2};
    opt.rtps = {95};
    const std::atomic<bool> stop{false};
    const std::int64_t spins = 200'000;
    for (auto _ : state) {
        if (tally) {
            slot::run_tallied_simulation(spins, [](int, int, std::string_view, int) {},
                                         [](const slot::TalliedComboResult&) {}, stop, opt);
        } else {
            slot::run_rtp_simulation(spins, [](int, int, std::string_view, int) {}, [](const slot::ComboResult&) {},
                                     stop, opt);
        }
    }
    state.SetItemsProcessed(state.iterations() * spins);
    state.counters["ns_per_base_spin"] = benchmark::Counter(
        static_cast<double>(spins) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneComboPerBaseSpin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
