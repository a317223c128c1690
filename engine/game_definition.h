// The machine's numbers as data: one game definition, read from a TOML file (the shipped one,
// games/table_tennis.toml, is built into the program). The mechanisms stay code (engine/reels,
// engine/ways, the free games); every table they use comes from a GameDefinition.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace slot {

// One symbol's turn of the clean-up of a drawn reel: the topmost `limit(col)` picks of `symbol`
// stay, every lower one is replaced, from the top down, by a uniform choice from `fill`.
struct CleanupPass {
    Symbol symbol = Symbol::GOLD_BALL;
    std::array<int, COLS> limits{};  // picks kept, by column
    std::vector<Symbol> fill;
    int limit(int col) const { return limits[static_cast<std::size_t>(col)]; }
};

// Scatter pays (credits at bet 50) and free games awarded, by scatter count 0 to 5.
struct ScatterTable {
    std::array<int, COLS + 1> pays{};
    std::array<int, COLS + 1> awards{};
    // For a true scatter count: more than 5 count as 5, a negative count as none.
    int pay(int count) const { return count < 0 ? 0 : pays[static_cast<std::size_t>(count > COLS ? COLS : count)]; }
    int award(int count) const { return count < 0 ? 0 : awards[static_cast<std::size_t>(count > COLS ? COLS : count)]; }
};

// One multiplier of a free game's multiplier wild and its chance at target RTP 95 (scaled by
// RTP / 95); the last multiplier of a mode takes the rest and its chance is not read.
struct WildMultiplier {
    int times = 2;
    double chance = 0.0;
};

// A multiplier with its exact chance at one target RTP.
struct MultiplierChance {
    int times = 1;
    double chance = 0.0;
};
using MultiplierOdds = std::vector<MultiplierChance>;

struct GameDefinition {
    GameDefinition() = default;  // not an aggregate: a braced list never converts to one

    std::string name;    // [game] name
    std::string source;  // the file name it was read from, as messages name it
    std::string sha256;  // of the file's bytes, 64 lower-case hex digits

    std::array<std::string, SYMBOL_COUNT> titles;
    // Credits for one way at bet 50, by regular symbol and run length 0..5 (0 = no pay).
    std::array<std::array<int, COLS + 1>, REGULAR_COUNT> line_pays{};
    ScatterTable base_game;   // scatters of a base-game grid
    ScatterTable free_games;  // scatters of a free game: the retrigger rule
    double calibration = 0.0;
    std::array<double, MODE_COUNT> pay_scales{};  // per mode, factor of every pay
    std::array<ReelPools, MODE_COUNT> pools;      // per mode, built from the weights and extras
    std::array<double, MODE_COUNT> pool_scales{};
    std::vector<CleanupPass> cleanup;             // every symbol's turn, in order
    // Derived from cleanup when the file is read (detail::cleanup_trigger in engine/reels.h; set it
    // again after changing cleanup by hand): what tells the draw that a column needs the passes.
    std::array<std::uint64_t, COLS> cleanup_trigger{};
    std::array<std::vector<WildMultiplier>, MODE_COUNT> wild_multipliers;
    std::array<double, MODE_COUNT> bonus_price_bets{};  // the bought bonus's price at RTP 95

    // Where each field was written: "pays.BLACK_PADDLE" -> its line (0 when unknown).
    std::map<std::string, int, std::less<>> lines;

    int line_pay(Symbol s, int run_length) const;
    bool has_line_pay(Symbol s, int run_length) const { return line_pay(s, run_length) > 0; }
    // Shortest paying run: 2 for a symbol with a two-reel pay, else 3.
    int min_run_length(Symbol s) const { return has_line_pay(s, 2) ? 2 : 3; }
    // Free games awarded for a spin's true scatter count.
    int free_games_award(int scatters, bool in_free_games) const {
        return (in_free_games ? free_games : base_game).award(scatters);
    }
    // The fewest scatters whose count awards free games (COLS + 1 when none does).
    int scatters_for_award(bool in_free_games) const {
        int n = 0;
        while (n <= COLS && free_games_award(n, in_free_games) <= 0) ++n;
        return n;
    }
    // "games/x.toml:12: pays.BLACK_PADDLE" for a field (without the line when it is unknown).
    std::string where(std::string_view field) const;
};

// What is wrong with a definition file, one line each ("games/x.toml:12: pays.BLACK_PADDLE: ...").
class GameDefinitionError : public std::runtime_error {
public:
    explicit GameDefinitionError(std::vector<std::string> messages);
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

// Reads a definition from its file's bytes; `source` names it in messages. Throws
// GameDefinitionError with every fault found: a TOML syntax error, a missing table or field, an
// unknown symbol, a pay or pool that is empty or negative, numbers the mechanisms cannot play.
GameDefinition parse_game_definition(std::string_view bytes, std::string_view source);
// The same from a file; an unreadable file is one message too.
GameDefinition load_game_definition(const std::filesystem::path& path);

// What a designer needs to know before a run, one line each, empty when nothing: free games that
// could retrigger without end (a free game must award fewer than one free game on average, from
// the exact law of a free game's scatter count), and any pay or award that comes rarer than
// 1 in 100,000,000 games. Exact sums over the reels: well under a second.
std::vector<std::string> check_game_definition(const GameDefinition& game);

// The definition built into the program (games/table_tennis.toml at build time): what the game
// and slot-sim play by default. Read once, on first use.
const GameDefinition& shipped_game();
// The shipped file's bytes.
std::string_view shipped_game_bytes();

}  // namespace slot
