// Game history: the last games played, kept in an SQLite database beside the stats file.
// The stats file stays the truth of the money; the history only tells the player what happened.
// A database that is missing, locked or damaged never stops play: the history turns itself off
// with a one-line reason and every later call does nothing. No Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw_rules.h"
#include "engine/types.h"

struct sqlite3;

namespace slot {

// Relative to the current working directory, beside the stats file.
inline constexpr const char* HISTORY_FILE = "quorvin_slot_history.sqlite3";
// Games kept; each new game beyond this deletes the oldest in the same transaction.
inline constexpr int HISTORY_GAMES = 100;
// Version of the database layout (PRAGMA user_version); an older file is brought up to it at
// open, a newer one is left alone and the history stays off.
inline constexpr int HISTORY_SCHEMA_VERSION = 2;

enum class GameKind { paid_spin, bonus, bought_bonus };
// A game kind as the history and the record of a game in progress store it ("spin", "bonus",
// "bought"), and back; nothing for a text that names none.
std::string_view game_kind_id(GameKind kind);
std::optional<GameKind> game_kind_from_id(std::string_view text);

// One win group of a grid as it was paid: a symbol on adjacent reels from reel 1.
struct HistoryWinLine {
    Symbol symbol = Symbol::BLACK_PADDLE;
    int length = 0;           // reels
    int ways = 0;
    std::int64_t mult = 1;    // the group's wild multiplier
    std::int64_t pay = 0;     // credits
    std::vector<Cell> cells;  // row by row after a read
    friend bool operator==(const HistoryWinLine&, const HistoryWinLine&) = default;
};

// One grid as the player last saw it: symbols, the cell multipliers (1 where none) and the cells
// that were highlighted as winning (line wins and scatters), with what that grid paid, each win
// group, and the free games its scatters awarded with their pay. Games stored before the groups
// were kept have no lines (their cells still show).
struct HistoryScreen {
    Grid grid{};
    WildMults mults = ALL_ONES_MULTS;
    std::vector<Cell> win_cells;  // row by row after a read; any order and repeats when written
    std::int64_t win = 0;
    std::vector<HistoryWinLine> lines;  // in the order the game paid them
    int awarded_games = 0;              // free games awarded by this grid (a trigger or a retrigger)
    std::int64_t scatter_pay = 0;       // what its scatters paid, credits

    bool is_winning(int row, int col) const;
};

// Winning cells as a mask with bit row*COLS+col set for each (cells outside the grid are left
// out), and the cells of a mask back, row by row: how the history stores them.
std::int64_t cell_mask(const std::vector<Cell>& cells);
std::vector<Cell> cells_of_mask(std::int64_t mask);
// Win groups as text, "BLACK_PADDLE 3 4 1 152 7;COIN 2 1 1 6 32" (per group its symbol, reels,
// ways, multiplier, pay and the mask of its cells), and back; a group that does not read whole is
// left out.
std::string win_lines_text(const std::vector<HistoryWinLine>& lines);
std::vector<HistoryWinLine> parse_win_lines(std::string_view text);

struct GameRecord {
    std::int64_t id = 0;          // given by the store, ascending in the order of play
    std::int64_t session = 0;     // start of the session it was played in, Unix milliseconds
    std::int64_t ended_ms = 0;    // wall clock when the game ended, Unix milliseconds
    std::string mode;             // "CLASSIC", "VOLATILE", "EXTREME"
    int rtp_pct = 0;
    GameKind kind = GameKind::paid_spin;
    std::int64_t bet = 0;
    std::int64_t price = 0;       // a bought bonus's price; 0 otherwise
    std::int64_t win = 0;         // everything the game paid, bonus bank included
    std::int64_t balance_after = 0;
    // A paid spin's grid; for a bonus, the grid that triggered it (paid or bought).
    HistoryScreen grid;
    std::vector<HistoryScreen> free_games;  // in the order played; empty for a paid spin
    // Begun in an earlier run and taken up again in this one: its stake is not this session's
    // money in. Not stored.
    bool resumed = false;

    // What the player paid for the game: the bet, or the price of a bought bonus.
    std::int64_t money_in() const { return kind == GameKind::bought_bonus ? price : bet; }
};

// Totals since the program started (kept in memory, so they stay whole when old games are
// pruned and while the history is off). Sums stop at the 64-bit range's end.
struct SessionTotals {
    std::int64_t started_ms = 0;
    std::int64_t games = 0;
    std::int64_t money_in = 0;
    std::int64_t money_out = 0;
    std::int64_t net() const;
};

// What the history window reads; tests feed it records of their own.
class HistorySource {
public:
    virtual ~HistorySource() = default;
    // Newest first, at most HISTORY_GAMES.
    virtual std::vector<GameRecord> recent_games() = 0;
    virtual SessionTotals session() const = 0;
    // One line for the player, or empty: why the history is off, or what the open repaired.
    virtual std::string notice() const = 0;
};

class GameHistory final : public HistorySource {
public:
    // Opens or creates the database at path (WAL mode) and makes sure it can be written: a lock
    // held by another program or a read-only file turns the history off here, at once. A file
    // that is not a database, fails the integrity check or has a foreign layout is renamed to
    // "<name>.damaged" (then "<name>.damaged-2", ...) with its -wal and -shm, and a new one is
    // started. Anything else that goes wrong leaves the history off. session_start_ms stamps the
    // games of this run.
    static std::unique_ptr<GameHistory> open(const std::filesystem::path& path, std::int64_t session_start_ms);
    ~GameHistory() override;
    GameHistory(const GameHistory&) = delete;
    GameHistory& operator=(const GameHistory&) = delete;

    // Games are being written.
    bool is_on() const { return db_ != nullptr; }
    // Why the history is off ("HISTORY OFF: DATABASE LOCKED"), or what the open did about a
    // damaged file; empty while all is well.
    std::string notice() const override { return notice_; }
    // Where a damaged file was moved at open; empty when none was.
    const std::filesystem::path& moved_aside_to() const { return moved_to_; }

    // Adds one finished game in one transaction and drops the oldest beyond HISTORY_GAMES. The
    // session totals count the game even when the history is off or the write fails; a failed
    // write turns the history off. Returns whether the game reached the database.
    bool record(const GameRecord& game);

    // While off for writing (locked, read-only, disk full) the games that can still be read are
    // read on a connection that never writes; a damaged or foreign file is not read.
    std::vector<GameRecord> recent_games() override;
    SessionTotals session() const override { return session_; }

private:
    GameHistory(std::filesystem::path path, std::int64_t session_start_ms);
    // Closes the database with a reason for the player; code is the SQLite result that failed.
    void turn_off(std::string reason, int code);
    void close_db();
    struct Statements;  // the prepared statements, kept for the life of the connection
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> stmts_;
    std::string notice_;
    // While off: the file may still be read for the list.
    bool readable_ = false;
    std::filesystem::path moved_to_;
    SessionTotals session_;
};

}  // namespace slot
