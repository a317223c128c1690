#include "store/game_history.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/symbols.h"

namespace slot {

namespace {

namespace fs = std::filesystem;

// A write that meets another program's lock waits this long before the history gives up; short,
// because the game writes on the user-interface thread.
constexpr int BUSY_TIMEOUT_MS = 100;

// Layout steps, index = the version they start from. Each runs in one transaction with the
// user_version it leads to; a later version appends a step and never edits an earlier one.
constexpr std::array<const char*, HISTORY_SCHEMA_VERSION> MIGRATIONS{{
    // 0 -> 1
    "CREATE TABLE games ("
    "  id INTEGER PRIMARY KEY,"            // ascending in the order of play
    "  session INTEGER NOT NULL,"          // start of the run, Unix ms
    "  ended_ms INTEGER NOT NULL,"         // wall clock at the game's end, Unix ms
    "  mode TEXT NOT NULL,"
    "  rtp INTEGER NOT NULL,"
    "  kind TEXT NOT NULL CHECK (kind IN ('spin', 'bonus', 'bought')),"
    "  bet INTEGER NOT NULL,"
    "  price INTEGER NOT NULL,"            // a bought bonus's price, else 0
    "  win INTEGER NOT NULL,"
    "  balance_after INTEGER NOT NULL"
    ");"
    "CREATE TABLE screens ("
    "  game_id INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL,"              // 0 the game's own grid, 1.. its free games in order
    "  symbols TEXT NOT NULL,"             // 20 symbol ids row by row, separated by spaces
    "  mults TEXT NOT NULL,"               // 20 cell multipliers, same order
    "  win_cells INTEGER NOT NULL,"        // bit row*5+col set for each winning cell
    "  win INTEGER NOT NULL,"
    "  PRIMARY KEY (game_id, seq)"
    ") WITHOUT ROWID;"
    "PRAGMA user_version = 1;",
    // 1 -> 2: each grid's win groups and what its scatters awarded.
    "ALTER TABLE screens ADD COLUMN lines TEXT NOT NULL DEFAULT '';"  // groups split by ';': id length ways mult pay cells
    "ALTER TABLE screens ADD COLUMN awarded INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE screens ADD COLUMN scatter_pay INTEGER NOT NULL DEFAULT 0;"
    "PRAGMA user_version = 2;",
}};

constexpr const char* SQL_INSERT_GAME =
    "INSERT INTO games (session, ended_ms, mode, rtp, kind, bet, price, win, balance_after) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* SQL_INSERT_SCREEN =
    "INSERT INTO screens (game_id, seq, symbols, mults, win_cells, win, lines, awarded, scatter_pay) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// The id of the first game beyond the kept ones; NULL (nothing deleted) while there are fewer.
constexpr const char* SQL_PRUNE_SCREENS =
    "DELETE FROM screens WHERE game_id <= (SELECT id FROM games ORDER BY id DESC LIMIT 1 OFFSET ?1)";
constexpr const char* SQL_PRUNE_GAMES =
    "DELETE FROM games WHERE id <= (SELECT id FROM games ORDER BY id DESC LIMIT 1 OFFSET ?1)";
constexpr const char* SQL_SELECT_GAMES =
    "SELECT id, session, ended_ms, mode, rtp, kind, bet, price, win, balance_after "
    "FROM games ORDER BY id DESC LIMIT ?1";
constexpr const char* SQL_SELECT_SCREENS =
    "SELECT game_id, seq, symbols, mults, win_cells, win, lines, awarded, scatter_pay FROM screens "
    "WHERE game_id >= ?1 ORDER BY game_id, seq";

std::string symbols_text(const Grid& g) {
    std::string s;
    for (const auto& row : g)
        for (Symbol sym : row) {
            if (!s.empty()) s += ' ';
            s += symbol_id(sym);
        }
    return s;
}

std::string mults_text(const WildMults& m) {
    std::string s;
    for (const auto& row : m)
        for (int v : row) {
            if (!s.empty()) s += ' ';
            s += integer_text(v);
        }
    return s;
}


// The 20 space-separated words of a stored grid, or fewer when the text is not one.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        const auto sp = s.find(' ');
        out.push_back(s.substr(0, sp));
        if (sp == std::string_view::npos) break;
        s.remove_prefix(sp + 1);
    }
    return out;
}

constexpr std::size_t CELLS = static_cast<std::size_t>(ROWS * COLS);

bool parse_symbols(std::string_view text, Grid& g) {
    const auto w = words(text);
    if (w.size() != CELLS) return false;
    for (std::size_t i = 0; i < CELLS; ++i) {
        const auto sym = symbol_from_id(w[i]);
        if (!sym) return false;
        g[i / COLS][i % COLS] = *sym;
    }
    return true;
}

bool parse_mults(std::string_view text, WildMults& m) {
    const auto w = words(text);
    if (w.size() != CELLS) return false;
    for (std::size_t i = 0; i < CELLS; ++i) {
        int v = 0;
        const auto r = std::from_chars(w[i].data(), w[i].data() + w[i].size(), v);
        if (r.ec != std::errc{} || r.ptr != w[i].data() + w[i].size() || v < 1) return false;
        m[i / COLS][i % COLS] = v;
    }
    return true;
}


bool is_damage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// The one-line reason for the player. Damage is handled by the caller.
std::string off_reason(int code, const fs::path& path) {
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return "HISTORY OFF: DATABASE DAMAGED, A NEW ONE STARTS NEXT TIME";
        case SQLITE_FULL: return "HISTORY OFF: DISK FULL";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return "HISTORY OFF: DATABASE IS READ-ONLY";
        case SQLITE_IOERR: return "HISTORY OFF: DISK ERROR";
        case SQLITE_CANTOPEN: {
            std::error_code ec;
            const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
            if (!fs::is_directory(dir, ec)) return "HISTORY OFF: FOLDER MISSING";
            if (fs::is_directory(path, ec)) return "HISTORY OFF: A FOLDER HAS THE DATABASE'S NAME";
            return "HISTORY OFF: CANNOT OPEN THE DATABASE";
        }
        default: break;
    }
    std::string s = "HISTORY OFF: DATABASE ERROR ";
    s += integer_text(code);
    return s;
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s); }
};

// Primary result code of the last call on db.
int code_of(sqlite3* db) { return sqlite3_errcode(db) & 0xFF; }

// Runs fixed SQL (no values in it). SQLITE_OK or the failing code.
int exec(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? SQLITE_OK : (rc & 0xFF);
}

// First column of the first row of a one-value query, as text; the code on failure.
int query_text(sqlite3* db, const char* sql, std::string& out) {
    Stmt st;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
    if (rc != SQLITE_OK) return rc & 0xFF;
    rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        out = t ? t : "";
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : (rc & 0xFF);
}

void bind_text(sqlite3_stmt* s, int i, std::string_view t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* s, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

}  // namespace

std::string_view game_kind_id(GameKind kind) {
    switch (kind) {
        case GameKind::bonus: return "bonus";
        case GameKind::bought_bonus: return "bought";
        case GameKind::paid_spin: break;
    }
    return "spin";
}

std::optional<GameKind> game_kind_from_id(std::string_view text) {
    if (text == "spin") return GameKind::paid_spin;
    if (text == "bonus") return GameKind::bonus;
    if (text == "bought") return GameKind::bought_bonus;
    return std::nullopt;
}

std::int64_t cell_mask(const std::vector<Cell>& cells) {
    std::int64_t mask = 0;
    for (const Cell& c : cells)
        if (c.row >= 0 && c.row < ROWS && c.col >= 0 && c.col < COLS) mask |= std::int64_t{1} << (c.row * COLS + c.col);
    return mask;
}

std::vector<Cell> cells_of_mask(std::int64_t mask) {
    std::vector<Cell> cells;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (mask & (std::int64_t{1} << (r * COLS + c))) cells.push_back({r, c});
    return cells;
}

// "BLACK_PADDLE 3 4 1 152 7;COIN 2 1 1 6 32": per group its symbol, length, ways, multiplier,
// pay and the mask of its cells.
std::string win_lines_text(const std::vector<HistoryWinLine>& lines) {
    std::string s;
    for (const HistoryWinLine& l : lines) {
        if (!s.empty()) s += ';';
        s += symbol_id(l.symbol);
        for (std::int64_t v : {std::int64_t{l.length}, std::int64_t{l.ways}, l.mult, l.pay, cell_mask(l.cells)}) {
            s += ' ';
            s += integer_text(v);
        }
    }
    return s;
}

// The groups of a stored text; a group that does not read whole is left out.
std::vector<HistoryWinLine> parse_win_lines(std::string_view text) {
    std::vector<HistoryWinLine> out;
    while (!text.empty()) {
        const auto end = text.find(';');
        const auto w = words(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (w.size() != 6) continue;
        const auto sym = symbol_from_id(w[0]);
        std::int64_t v[5] = {};
        bool ok = sym.has_value();
        for (std::size_t i = 0; ok && i < 5; ++i) {
            const auto r = std::from_chars(w[i + 1].data(), w[i + 1].data() + w[i + 1].size(), v[i]);
            ok = r.ec == std::errc{} && r.ptr == w[i + 1].data() + w[i + 1].size();
        }
        if (!ok || v[0] < 1 || v[0] > COLS || v[1] < 1 || v[1] > 1024) continue;
        out.push_back({*sym, static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], v[3], cells_of_mask(v[4])});
    }
    return out;
}


bool HistoryScreen::is_winning(int row, int col) const {
    for (const Cell& c : win_cells)
        if (c.row == row && c.col == col) return true;
    return false;
}

std::int64_t SessionTotals::net() const { return saturating_sub(money_out, money_in); }

struct GameHistory::Statements {
    Stmt begin, commit, rollback, insert_game, insert_screen, prune_screens, prune_games, select_games, select_screens;
};

namespace {

// How one attempt at opening ended.
struct OpenResult {
    int code = SQLITE_OK;  // SQLITE_OK: ready
    bool damaged = false;  // not a database, fails the check, or a layout we do not know
    bool newer = false;    // written by a newer version of the game
};

// Brings an open connection to WAL mode and the current layout.
OpenResult prepare_database(sqlite3* db) {
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    std::string text;
    // The first read of the file: a file that is not a database fails here.
    int rc = query_text(db, "PRAGMA journal_mode = WAL", text);
    if (rc != SQLITE_OK) return {rc, is_damage(rc)};
    rc = query_text(db, "PRAGMA quick_check(1)", text);
    if (rc != SQLITE_OK) return {rc, is_damage(rc)};
    if (text != "ok") return {SQLITE_CORRUPT, true};
    // With WAL a commit waits for no disk flush; the log reaches the disk at each checkpoint.
    // A power cut may lose the last games of the history, never the database.
    rc = exec(db, "PRAGMA synchronous = NORMAL");
    if (rc != SQLITE_OK) return {rc, is_damage(rc)};

    rc = query_text(db, "PRAGMA user_version", text);
    if (rc != SQLITE_OK) return {rc, is_damage(rc)};
    int version = 0;
    std::from_chars(text.data(), text.data() + text.size(), version);
    if (version > HISTORY_SCHEMA_VERSION) return {SQLITE_ERROR, false, true};
    if (version < 0) return {SQLITE_CORRUPT, true};
    if (version == 0) {
        // A database with tables but no version is somebody else's file.
        rc = query_text(db, "SELECT count(*) FROM sqlite_schema", text);
        if (rc != SQLITE_OK) return {rc, is_damage(rc)};
        if (text != "0") return {SQLITE_CORRUPT, true};
    }
    for (int v = version; v < HISTORY_SCHEMA_VERSION; ++v) {
        rc = exec(db, "BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = exec(db, MIGRATIONS[static_cast<std::size_t>(v)]);
        if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
        if (rc != SQLITE_OK) {
            exec(db, "ROLLBACK");
            return {rc, is_damage(rc)};
        }
    }
    return {};
}

// The first free name of "<name>.damaged", "<name>.damaged-2", ... in the same folder.
fs::path damaged_name(const fs::path& path) {
    std::error_code ec;
    for (int n = 1;; ++n) {
        std::string name = path.filename().string() + ".damaged";
        if (n > 1) {
            name += '-';
            name += integer_text(n);
        }
        fs::path candidate = path.parent_path() / name;
        if (!fs::exists(candidate, ec) && !ec) return candidate;
        if (n > 999) return {};
    }
}

}  // namespace

GameHistory::GameHistory(fs::path path, std::int64_t session_start_ms) : path_(std::move(path)) {
    session_.started_ms = session_start_ms;
}

GameHistory::~GameHistory() { close_db(); }

void GameHistory::close_db() {
    stmts_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void GameHistory::turn_off(std::string reason, int code) {
    const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    close_db();
    notice_ = std::move(reason);
    // Off for writing only: a damaged file is not read again until the next run moves it aside.
    readable_ = !is_damage(code);
    log::warning("store", "game history: " + notice_ + " (" + cause + ")");
}

std::unique_ptr<GameHistory> GameHistory::open(const fs::path& path, std::int64_t session_start_ms) {
    std::unique_ptr<GameHistory> h(new GameHistory(path, session_start_ms));
    const std::string file = path.string();
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        OpenResult r;
        if (rc != SQLITE_OK) {
            r.code = db ? code_of(db) : (rc & 0xFF);
        } else {
            r = prepare_database(db);
        }
        if (r.code == SQLITE_OK) {
            h->db_ = db;
            auto st = std::make_unique<Statements>();
            const std::pair<Stmt*, const char*> all[] = {
                {&st->begin, "BEGIN IMMEDIATE"},
                {&st->commit, "COMMIT"},
                {&st->rollback, "ROLLBACK"},
                {&st->insert_game, SQL_INSERT_GAME},
                {&st->insert_screen, SQL_INSERT_SCREEN},
                {&st->prune_screens, SQL_PRUNE_SCREENS},
                {&st->prune_games, SQL_PRUNE_GAMES},
                {&st->select_games, SQL_SELECT_GAMES},
                {&st->select_screens, SQL_SELECT_SCREENS},
            };
            for (const auto& [stmt, sql] : all) {
                rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt->s, nullptr);
                if (rc != SQLITE_OK) break;
            }
            if (rc == SQLITE_OK) {
                h->stmts_ = std::move(st);
                // A write probe: a lock held by another program or a file that takes no writes is
                // found now, not at the end of the first game.
                int probe = sqlite3_db_readonly(db, "main") == 1 ? SQLITE_READONLY : exec(db, "BEGIN IMMEDIATE");
                if (probe == SQLITE_OK) probe = exec(db, "ROLLBACK");
                if (probe != SQLITE_OK) h->turn_off(off_reason(probe, path), probe);
                return h;
            }
            // The version says ours but the tables are not: a layout we do not know.
            r.code = code_of(db);
            r.damaged = r.code == SQLITE_ERROR || is_damage(r.code);
            st.reset();
            h->db_ = nullptr;
        }
        sqlite3_close_v2(db);

        if (r.newer) {
            h->notice_ = "HISTORY OFF: MADE BY A NEWER VERSION OF THE GAME";
            log::warning("store", "game history: " + h->notice_);
            return h;
        }
        if (!r.damaged || attempt > 0) {
            h->notice_ = r.damaged ? off_reason(SQLITE_CORRUPT, path) : off_reason(r.code, path);
            // Not opened at all: a lock or a read-only file can still be read for the list.
            h->readable_ = !r.damaged;
            log::warning("store", "game history: " + h->notice_ + " (" + sqlite3_errstr(r.code) + ")");
            return h;
        }
        // Keep the damaged file for whoever wants to look at it, and start a new one.
        const fs::path aside = damaged_name(path);
        std::error_code ec;
        if (aside.empty()) ec = std::make_error_code(std::errc::file_exists);
        if (!ec) fs::rename(path, aside, ec);
        if (ec) {
            h->notice_ = "HISTORY OFF: DAMAGED DATABASE CANNOT BE MOVED ASIDE";
            log::warning("store", "game history: " + h->notice_ + " (" + ec.message() + ")");
            return h;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path from = path;
            from += suffix;
            fs::path to = aside;
            to += suffix;
            std::error_code ignored;
            if (fs::exists(from, ignored)) fs::rename(from, to, ignored);
        }
        h->moved_to_ = aside;
        h->notice_ = "HISTORY RESTARTED: DAMAGED FILE KEPT AS " + aside.filename().string();
        log::warning("store", "game history: " + h->notice_);
    }
    return h;
}

bool GameHistory::record(const GameRecord& game) {
    session_.games = saturating_add(session_.games, 1);
    if (!game.resumed) session_.money_in = saturating_add(session_.money_in, game.money_in());
    session_.money_out = saturating_add(session_.money_out, game.win);
    if (!db_) return false;

    Statements& st = *stmts_;
    auto step_done = [](Stmt& s) {
        const int rc = sqlite3_step(s.s);
        sqlite3_reset(s.s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    };
    auto fail = [&] {
        const int code = code_of(db_);
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_step(st.rollback.s);
            sqlite3_reset(st.rollback.s);
        }
        turn_off(off_reason(code, path_), code);
        return false;
    };

    if (!step_done(st.begin)) return fail();

    sqlite3_stmt* g = st.insert_game.s;
    sqlite3_clear_bindings(g);
    sqlite3_bind_int64(g, 1, session_.started_ms);
    sqlite3_bind_int64(g, 2, game.ended_ms);
    bind_text(g, 3, game.mode);
    sqlite3_bind_int(g, 4, game.rtp_pct);
    bind_text(g, 5, game_kind_id(game.kind));
    sqlite3_bind_int64(g, 6, game.bet);
    sqlite3_bind_int64(g, 7, game.price);
    sqlite3_bind_int64(g, 8, game.win);
    sqlite3_bind_int64(g, 9, game.balance_after);
    if (!step_done(st.insert_game)) return fail();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);

    auto insert_screen = [&](int seq, const HistoryScreen& s) {
        sqlite3_stmt* q = st.insert_screen.s;
        sqlite3_bind_int64(q, 1, id);
        sqlite3_bind_int(q, 2, seq);
        bind_text(q, 3, symbols_text(s.grid));
        bind_text(q, 4, mults_text(s.mults));
        sqlite3_bind_int64(q, 5, cell_mask(s.win_cells));
        sqlite3_bind_int64(q, 6, s.win);
        bind_text(q, 7, win_lines_text(s.lines));
        sqlite3_bind_int(q, 8, s.awarded_games);
        sqlite3_bind_int64(q, 9, s.scatter_pay);
        return step_done(st.insert_screen);
    };
    if (!insert_screen(0, game.grid)) return fail();
    for (std::size_t i = 0; i < game.free_games.size(); ++i)
        if (!insert_screen(static_cast<int>(i + 1), game.free_games[i])) return fail();

    for (Stmt* prune : {&st.prune_screens, &st.prune_games}) {
        sqlite3_bind_int(prune->s, 1, HISTORY_GAMES);
        if (!step_done(*prune)) return fail();
    }
    if (!step_done(st.commit)) return fail();
    return true;
}

namespace {

// The last games and their screens, read in one transaction on db with the two select
// statements. SQLITE_OK, or the code that failed (the transaction is then rolled back).
int read_games(sqlite3* db, sqlite3_stmt* g, sqlite3_stmt* s, std::vector<GameRecord>& out) {
    out.clear();
    // One read transaction, so the games and their screens are the same snapshot.
    if (exec(db, "BEGIN") != SQLITE_OK) return code_of(db);
    std::vector<GameRecord> games;
    std::map<std::int64_t, std::size_t> index;  // game id -> place in games
    std::vector<bool> usable;
    int rc = SQLITE_OK;

    sqlite3_bind_int(g, 1, HISTORY_GAMES);
    while ((rc = sqlite3_step(g)) == SQLITE_ROW) {
        GameRecord r;
        r.id = sqlite3_column_int64(g, 0);
        r.session = sqlite3_column_int64(g, 1);
        r.ended_ms = sqlite3_column_int64(g, 2);
        r.mode = column_text(g, 3);
        r.rtp_pct = sqlite3_column_int(g, 4);
        const auto kind = game_kind_from_id(column_text(g, 5));
        r.kind = kind.value_or(GameKind::paid_spin);
        r.bet = sqlite3_column_int64(g, 6);
        r.price = sqlite3_column_int64(g, 7);
        r.win = sqlite3_column_int64(g, 8);
        r.balance_after = sqlite3_column_int64(g, 9);
        index[r.id] = games.size();
        usable.push_back(kind.has_value());
        games.push_back(std::move(r));
    }
    sqlite3_reset(g);
    std::vector<bool> has_grid(games.size(), false);

    if (rc == SQLITE_DONE && !games.empty()) {
        sqlite3_bind_int64(s, 1, games.back().id);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto it = index.find(sqlite3_column_int64(s, 0));
            if (it == index.end()) continue;
            const std::size_t i = it->second;
            const int seq = sqlite3_column_int(s, 1);
            HistoryScreen screen;
            const bool ok = parse_symbols(column_text(s, 2), screen.grid) && parse_mults(column_text(s, 3), screen.mults);
            screen.win_cells = cells_of_mask(sqlite3_column_int64(s, 4));
            screen.win = sqlite3_column_int64(s, 5);
            screen.lines = parse_win_lines(column_text(s, 6));
            screen.awarded_games = sqlite3_column_int(s, 7);
            screen.scatter_pay = sqlite3_column_int64(s, 8);
            GameRecord& r = games[i];
            if (!ok) {
                usable[i] = false;
            } else if (seq == 0) {
                r.grid = std::move(screen);
                has_grid[i] = true;
            } else if (seq == static_cast<int>(r.free_games.size()) + 1) {
                r.free_games.push_back(std::move(screen));
            } else {
                usable[i] = false;  // a gap in the free games
            }
        }
        sqlite3_reset(s);
    }
    if (rc != SQLITE_DONE) {
        const int code = code_of(db);
        exec(db, "ROLLBACK");
        return code;
    }
    exec(db, "COMMIT");

    // A game whose rows do not read back whole is left out rather than shown wrong.
    out.reserve(games.size());
    for (std::size_t i = 0; i < games.size(); ++i)
        if (usable[i] && has_grid[i]) out.push_back(std::move(games[i]));
    return SQLITE_OK;
}

}  // namespace

std::vector<GameRecord> GameHistory::recent_games() {
    std::vector<GameRecord> games;
    if (db_) {
        const int rc = read_games(db_, stmts_->select_games.s, stmts_->select_screens.s, games);
        if (rc != SQLITE_OK) {
            turn_off(off_reason(rc, path_), rc);
            return {};
        }
        return games;
    }
    if (!readable_) return games;
    // Off for writing only (locked, read-only, disk full): what can be read is still listed, on
    // a connection of its own that never writes.
    sqlite3* ro = nullptr;
    const int opened = sqlite3_open_v2(path_.string().c_str(), &ro, SQLITE_OPEN_READONLY, nullptr);
    std::string version;
    Stmt g, s;
    const bool ready = opened == SQLITE_OK && (sqlite3_busy_timeout(ro, BUSY_TIMEOUT_MS), true) &&
                       query_text(ro, "PRAGMA user_version", version) == SQLITE_OK &&
                       version == std::to_string(HISTORY_SCHEMA_VERSION) &&
                       sqlite3_prepare_v2(ro, SQL_SELECT_GAMES, -1, &g.s, nullptr) == SQLITE_OK &&
                       sqlite3_prepare_v2(ro, SQL_SELECT_SCREENS, -1, &s.s, nullptr) == SQLITE_OK;
    const int rc = ready ? read_games(ro, g.s, s.s, games) : (ro ? code_of(ro) : opened);
    if (rc != SQLITE_OK) {
        log::debug("store", std::string("game history: nothing could be read while off (") +
                                (ro ? sqlite3_errmsg(ro) : sqlite3_errstr(rc)) + ")");
        games.clear();
    }
    sqlite3_finalize(g.s);
    g.s = nullptr;
    sqlite3_finalize(s.s);
    s.s = nullptr;
    sqlite3_close_v2(ro);
    return games;
}

}  // namespace slot
