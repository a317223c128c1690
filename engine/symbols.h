// Constant tables of the machine: symbol ids and titles, line and scatter pays, modes, calibration.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/types.h"

namespace slot {

// Two constants name a symbol differently from the id they hold.
inline constexpr Symbol SCATTER = Symbol::GOLD_BALL;
inline constexpr Symbol UMPIRE_COIN = Symbol::COIN;

// The paying symbols in pay-table order: win groups, highlights and pay table rows follow it.
inline constexpr std::array<Symbol, REGULAR_COUNT> REGULAR_SYMBOLS{
    Symbol::BLACK_PADDLE, Symbol::RED_PADDLE, Symbol::TABLE,      Symbol::NET,
    Symbol::SCOREBOARD,   Symbol::BALL_3STAR, Symbol::BALL_2STAR, Symbol::BALL_1STAR,
    Symbol::BARRIER,      Symbol::COIN,       Symbol::RED_CARD,
};

inline constexpr int index_of(Symbol s) { return static_cast<int>(s); }
inline constexpr bool is_regular(Symbol s) { return index_of(s) < REGULAR_COUNT; }

// Text id of a symbol: the key of images, stats sections and status texts.
std::string_view symbol_id(Symbol s);
std::optional<Symbol> symbol_from_id(std::string_view id);
// Display title of an id; an id without a title shows as itself.
std::string_view symbol_title(std::string_view id);
std::string_view symbol_title(Symbol s);

// Credits for one way at the reference bet of 50, by run length 0..5 (0 = no pay).
inline constexpr std::array<std::array<int, 6>, REGULAR_COUNT> BASE_PAYTABLE{{
    {0, 0, 50, 200, 250, 300},  // BLACK_PADDLE
    {0, 0, 20, 80, 200, 250},   // RED_PADDLE
    {0, 0, 10, 40, 100, 150},   // TABLE
    {0, 0, 10, 40, 100, 150},   // NET
    {0, 0, 0, 10, 60, 140},     // SCOREBOARD
    {0, 0, 0, 10, 60, 140},     // BALL_3STAR
    {0, 0, 0, 5, 40, 120},      // BALL_2STAR
    {0, 0, 0, 5, 40, 120},      // BALL_1STAR
    {0, 0, 0, 5, 20, 100},      // BARRIER
    {0, 0, 2, 5, 20, 100},      // COIN
    {0, 0, 0, 5, 20, 100},      // RED_CARD
}};

// Line pay of a symbol for a run length; 0 for the wild, the scatter and lengths without an entry.
constexpr int line_pay(Symbol s, int run_length) {
    if (!is_regular(s) || run_length < 0 || run_length > 5) return 0;
    return BASE_PAYTABLE[static_cast<std::size_t>(index_of(s))][static_cast<std::size_t>(run_length)];
}
constexpr bool has_line_pay(Symbol s, int run_length) { return line_pay(s, run_length) > 0; }
// Shortest paying run: 2 for the symbols with a two-reel pay, else 3.
constexpr int min_run_length(Symbol s) { return has_line_pay(s, 2) ? 2 : 3; }

// Scatter tables keyed by the scatter count 0..5 (0 = no entry); callers cap the count at 5.
inline constexpr std::array<int, 6> BASE_SCATTER_PAYS_BASE{0, 0, 0, 80, 400, 800};
inline constexpr std::array<int, 6> BASE_SCATTER_PAYS_BONUS{0, 0, 40, 80, 400, 800};
inline constexpr std::array<int, 6> BONUS_GAMES_AWARD{0, 0, 0, 8, 15, 20};
// Free games for exactly two scatters during free games (not part of BONUS_GAMES_AWARD).
inline constexpr int RETRIGGER_TWO_SCATTER_AWARD = 5;

constexpr int scatter_pay_base(int count) {
    return count < 0 ? 0 : BASE_SCATTER_PAYS_BASE[static_cast<std::size_t>(count > 5 ? 5 : count)];
}
constexpr int scatter_pay_bonus(int count) {
    return count < 0 ? 0 : BASE_SCATTER_PAYS_BONUS[static_cast<std::size_t>(count > 5 ? 5 : count)];
}
constexpr int bonus_games_award(int count) {
    return count < 0 ? 0 : BONUS_GAMES_AWARD[static_cast<std::size_t>(count > 5 ? 5 : count)];
}

inline constexpr std::array<std::string_view, 3> VOLATILITY_MODES{"CLASSIC", "VOLATILE", "EXTREME"};
inline constexpr int MODE_COUNT = 3;
inline constexpr std::array<int, 12> RTP_OPTIONS{88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99};

inline constexpr double CALIBRATION_SCALAR = 0.765;
// Pay factor per mode; the reel pools use a scale table of their own.
inline constexpr std::array<double, 3> VOL_MODE_SCALES{1.0, 0.905, 0.835};

// Most BLACK_PADDLE and, separately, most RED_PADDLE cells one reel may show, by column.
inline constexpr std::array<int, COLS> PADDLE_STACK_LIMITS{2, 3, 3, 3, 4};

// True for a mode index 0..2.
constexpr bool valid_mode(int vol_idx) { return vol_idx >= 0 && vol_idx < MODE_COUNT; }
// Throws std::out_of_range for a mode index outside 0..2 (a programming error, never user input).
void check_mode(int vol_idx);

}  // namespace slot
