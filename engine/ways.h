// The 1024-ways evaluation of a grid into win groups, scatter pay and awarded free games.
#pragma once

#include "engine/combo.h"
#include "engine/game_definition.h"
#include "engine/types.h"

namespace slot {

// Full evaluation with win groups and cells (allocates). Pays scale with bet_amount / 50 and the
// effective pay factor of mode and RTP; with round_to_int each group pay and the scatter pay are
// rounded (ties to even) on their own. A wild cell whose multiplier entry is below 1 counts as 1.
// Scatters pay what the definition's table of the game kind lists for their count, and award its
// free games.
EvalResult evaluate_1024_ways_core(const GameDefinition& game, const Grid& grid, const WildMults& wild_mults,
                                   bool is_bonus, Combo combo, int bet_amount, bool round_to_int = true);
EvalResult evaluate_1024_ways_core(const Grid& grid, const WildMults& wild_mults, bool is_bonus,
                                   Combo combo, int bet_amount, bool round_to_int = true);

// What the simulation needs of a grid, computed without allocation; total_payout is bit-for-bit
// the total of evaluate_1024_ways_core with the same arguments.
struct WaysTotal {
    double total_payout = 0.0;
    int awarded_spins = 0;
    int scatter_count = 0;
    friend bool operator==(const WaysTotal&, const WaysTotal&) = default;
};

WaysTotal evaluate_1024_ways_total(const GameDefinition& game, const Grid& grid, const WildMults& wild_mults,
                                   bool is_bonus, Combo combo, int bet_amount, bool round_to_int = true);
WaysTotal evaluate_1024_ways_total(const Grid& grid, const WildMults& wild_mults, bool is_bonus,
                                   Combo combo, int bet_amount, bool round_to_int = true);

}  // namespace slot
