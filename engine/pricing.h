// Figures quoted to the player: bonus price, scaled pays, maximum jackpot, wild multiplier text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/combo.h"
#include "engine/game_definition.h"
#include "engine/rounding.h"

namespace slot {

// rtp / 95 * calibration * the mode's pay scale, in this order (the shipped definition's
// CALIBRATION_SCALAR and VOL_MODE_SCALES without a definition).
double effective_factor(const GameDefinition& game, Combo combo);
double effective_factor(Combo combo);

inline constexpr std::array<int, 3> JACKPOT_MAX_MULTS{27, 125, 1000};
inline constexpr std::array<std::string_view, 3> WILD_DESCS{"2x or 3x", "2x, 3x, or 5x",
                                                           "2x, 3x, 5x, or 10x"};

// Price of the bought bonus: a whole number of bets, at least one; 0 for a bet of 0 or less.
std::int64_t bonus_price(const GameDefinition& game, int bet, Combo combo);
std::int64_t bonus_price(int bet, Combo combo);
// A table value (line or scatter pay at bet 50) scaled to the bet, mode and RTP, rounded.
std::int64_t scaled_pay(const GameDefinition& game, double table_value, int bet, Combo combo);
std::int64_t scaled_pay(double table_value, int bet, Combo combo);
// Maximum theoretical single-spin jackpot (quoted only, caps nothing).
std::int64_t max_jackpot(int bet, Combo combo);
// "2x or 3x", "2x, 3x, or 5x", "2x, 3x, 5x, or 10x".
std::string_view wild_desc(int vol_idx);

// wild_desc throws std::out_of_range for a mode index outside 0..2.

}  // namespace slot
