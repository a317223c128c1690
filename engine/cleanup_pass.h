// One turn of the clean-up of a drawn column, shared by the draw (engine/reels.cpp) and the run's
// SpinMachine, so that the rule is written once.
#pragma once

#include <array>
#include <cstdint>

#include "engine/game_definition.h"
#include "engine/random.h"
#include "engine/symbol_counts.h"

namespace slot::detail {

// Keeps the topmost `p.limit(col)` picks of p.symbol; each one below is replaced, from the top
// down, by a uniform choice from p.fill. A replaced pick is not looked at again in this turn.
// `counts` (the column's count word) is kept up to date.
inline void run_pass(const CleanupPass& p, int col, std::array<Symbol, ROWS>& picks, std::uint64_t& counts, Rng& rng) {
    const int limit = p.limit(col);
    if (static_cast<int>((counts >> (4 * static_cast<int>(p.symbol))) & 0xF) <= limit) return;
    int seen = 0;
    for (auto& pick : picks) {
        if (pick == p.symbol && ++seen > limit) {
            const Symbol fill = p.fill[rng.below(p.fill.size())];
            counts += count_one(fill) - count_one(pick);
            pick = fill;
        }
    }
}

}  // namespace slot::detail
