// Reel pools per volatility mode and the draw of one grid with its wild multipliers.
#pragma once

#include <array>
#include <vector>

#include "engine/random.h"
#include "engine/combo.h"
#include "engine/types.h"

namespace slot {

using ReelPool = std::vector<Symbol>;
using ReelPools = std::array<ReelPool, COLS>;

// Scale of the four high symbols' pool weights by mode (not the pay factor VOL_MODE_SCALES).
inline constexpr std::array<double, 3> POOL_SCALES{1.0, 0.82, 0.68};

// The five pools of a mode (0 CLASSIC, 1 VOLATILE, 2 EXTREME), column 0 first. Depends on the
// mode alone. Throws std::out_of_range for another index.
ReelPools get_calibrated_reel_pools(int vol_mode_idx);

// Chance of each multiplier of a multiplier wild, for the mode and target RTP: {10x, 5x, 3x, 2x}.
std::array<double, 4> multiplier_odds(Combo combo);
// The multiplier for one uniform u in [0, 1) (strict comparisons, as the odds are cumulated).
int multiplier_for(double u, Combo combo);

// Draw one grid: per column four distinct pool entries (top row first), the scatter, paddle and
// regular clean-up passes, then in free games one multiplier wild per reel 2 to 4. Mode and RTP
// matter only for free games. Every pool needs at least 4 entries (std::invalid_argument).
Outcome generate_grid_outcome(const ReelPools& pools, bool is_bonus, Combo combo,
                              Rng& rng = thread_rng());

// The clean-up passes of one drawn column (picks top row first), using rng for the replacement
// choices in pass order. Exposed for tests.
void clean_column(std::array<Symbol, ROWS>& picks, int col, Rng& rng);

}  // namespace slot
