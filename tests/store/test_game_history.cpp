// The game history database against real files in a scratch folder: what goes in comes back,
// the oldest games go, and a locked, damaged or unreachable file turns the history off (or is
// moved aside) without ever failing a call.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/symbols.h"
#include "store/game_history.h"
#include "tests/store/temp_dir.h"
#include "tests/unprivileged.h"

namespace slot {
namespace {

namespace fs = std::filesystem;
using S = Symbol;
using test::dir_entries;
using test::read_bytes;
using test::write_bytes;

// Fixed session start handed to every open. The builders offset game end times from it, and
// expect_same checks that each game read back carries it as its session.
constexpr std::int64_t SESSION = 1'765'000'000'000;

// A second connection to the same file, as another program would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const fs::path& p) { sqlite3_open(p.c_str(), &db_); }
    ~OtherConnection() { sqlite3_close_v2(db_); }
    // Copying is removed so that two objects never close the same handle.
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    // Returns SQLite's result code so a test can assert SQLITE_OK. Any rows the statements produce
    // are discarded.
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Runs one query and returns the first column of its first row as text. It returns "<error>"
    // when the query fails to prepare or gives no row, so a test can compare a single string
    // against the expected value.
    std::string text(const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Finalizing also runs when prepare failed. The statement pointer stays null then, and
        // finalizing null does nothing in SQLite.
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Builds a screen whose symbol index shifts by one per row and per column, so neighbouring cells
// differ and a row or column mix-up in storage shows. An optional wild with a multiplier sits in
// row 1 of mult_col.
HistoryScreen screen(S fill, std::int64_t win, std::vector<Cell> cells = {}, int mult_col = -1, int mult = 1) {
    HistoryScreen s;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            s.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<S>((index_of(fill) + r + c) % SYMBOL_COUNT);
    // A negative column, the default, leaves the grid and every multiplier as built above.
    if (mult_col >= 0) {
        s.grid[1][static_cast<std::size_t>(mult_col)] = S::WILD;
        s.mults[1][static_cast<std::size_t>(mult_col)] = mult;
    }
    s.win_cells = std::move(cells);
    s.win = win;
    return s;
}

// Paid spin number n ends n seconds after SESSION, wins 150 when n is a multiple of three and
// loses the 75 bet from 5000 per step. For example, n = 3 gives win 150 and balance 4775.
GameRecord paid_spin(std::int64_t n) {
    GameRecord g;
    g.ended_ms = SESSION + 1000 * n;
    g.mode = "VOLATILE";
    g.rtp_pct = 96;
    g.kind = GameKind::paid_spin;
    g.bet = 75;
    g.win = n % 3 == 0 ? 150 : 0;
    g.balance_after = 5000 - 75 * n;
    g.grid = screen(S::NET, g.win, {{0, 0}, {1, 1}, {2, 2}});
    return g;
}

// A bonus game with three free games: one without a win, one with groups and a multiplier wild,
// and one that retriggers. Price is set only for a bought bonus, so the same builder serves both
// kinds.
GameRecord bonus(GameKind kind) {
    GameRecord g;
    g.ended_ms = SESSION + 777;
    g.mode = "EXTREME";
    g.rtp_pct = 88;
    g.kind = kind;
    g.bet = 500;
    g.price = kind == GameKind::bought_bonus ? 41'250 : 0;
    g.grid = screen(S::GOLD_BALL, 4000, {{0, 1}, {3, 2}, {2, 4}});
    g.grid.awarded_games = 8;
    g.grid.scatter_pay = 4000;
    // The second free game carries a wild with multiplier 7 in row 1, column 2.
    g.free_games = {screen(S::TABLE, 0), screen(S::WILD, 12'500, {{0, 0}, {1, 2}, {3, 4}}, 2, 7),
                    screen(S::COIN, 35, {{1, 0}})};
    // Each group of a free game with its own cells; the last free game retriggers.
    g.free_games[1].lines = {{S::NET, 3, 2, 7, 12'000, {{0, 0}, {1, 2}}}, {S::COIN, 2, 1, 1, 500, {{3, 4}}}};
    g.free_games[2].lines = {{S::BLACK_PADDLE, 5, 1024, 1, 20, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {3, 4}}}};
    g.free_games[2].awarded_games = 5;
    g.free_games[2].scatter_pay = 15;
    // The total win is the base grid's 4000 plus the free games' wins: 4000 + 0 + 12'500 + 35.
    g.win = 4000 + 12'500 + 35;
    // A balance past 32 bits checks that large integers survive the round trip.
    g.balance_after = 123'456'789'012;
    return g;
}

// Cells come back row by row; compare them as sets.
void normalise(GameRecord& g) {
    auto sort_cells = [](HistoryScreen& s) {
        // Orders by row, then column. For example, {3,4},{0,0},{1,2} become {0,0},{1,2},{3,4}, so
        // built and read cells compare equal whatever order they were listed in.
        const auto by_row = [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
        std::sort(s.win_cells.begin(), s.win_cells.end(), by_row);
        for (HistoryWinLine& l : s.lines) std::sort(l.cells.begin(), l.cells.end(), by_row);
    };
    sort_cells(g.grid);
    for (auto& f : g.free_games) sort_cells(f);
}

// Both records are taken by value, so normalising sorts copies and leaves the caller's records
// alone. The session is checked against SESSION because the built records never set it.
void expect_same(GameRecord want, GameRecord got) {
    normalise(want);
    normalise(got);
    EXPECT_EQ(got.session, SESSION);
    EXPECT_EQ(got.ended_ms, want.ended_ms);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.rtp_pct, want.rtp_pct);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.bet, want.bet);
    EXPECT_EQ(got.price, want.price);
    EXPECT_EQ(got.win, want.win);
    EXPECT_EQ(got.balance_after, want.balance_after);
    ASSERT_EQ(got.free_games.size(), want.free_games.size());
    // Index 0 stands for the base grid and 1..n for the free games, so the loop runs to the free
    // game count inclusive. The ASSERT above first makes both sides the same length.
    for (std::size_t i = 0; i <= want.free_games.size(); ++i) {
        const HistoryScreen& w = i == 0 ? want.grid : want.free_games[i - 1];
        const HistoryScreen& g = i == 0 ? got.grid : got.free_games[i - 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(g.grid, w.grid);
        EXPECT_EQ(g.mults, w.mults);
        EXPECT_EQ(g.win_cells, w.win_cells);
        EXPECT_EQ(g.win, w.win);
        EXPECT_EQ(g.lines, w.lines);
        EXPECT_EQ(g.awarded_games, w.awarded_games);
        EXPECT_EQ(g.scatter_pay, w.scatter_pay);
    }
}

// Each test runs in a fresh working directory. The relative database name and its -wal, -shm and
// .damaged companions therefore land there and are removed afterwards.
class GameHistoryTest : public test::InTempDir {
protected:
    fs::path db = HISTORY_FILE;
};

TEST_F(GameHistoryTest, GamesComeBackNewestFirstWithTheirGridsInWalMode) {
    const GameRecord spin = paid_spin(1);
    const GameRecord triggered = bonus(GameKind::bonus);
    const GameRecord bought = bonus(GameKind::bought_bonus);
    {
        // The inner block destroys this history and the other connection before the reopen below,
        // so the reopen sees only what a finished run left on disk.
        auto h = GameHistory::open(db, SESSION);
        ASSERT_TRUE(h->is_on()) << h->notice();
        EXPECT_EQ(h->notice(), "");
        EXPECT_TRUE(h->record(spin));
        EXPECT_TRUE(h->record(triggered));
        EXPECT_TRUE(h->record(bought));
        // The second connection reads the journal mode and schema version straight from the file,
        // apart from anything the history reports.
        OtherConnection other(db);
        EXPECT_EQ(other.text("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(other.text("PRAGMA user_version"), std::to_string(HISTORY_SCHEMA_VERSION));
        EXPECT_TRUE(fs::exists(std::string(HISTORY_FILE) + "-wal"));
    }
    // A later run reads what an earlier one wrote.
    auto h = GameHistory::open(db, SESSION + 5);
    const auto games = h->recent_games();
    ASSERT_EQ(games.size(), 3u);
    expect_same(bought, games[0]);
    expect_same(triggered, games[1]);
    expect_same(spin, games[2]);
    // Newer games get larger ids, matching the newest-first order.
    EXPECT_GT(games[0].id, games[1].id);
    // Free game 1 lists (1,2) among its winning cells and groups, while (1,1) is in neither.
    EXPECT_TRUE(games[1].free_games[1].is_winning(1, 2));
    EXPECT_FALSE(games[1].free_games[1].is_winning(1, 1));
    // The session line belongs to the run, not to the file.
    EXPECT_EQ(h->session().games, 0);
    // started_ms is the value passed to this open, SESSION + 5, and not the earlier run's.
    EXPECT_EQ(h->session().started_ms, SESSION + 5);
}

TEST_F(GameHistoryTest, KeepsTheLastHundredGamesWhileTheSessionCountsThemAll) {
    auto h = GameHistory::open(db, SESSION);
    ASSERT_TRUE(h->is_on()) << h->notice();
    std::int64_t in = 0, out = 0;
    for (int n = 1; n <= 104; ++n) {
        // Every tenth game is a triggered bonus and the rest are paid spins. End times are reset
        // to SESSION + n so the oldest game kept can be identified by its time.
        GameRecord g = n % 10 == 0 ? bonus(GameKind::bonus) : paid_spin(n);
        g.ended_ms = SESSION + n;
        in += g.money_in();
        out += g.win;
        ASSERT_TRUE(h->record(g)) << n;
    }
    GameRecord bought = bonus(GameKind::bought_bonus);
    ASSERT_TRUE(h->record(bought));
    in += bought.price;
    out += bought.win;

    const auto games = h->recent_games();
    ASSERT_EQ(games.size(), static_cast<std::size_t>(HISTORY_GAMES));
    EXPECT_EQ(games.front().kind, GameKind::bought_bonus);
    // With 105 recorded and 100 kept, the five oldest go, so the last game listed ends at SESSION
    // + 6.
    EXPECT_EQ(games.back().ended_ms, SESSION + 6);  // games 1..5 are gone
    OtherConnection other(db);
    EXPECT_EQ(other.text("SELECT count(*) FROM games"), "100");
    // Screens of dropped games must go too. This counts screen rows left without a game.
    EXPECT_EQ(other.text("SELECT count(*) FROM screens WHERE game_id NOT IN (SELECT id FROM games)"), "0");

    const SessionTotals s = h->session();
    // The session counts all 105 games recorded, not just the 100 kept.
    EXPECT_EQ(s.games, 105);
    EXPECT_EQ(s.money_in, in);
    EXPECT_EQ(s.money_out, out);
    EXPECT_EQ(s.net(), out - in);
}

TEST_F(GameHistoryTest, SessionSumsStopAtTheEndOfTheRange) {
    // The path leads into a folder that does not exist, so writes go nowhere, yet the session
    // still sums what record is given.
    auto h = GameHistory::open(fs::path("gone") / HISTORY_FILE, SESSION);
    GameRecord g = paid_spin(1);
    // Two wins of INT64_MAX - 10 would overflow. The sum stops at INT64_MAX instead of wrapping.
    g.win = std::numeric_limits<std::int64_t>::max() - 10;
    h->record(g);
    h->record(g);
    EXPECT_EQ(h->session().money_out, std::numeric_limits<std::int64_t>::max());
    // net is money_out minus money_in: INT64_MAX minus two bets of 75, so INT64_MAX - 150.
    EXPECT_EQ(h->session().net(), std::numeric_limits<std::int64_t>::max() - 150);
}

// Each case is found when the history opens and leaves it off with its one-line reason; every
// write is then a no-op, the session still counts, the file is left where it is, and what can
// still be read is listed.
TEST_F(GameHistoryTest, LockedOrUnreachableDatabaseIsFoundAtOpenAndListedAsFarAsItReads) {
    struct Case {
        const char* name;
        const char* other_sql;   // what the other program holds, or null
        bool wal_first;          // the file is already a history in WAL mode, with one game
        fs::path path;
        const char* notice;
        std::size_t listed;      // games still read while off
    };
    // In WAL mode a writer's lock still lets a reader see the one earlier game. An exclusive lock
    // on a rollback journal blocks reading too, so nothing is listed.
    const Case cases[] = {
        {"writer in WAL mode", "BEGIN IMMEDIATE;", true, HISTORY_FILE, "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM", 1},
        {"exclusive lock of a rollback journal", "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE;", true, HISTORY_FILE,
         "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM", 0},
        {"missing folder", nullptr, false, fs::path("no_such_folder") / HISTORY_FILE, "HISTORY OFF: FOLDER MISSING", 0},
        {"a folder in its place", nullptr, false, HISTORY_FILE, "HISTORY OFF: A FOLDER HAS THE DATABASE'S NAME", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts with no database and no companions in the working directory, so one
        // case leaves nothing for the next.
        for (const char* f : {HISTORY_FILE, "quorvin_slot_history.sqlite3-wal", "quorvin_slot_history.sqlite3-shm"})
            fs::remove(f, ec);
        // The scope closes this history at once, before the other connection takes its lock.
        if (c.wal_first) {
            auto h = GameHistory::open(c.path, SESSION);
            ASSERT_TRUE(h->record(paid_spin(1)));
        }
        if (std::string(c.name) == "a folder in its place") fs::create_directory(HISTORY_FILE);
        std::optional<OtherConnection> other;
        if (c.other_sql) {
            // The optional keeps the other connection, and so its lock, alive through the checks
            // below.
            other.emplace(c.path);
            ASSERT_EQ(other->exec(c.other_sql), SQLITE_OK) << c.other_sql;
        }
        // The listing taken before open is compared after the calls, showing no file was created,
        // moved or removed while the history was off.
        const auto before = dir_entries();
        auto h = GameHistory::open(c.path, SESSION);
        EXPECT_FALSE(h->is_on()) << "found at open, before any game";
        EXPECT_EQ(h->notice(), c.notice);
        EXPECT_FALSE(h->record(paid_spin(2)));
        EXPECT_EQ(h->notice(), c.notice);
        EXPECT_EQ(h->recent_games().size(), c.listed);
        EXPECT_FALSE(h->record(paid_spin(3)));
        // Both calls to record count in the session although neither wrote: two games with two
        // bets of 75 make 150.
        EXPECT_EQ(h->session().games, 2);
        EXPECT_EQ(h->session().money_in, 150);
        EXPECT_EQ(dir_entries(), before);

        // Once the other program lets go, the next run has its history back, nothing moved.
        if (other) {
            // Dropping the other connection releases its lock. The same path then opens with the
            // history on, holding the one earlier game where a case made one.
            other.reset();
            auto again = GameHistory::open(c.path, SESSION);
            EXPECT_TRUE(again->is_on()) << again->notice();
            EXPECT_EQ(again->notice(), "");
            EXPECT_EQ(again->recent_games().size(), c.wal_first ? 1u : 0u);
        }
    }
}

// Two games are written first. The file is then made read-only and opened without privileges, so
// the permission check applies.
TEST_F(GameHistoryTest, ReadOnlyDatabaseIsFoundAtOpenAndStillListed) {
    {
        auto h = GameHistory::open(db, SESSION);
        ASSERT_TRUE(h->record(paid_spin(1)));
        ASSERT_TRUE(h->record(paid_spin(2)));
    }
    testing::as_unprivileged(dir_, [&] {
        fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const auto before = read_bytes(db);
        auto h = GameHistory::open(db, SESSION);
        EXPECT_FALSE(h->is_on());
        EXPECT_EQ(h->notice(), "HISTORY OFF: DATABASE IS READ-ONLY");
        EXPECT_FALSE(h->record(paid_spin(3)));
        const auto games = h->recent_games();
        ASSERT_EQ(games.size(), 2u) << "the games it holds are still listed";
        EXPECT_EQ(games[0].ended_ms, paid_spin(2).ended_ms);
        // Comparing the bytes before and after shows that the open, the refused record and the
        // listing wrote nothing.
        EXPECT_EQ(read_bytes(db), before);
    });
}

TEST_F(GameHistoryTest, DamagedFileIsMovedAsideAndANewHistoryStarts) {
    // Garbage, twice: the second damaged file does not overwrite the first one kept.
    const std::string garbage(3000, '\x5A');
    // The first damaged file is moved aside under the plain .damaged name, and a new history
    // starts in its place.
    write_bytes(db, garbage);
    {
        auto h = GameHistory::open(db, SESSION);
        ASSERT_TRUE(h->is_on()) << h->notice();
        EXPECT_EQ(h->notice(), "HISTORY RESTARTED: DAMAGED FILE KEPT AS quorvin_slot_history.sqlite3.damaged");
        EXPECT_EQ(h->moved_aside_to(), fs::path("quorvin_slot_history.sqlite3.damaged"));
        EXPECT_TRUE(h->record(paid_spin(1)));
        EXPECT_EQ(h->recent_games().size(), 1u);
    }
    EXPECT_EQ(read_bytes("quorvin_slot_history.sqlite3.damaged"), garbage);

    // Prefixing a database header makes the file look like SQLite at first glance. It is still
    // moved aside, this time to the next free name ending in -2, leaving the first kept file
    // untouched.
    write_bytes(db, "SQLite format 3" + garbage);
    auto h = GameHistory::open(db, SESSION);
    EXPECT_TRUE(h->is_on()) << h->notice();
    EXPECT_EQ(h->moved_aside_to(), fs::path("quorvin_slot_history.sqlite3.damaged-2"));
    EXPECT_EQ(read_bytes("quorvin_slot_history.sqlite3.damaged"), garbage);
}

TEST_F(GameHistoryTest, DamageFoundDuringPlayTurnsTheHistoryOffUntilTheNextRunMovesItAside) {
    // The history is on and holds one game before the file is damaged underneath it.
    auto h = GameHistory::open(db, SESSION);
    ASSERT_TRUE(h->record(paid_spin(1)));
    {
        // Another program writes (so our cached pages go stale) and folds the log into the
        // file; then the file's first pages are overwritten.
        OtherConnection other(db);
        ASSERT_EQ(other.exec("UPDATE games SET win = win + 1; PRAGMA wal_checkpoint(TRUNCATE);"), SQLITE_OK);
    }
    {
        // Opened for both input and output so the write replaces the first 8192 bytes without
        // truncating the file.
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(8192, 'Z');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // The damage is found at the next write: record fails, the history turns off with its notice,
    // and nothing is listed.
    EXPECT_FALSE(h->record(paid_spin(2)));
    EXPECT_FALSE(h->is_on());
    EXPECT_EQ(h->notice(), "HISTORY OFF: DATABASE DAMAGED, A NEW ONE STARTS NEXT TIME");
    EXPECT_TRUE(h->recent_games().empty());
    // The session still counts the failed game along with the first one.
    EXPECT_EQ(h->session().games, 2);
    // Closing the damaged history first lets the next open move the file aside.
    h.reset();

    auto next = GameHistory::open(db, SESSION);
    EXPECT_TRUE(next->is_on());
    EXPECT_EQ(next->notice(), "HISTORY RESTARTED: DAMAGED FILE KEPT AS quorvin_slot_history.sqlite3.damaged");
    EXPECT_TRUE(next->recent_games().empty());
}

TEST_F(GameHistoryTest, ForeignOrNewerDatabaseIsNeverWrittenTo) {
    {
        // Somebody else's database under our name: kept aside, not written into.
        OtherConnection other(db);
        // A database holding only an unknown table is treated as foreign: it is moved to .damaged
        // and a new history starts.
        ASSERT_EQ(other.exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine');"), SQLITE_OK);
    }
    {
        auto h = GameHistory::open(db, SESSION);
        EXPECT_TRUE(h->is_on());
        EXPECT_EQ(h->moved_aside_to(), fs::path("quorvin_slot_history.sqlite3.damaged"));
        // Opening the moved file shows that its table and row came through unchanged.
        OtherConnection kept("quorvin_slot_history.sqlite3.damaged");
        EXPECT_EQ(kept.text("SELECT text FROM notes"), "mine");
    }
    {
        // A newer game's history: left as it is, the history stays off.
        OtherConnection other(db);
        // After the block above, the file is a fresh history made by this game, so only the raised
        // schema version differs.
        const std::string newer = "PRAGMA user_version = " + std::to_string(HISTORY_SCHEMA_VERSION + 1);
        ASSERT_EQ(other.exec(newer.c_str()), SQLITE_OK);
    }
    const auto before = read_bytes(db);
    auto h = GameHistory::open(db, SESSION);
    EXPECT_FALSE(h->is_on());
    EXPECT_EQ(h->notice(), "HISTORY OFF: MADE BY A NEWER VERSION OF THE GAME");
    EXPECT_FALSE(h->record(paid_spin(1)));
    EXPECT_EQ(read_bytes(db), before);
    // No second aside file appears, showing the newer database was neither moved nor replaced.
    EXPECT_FALSE(fs::exists("quorvin_slot_history.sqlite3.damaged-2"));
}

TEST_F(GameHistoryTest, FileOfTheFirstLayoutIsBroughtUpToDateWithItsGamesKept) {
    {
        // The layout as the first version of the game made it, with one game in it.
        OtherConnection other(db);
        // Version 1 by hand: no columns for groups or awarded games, winning cells as one integer,
        // and symbols and multipliers as space-separated text. The game row's values follow the
        // column order: id 1, session 5, ended 6, CLASSIC, rtp 95, a spin with bet 50, price 0,
        // win 38 and balance 4988.
        ASSERT_EQ(other.exec("CREATE TABLE games (id INTEGER PRIMARY KEY, session INTEGER NOT NULL, ended_ms INTEGER NOT "
                             "NULL, mode TEXT NOT NULL, rtp INTEGER NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('spin', "
                             "'bonus', 'bought')), bet INTEGER NOT NULL, price INTEGER NOT NULL, win INTEGER NOT NULL, "
                             "balance_after INTEGER NOT NULL);"
                             "CREATE TABLE screens (game_id INTEGER NOT NULL, seq INTEGER NOT NULL, symbols TEXT NOT NULL, "
                             "mults TEXT NOT NULL, win_cells INTEGER NOT NULL, win INTEGER NOT NULL, PRIMARY KEY "
                             "(game_id, seq)) WITHOUT ROWID;"
                             "INSERT INTO games VALUES (1, 5, 6, 'CLASSIC', 95, 'spin', 50, 0, 38, 4988);"
                             "PRAGMA user_version = 1;"),
                  SQLITE_OK);
        std::string grid, mults;
        // Twenty entries each of one symbol name and of multiplier 1 make up the old screen's text
        // columns.
        for (int i = 0; i < 20; ++i) {
            grid += std::string(i ? " " : "") + "COIN";
            mults += std::string(i ? " " : "") + "1";
        }
        // The integer 3 in win_cells is what the upgraded read must turn into winning cells,
        // checked at (0,1) below.
        const std::string row = "INSERT INTO screens VALUES (1, 0, '" + grid + "', '" + mults + "', 3, 38)";
        ASSERT_EQ(other.exec(row.c_str()), SQLITE_OK);
    }
    auto h = GameHistory::open(db, SESSION);
    ASSERT_TRUE(h->is_on()) << h->notice();
    const GameRecord bought = bonus(GameKind::bought_bonus);
    ASSERT_TRUE(h->record(bought));
    const auto games = h->recent_games();
    ASSERT_EQ(games.size(), 2u);
    expect_same(bought, games[0]);
    // The old game reads back as it was kept: its winning cells, no groups.
    EXPECT_EQ(games[1].win, 38);
    EXPECT_TRUE(games[1].grid.is_winning(0, 1));
    EXPECT_TRUE(games[1].grid.lines.empty());
    EXPECT_EQ(games[1].grid.awarded_games, 0);
    OtherConnection other(db);
    // Once opened, the file carries the current schema version.
    EXPECT_EQ(other.text("PRAGMA user_version"), std::to_string(HISTORY_SCHEMA_VERSION));
}

}  // namespace
}  // namespace slot
