// One game added to the history: its transaction with the insert of the game and its grids, the
// pruning beyond the kept games, and the commit. The game writes it on the user-interface thread.
// WAL with synchronous=NORMAL (what the game uses): a commit appends to the log and waits for no
// disk flush; FULL, for comparison, flushes the log at every commit.
// Runs in a scratch directory under the current one (SLOT_BENCH_DIR to measure another disk).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/game_history.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("SLOT_BENCH_DIR");
        std::string tmpl = (fs::path(base ? base : ".") / "bench_history_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = fs::absolute(tmpl);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file() const { return dir_ / slot::HISTORY_FILE; }

private:
    fs::path dir_;
};

slot::GameRecord game(int free_games) {
    slot::GameRecord g;
    g.ended_ms = 1'765'000'000'000;
    g.mode = "CLASSIC";
    g.rtp_pct = 95;
    g.kind = free_games ? slot::GameKind::bonus : slot::GameKind::paid_spin;
    g.bet = 50;
    g.win = 120;
    g.balance_after = 4'950;
    g.grid.win_cells = {{0, 0}, {1, 1}, {2, 2}};
    g.free_games.resize(static_cast<std::size_t>(free_games), g.grid);
    return g;
}

// Arg: free games in the game (0 = a paid spin, 20 = a long bonus).
void BM_HistoryInsert(benchmark::State& state) {
    ScratchDir dir;
    auto h = slot::GameHistory::open(dir.file(), 0);
    if (!h->is_on()) {
        state.SkipWithError(h->notice().c_str());
        return;
    }
    const slot::GameRecord g = game(static_cast<int>(state.range(0)));
    // The database at its steady size: the kept games are there and each insert prunes one.
    for (int i = 0; i < slot::HISTORY_GAMES; ++i) h->record(g);
    for (auto _ : state)
        if (!h->record(g)) state.SkipWithError(h->notice().c_str());
}
BENCHMARK(BM_HistoryInsert)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The open at start-up, on the main thread before the window: a full history of 100 games, its
// checks and its prepared statements, and the close.
void BM_HistoryOpen(benchmark::State& state) {
    ScratchDir dir;
    {
        auto h = slot::GameHistory::open(dir.file(), 0);
        for (int i = 0; i < slot::HISTORY_GAMES; ++i) h->record(game(i % 10 == 0 ? 12 : 0));
    }
    for (auto _ : state) {
        auto h = slot::GameHistory::open(dir.file(), 0);
        if (!h->is_on()) {
            state.SkipWithError(h->notice().c_str());
            return;
        }
        benchmark::DoNotOptimize(h.get());
    }
}
BENCHMARK(BM_HistoryOpen)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The choice of the synchronous setting alone: one small row per transaction in WAL mode,
// arg 1 = NORMAL (the game's), 2 = FULL (the log flushed to disk at every commit).
void BM_WalCommit(benchmark::State& state) {
    ScratchDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.file().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t (x INTEGER);", nullptr, nullptr, nullptr);
    sqlite3_exec(db, state.range(0) == 2 ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1)", -1, &ins, nullptr);
    std::int64_t n = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(ins, 1, ++n);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_WalCommit)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
