// Every step of a bonus saves its record with the money: the record grows with the free games
// already played (each one's grid for the history), so a long bonus makes every later save a
// little larger. What one free game's save costs, on the user-interface thread, by games played.
// Runs in a scratch directory under the current one; set SLOT_BENCH_DIR for another file system.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "play/resume_record.h"
#include "store/stats_store.h"

namespace {

namespace fs = std::filesystem;

fs::path make_scratch_dir() {
    const char* base = std::getenv("SLOT_BENCH_DIR");
    std::string tmpl = (fs::path(base ? base : ".") / "bench_record_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return fs::absolute(tmpl);
}

slot::HistoryScreen screen(int n) {
    slot::HistoryScreen s;
    for (int r = 0; r < slot::ROWS; ++r)
        for (int c = 0; c < slot::COLS; ++c)
            s.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                static_cast<slot::Symbol>((n + r * slot::COLS + c) % slot::SYMBOL_COUNT);
    s.mults[1][2] = 5;
    s.win_cells = {{0, 0}, {1, 1}, {2, 2}};
    s.win = 120 + n;
    return s;
}

// Between free games of a bonus with `played` games behind it.
struct Bonus {
    explicit Bonus(int played) {
        state.credits = 4950;
        state.display_credits = 4950;
        state.free_spins_left = 5;
        state.accumulated_bonus_bank = 800;
        game.kind = slot::GameKind::bought_bonus;
        game.mode = "CLASSIC";
        game.rtp_pct = 95;
        game.price = 4000;
        game.grid = screen(0);
        for (int i = 0; i < played; ++i) game.free_games.push_back(screen(i + 1));
        in_progress.game = &game;
    }
    slot::PlayState state;
    slot::GameRecord game;
    slot::PlayInProgress in_progress;
};

// Without the disk: the record made from the state and turned into its keys.
void BM_RecordFromState(benchmark::State& st) {
    const Bonus bonus(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(slot::to_keys(*slot::resume_record_of(bonus.state, bonus.in_progress)));
}
BENCHMARK(BM_RecordFromState)->ArgName("played")->Arg(0)->Arg(10)->Arg(50)->Arg(200);

// One free game's step: the bank and the record, one save with its flush.
void BM_FreeGameSave(benchmark::State& st) {
    const fs::path dir = make_scratch_dir();
    Bonus bonus(static_cast<int>(st.range(0)));
    {
        slot::StatsStore store(dir / slot::INI_FILE);
        store.load_or_init_ini();
        for (auto _ : st) {
            bonus.state.accumulated_bonus_bank += 10;  // every step saves something new
            const slot::StatsStore::Batch batch(store);
            store.set_saved_bonus_bank(bonus.state.accumulated_bonus_bank);
            store.set_resume_record(slot::to_keys(*slot::resume_record_of(bonus.state, bonus.in_progress)));
        }
        st.counters["file_bytes"] = static_cast<double>(fs::file_size(dir / slot::INI_FILE));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_FreeGameSave)->ArgName("played")->Arg(0)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
