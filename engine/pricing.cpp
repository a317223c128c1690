/*
 * Turns a combo's mode and RTP into the figures shown to the player. Each overload without a
 * definition forwards to shipped_game(). scaled_pay and max_jackpot use effective_factor;
 * bonus_price scales the mode's price in bets by RTP alone.
 */
#include "engine/pricing.h"

#include <cmath>
#include <limits>

#include "engine/symbols.h"

namespace slot {

double effective_factor(const GameDefinition& game, Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    // Example: RTP 97 gives 97 / 95 ≈ 1.021 before calibration and the pay scale; the mode index
    // is not range-checked here.
    return rtp_pct / 95.0 * game.calibration * game.pay_scales[static_cast<std::size_t>(vol_idx)];
}

double effective_factor(Combo combo) { return effective_factor(shipped_game(), combo); }

std::int64_t bonus_price(int bet, Combo combo) { return bonus_price(shipped_game(), bet, combo); }

std::int64_t bonus_price(const GameDefinition& game, int bet, Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    if (bet <= 0) return 0;  // no bet, nothing to price (and no division by zero)
    const double scale_rtp = rtp_pct / 95.0;
    const double raw = bet * game.bonus_price_bets[static_cast<std::size_t>(vol_idx)] * scale_rtp;
    // The price is rounded up to whole bets. Example: bet 50, 100 bets, RTP 96: raw = 5052.6, raw
    // / bet = 101.05, ceil gives 102, so the price is 5100.
    const double multiple = std::max(1.0, std::ceil(raw / bet));
    return static_cast<std::int64_t>(multiple) * bet;
}

std::int64_t scaled_pay(const GameDefinition& game, double table_value, int bet, Combo combo) {
    // Table values are for bet 50, so bet 100 doubles them.
    const double scale = bet / 50.0;
    return round_half_even(table_value * scale * effective_factor(game, combo));
}

std::int64_t scaled_pay(double table_value, int bet, Combo combo) { return scaled_pay(shipped_game(), table_value, bet, combo); }

std::int64_t max_jackpot(int bet, Combo combo) {
    const int vol_idx = combo.mode();
    const double f = effective_factor(combo);
    const double scale = bet / 50.0;
    // No overload takes a definition, so this always uses the shipped definition's factor.
    return round_half_even(300 * scale * 16 * JACKPOT_MAX_MULTS[static_cast<std::size_t>(vol_idx)] * f);
}

std::string_view wild_desc(int vol_idx) {
    // Throws before an out-of-range index reaches the array.
    check_mode(vol_idx);
    return WILD_DESCS[static_cast<std::size_t>(vol_idx)];
}

}  // namespace slot
