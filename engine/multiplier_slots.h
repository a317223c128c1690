// Multiplier odds in the fixed slots {10x, 5x, 3x, 2x} that the shipped modes use: what
// multiplier_odds(Combo) and exact_multiplier_odds(Combo) give (another multiplier has no slot).
#pragma once

#include <array>

#include "engine/game_definition.h"

namespace slot::detail {

inline std::array<double, 4> multiplier_slots(const MultiplierOdds& odds) {
    std::array<double, 4> out{};
    for (const MultiplierChance& m : odds) {
        switch (m.times) {
            case 10: out[0] = m.chance; break;
            case 5: out[1] = m.chance; break;
            case 3: out[2] = m.chance; break;
            case 2: out[3] = m.chance; break;
            default: break;
        }
    }
    return out;
}

}  // namespace slot::detail
