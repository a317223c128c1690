// One save rewrites the whole stats file and flushes it to disk; a paid spin makes three of them
// on the user-interface thread, so they must stay well inside one 16 ms frame.
// Runs in a scratch directory under the current one, i.e. on the disk the game would use;
// set SLOT_BENCH_DIR to measure another file system.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/ini_document.h"
#include "store/stats_store.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() : old_(fs::current_path()) {
        const char* base = std::getenv("SLOT_BENCH_DIR");
        std::string tmpl = (fs::path(base ? base : ".") / "bench_store_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = fs::absolute(tmpl);
        fs::current_path(dir_);
        slot::load_or_init_ini();
    }
    ~ScratchDir() {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path old_;
    fs::path dir_;
};

void BM_SaveIni(benchmark::State& state) {
    ScratchDir dir;
    for (auto _ : state) slot::save_ini();
    if (slot::store_detail::completed_save_count() < static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("saves failed");
}
BENCHMARK(BM_SaveIni)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// What start_spin and the end of the roll-up write for one paid spin.
void BM_PaidSpinThreeSaves(benchmark::State& state) {
    ScratchDir dir;
    std::int64_t balance = 5000;
    std::int64_t spins = 0;
    for (auto _ : state) {
        balance -= 25;
        slot::set_saved_spins_without_bonus(++spins % 80);
        slot::set_banked_balance(balance);
        slot::add_stats_for_combo("CLASSIC", 95, 25, 0);
    }
    if (slot::store_detail::completed_save_count() < 3 * static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("saves failed");
}
BENCHMARK(BM_PaidSpinThreeSaves)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Without the disk: building the file text from the document.
void BM_SerializeOnly(benchmark::State& state) {
    const slot::ini::Document doc = slot::ini::default_document();
    for (auto _ : state) benchmark::DoNotOptimize(slot::ini::serialize(doc));
}
BENCHMARK(BM_SerializeOnly);

void BM_ParseDefaultFile(benchmark::State& state) {
    const std::string text = slot::ini::serialize(slot::ini::default_document());
    for (auto _ : state) benchmark::DoNotOptimize(slot::ini::parse(text));
}
BENCHMARK(BM_ParseDefaultFile);

}  // namespace

BENCHMARK_MAIN();
