// Reel pools per volatility mode and the draw of one grid with its wild multipliers. The numbers
// (pools, clean-up passes, multiplier odds) come from a game definition; the functions without one
// play the shipped definition.
#pragma once

#include <array>
#include <vector>

#include "engine/combo.h"
#include "engine/game_definition.h"
#include "engine/random.h"
#include "engine/types.h"

namespace slot {

// The five pools of a mode (0 CLASSIC, 1 VOLATILE, 2 EXTREME), column 0 first. Depends on the
// mode alone. Throws std::out_of_range for another index.
ReelPools get_calibrated_reel_pools(const GameDefinition& game, int vol_mode_idx);
ReelPools get_calibrated_reel_pools(int vol_mode_idx);

// Chance of each multiplier of a multiplier wild for the mode and target RTP, in the order the
// draw compares them (the definition's order; the last takes the rest).
MultiplierOdds multiplier_odds(const GameDefinition& game, Combo combo);
// The shipped definition's as {10x, 5x, 3x, 2x}.
std::array<double, 4> multiplier_odds(Combo combo);
// The multiplier for one uniform u in [0, 1): the first whose chances added up so far exceed u
// (strict comparisons, the chances added in order).
int multiplier_for(const GameDefinition& game, double u, Combo combo);
int multiplier_for(double u, Combo combo);

// Draw one grid: per column four distinct pool entries (top row first), the clean-up passes, then
// in free games one multiplier wild per reel 2 to 4. Mode and RTP matter only for free games.
// Every pool needs at least 4 entries (std::invalid_argument).
Outcome generate_grid_outcome(const GameDefinition& game, const ReelPools& pools, bool is_bonus, Combo combo, Rng& rng);
Outcome generate_grid_outcome(const ReelPools& pools, bool is_bonus, Combo combo, Rng& rng = thread_rng());

// The clean-up passes of one drawn column (picks top row first), using rng for the replacement
// choices in pass order. Exposed for tests.
void clean_column(const GameDefinition& game, std::array<Symbol, ROWS>& picks, int col, Rng& rng);
void clean_column(std::array<Symbol, ROWS>& picks, int col, Rng& rng);

namespace detail {
// Nibble-wise constants for a column's symbol counts (engine/symbol_counts.h): adding
// cleanup_trigger(game)[col] to the counts sets bit 3 of a symbol's nibble exactly where a pass
// of that symbol has more picks than it keeps, so a column needs the passes only when
// (counts + trigger) & CLEANUP_NEEDED is not 0.
inline constexpr std::uint64_t CLEANUP_NEEDED = 0x8888888888888ull;
std::array<std::uint64_t, COLS> cleanup_trigger(const GameDefinition& game);
// The passes on one column's picks (only called when they are needed).
void run_cleanup(const GameDefinition& game, std::array<Symbol, ROWS>& picks, int col, Rng& rng);
}  // namespace detail

}  // namespace slot
