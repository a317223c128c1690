// One save rewrites the whole stats file and flushes it to disk; a paid spin makes three of them
// on the user-interface thread (one when they are batched), so they must stay well inside one
// 16 ms frame.
// Runs in a scratch directory under the current one, i.e. on the disk the game would use;
// set SLOT_BENCH_DIR to measure another file system.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/ini_document.h"
#include "store/stats_store.h"

namespace {

namespace fs = std::filesystem;

fs::path make_scratch_dir() {
    const char* base = std::getenv("SLOT_BENCH_DIR");
    std::string tmpl = (fs::path(base ? base : ".") / "bench_store_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return fs::absolute(tmpl);
}

// A scratch folder with a stats store on a file in it.
class ScratchDir {
public:
    ScratchDir() { store.load_or_init_ini(); }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file() const { return dir_ / slot::INI_FILE; }

private:
    fs::path dir_ = make_scratch_dir();

public:
    slot::StatsStore store{dir_ / slot::INI_FILE};
};

void BM_SaveIni(benchmark::State& state) {
    ScratchDir dir;
    for (auto _ : state) dir.store.save_ini();
    if (dir.store.completed_save_count() < static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("saves failed");
}
BENCHMARK(BM_SaveIni)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// What start_spin writes for one paid spin (lock counter, balance, audit), one save each.
void BM_PaidSpinThreeSaves(benchmark::State& state) {
    ScratchDir dir;
    std::int64_t balance = 5000;
    std::int64_t spins = 0;
    for (auto _ : state) {
        balance -= 25;
        dir.store.set_saved_spins_without_bonus(++spins % 80);
        dir.store.set_banked_balance(balance);
        dir.store.add_stats_for_combo("CLASSIC", 95, 25, 0);
    }
    if (dir.store.completed_save_count() < 3 * static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("saves failed");
}
BENCHMARK(BM_PaidSpinThreeSaves)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same three writes in one batch: one save with its flush.
void BM_PaidSpinOneBatchedSave(benchmark::State& state) {
    ScratchDir dir;
    std::int64_t balance = 5000;
    std::int64_t spins = 0;
    for (auto _ : state) {
        balance -= 25;
        const slot::StatsStore::Batch batch(dir.store);
        dir.store.set_saved_spins_without_bonus(++spins % 80);
        dir.store.set_banked_balance(balance);
        dir.store.add_stats_for_combo("CLASSIC", 95, 25, 0);
    }
    if (dir.store.completed_save_count() != 1 + static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("not one save per batch");
}
BENCHMARK(BM_PaidSpinOneBatchedSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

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

// A complete stats file grown to `bytes` by sections the game does not use (shape 0: many small
// sections, as a player's notes would be) or by one section of many keys (shape 1). The reader
// once looked every section and key up by a walk over all before it, so these took seconds.
std::string big_stats_file(std::size_t bytes, int shape) {
    std::string text = slot::ini::serialize(slot::ini::default_document());
    if (shape == 1) text += "[NOTES]\n";
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        if (shape == 0) text += "[NOTE_" + n + "]\ntable = " + n + "\nscore = 11:" + n + "\n\n";
        else text += "note_" + n + " = table " + n + "\n";
    }
    return text;
}

// Start-up with a large file: read from disk, parse, check for repair (none needed: no save).
void BM_LoadLargeFile(benchmark::State& state) {
    ScratchDir dir;
    const std::string text = big_stats_file(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    std::ofstream(dir.file(), std::ios::binary) << text;
    for (auto _ : state) dir.store.load_or_init_ini();
    // Each load starts the save count afresh: a complete file is never written at start-up.
    if (dir.store.completed_save_count() != 0 || !dir.store.store_status().saving)
        state.SkipWithError("the large file did not load as a complete stats file");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadLargeFile)
    ->ArgNames({"bytes", "shape"})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({10 << 20, 0})
    ->Args({10 << 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
