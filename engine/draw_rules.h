// Rules of a drawn spin that the draw, the ways evaluation, the exact figures and the play all
// follow; written here once so they cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

#include "engine/symbols.h"
#include "engine/types.h"

namespace slot {

// Scatters that award free games: the fewest whose count awards any (three in the base game,
// two in free games for the shipped definition).
inline int scatters_for_award(bool in_free_games) { return shipped_game().scatters_for_award(in_free_games); }

// Free games awarded for a spin's scatter count, by the shipped definition's scatter tables
// (GameDefinition::free_games_award for another): in free games the retrigger rule.
inline int free_games_award(int scatters, bool in_free_games) {
    return shipped_game().free_games_award(scatters, in_free_games);
}

// The bought bonus's scatters, forced onto its drawn grid: one on each of the first three reels
// (row 1 of reel 1, row 2 of reel 2, row 1 of reel 3, rows counted from 0), in reel order.
inline constexpr std::array<Cell, 3> BOUGHT_BONUS_SCATTERS{{{1, 0}, {2, 1}, {1, 2}}};

// The clean-up passes of a drawn column (four picks, top row first) are data: the game
// definition's `cleanup` (CleanupPass), run in order by engine/reels.

// Multiplier 1 in every cell: the multipliers of a base-game grid.
inline constexpr WildMults ALL_ONES_MULTS = [] {
    WildMults m{};
    for (auto& row : m) row.fill(1);
    return m;
}();

}  // namespace slot
