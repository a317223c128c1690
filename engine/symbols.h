// Constant tables of the machine: symbol ids and titles, line and scatter pays, modes, calibration.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/game_definition.h"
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

// The shipped definition's tables under the names the game's design gives them (the pay table
// window, the play and the tests read them). Code that can play another definition takes a
// GameDefinition instead (engine/game_definition.h).

// Credits for one way at the reference bet of 50, by run length 0..5 (0 = no pay).
inline const std::array<std::array<int, 6>, REGULAR_COUNT>& BASE_PAYTABLE = shipped_game().line_pays;

// Line pay of a symbol for a run length; 0 for the wild, the scatter and lengths without an entry.
inline int line_pay(Symbol s, int run_length) { return shipped_game().line_pay(s, run_length); }
inline bool has_line_pay(Symbol s, int run_length) { return line_pay(s, run_length) > 0; }
// Shortest paying run: 2 for the symbols with a two-reel pay, else 3.
inline int min_run_length(Symbol s) { return shipped_game().min_run_length(s); }

// Scatter tables keyed by the scatter count 0..5 (0 = no entry); callers cap the count at 5.
inline const std::array<int, 6>& BASE_SCATTER_PAYS_BASE = shipped_game().base_game.pays;
inline const std::array<int, 6>& BASE_SCATTER_PAYS_BONUS = shipped_game().free_games.pays;
inline const std::array<int, 6>& BONUS_GAMES_AWARD = shipped_game().base_game.awards;
// Free games for exactly two scatters during free games.
inline const int& RETRIGGER_TWO_SCATTER_AWARD = shipped_game().free_games.awards[2];

inline int scatter_pay_base(int count) { return shipped_game().base_game.pay(count); }
inline int scatter_pay_bonus(int count) { return shipped_game().free_games.pay(count); }
inline int bonus_games_award(int count) { return shipped_game().base_game.award(count); }

inline constexpr std::array<std::string_view, 3> VOLATILITY_MODES{"CLASSIC", "VOLATILE", "EXTREME"};
inline constexpr std::array<int, 12> RTP_OPTIONS{88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99};

inline const double& CALIBRATION_SCALAR = shipped_game().calibration;
// Pay factor per mode; the reel pools use a scale table of their own.
inline const std::array<double, 3>& VOL_MODE_SCALES = shipped_game().pay_scales;

// Most BLACK_PADDLE and, separately, most RED_PADDLE cells one reel may show, by column.
std::array<int, COLS> stack_limits(const GameDefinition& game, Symbol s);
inline const std::array<int, COLS> PADDLE_STACK_LIMITS = stack_limits(shipped_game(), Symbol::BLACK_PADDLE);

// True for a mode index 0..2.
constexpr bool valid_mode(int vol_idx) { return vol_idx >= 0 && vol_idx < MODE_COUNT; }
// Throws std::out_of_range for a mode index outside 0..2 (a programming error, never user input).
void check_mode(int vol_idx);

}  // namespace slot
