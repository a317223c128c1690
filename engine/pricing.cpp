#include "engine/pricing.h"

#include <cmath>
#include <limits>

#include "engine/symbols.h"

namespace slot {

std::int64_t round_half_even(double x) {
    if (std::isnan(x)) return 0;
    // 2^63 is exact in double; anything at or beyond it cannot be held.
    constexpr double LIMIT = 9223372036854775808.0;
    if (x >= LIMIT) return std::numeric_limits<std::int64_t>::max();
    if (x < -LIMIT) return std::numeric_limits<std::int64_t>::min();
    const double fl = std::floor(x);
    const double frac = x - fl;  // exact: x and its floor are less than 1 apart
    auto r = static_cast<std::int64_t>(fl);
    if (frac > 0.5 || (frac == 0.5 && (r & 1) != 0)) ++r;
    return r;
}

double effective_factor(Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    return rtp_pct / 95.0 * CALIBRATION_SCALAR * VOL_MODE_SCALES[static_cast<std::size_t>(vol_idx)];
}

std::int64_t bonus_price(int bet, Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    if (bet <= 0) return 0;  // no bet, nothing to price (and no division by zero)
    const double scale_rtp = rtp_pct / 95.0;
    const double raw = bet * BONUS_PRICE_FACTORS[static_cast<std::size_t>(vol_idx)] * scale_rtp;
    const double multiple = std::max(1.0, std::ceil(raw / bet));
    return static_cast<std::int64_t>(multiple) * bet;
}

std::int64_t scaled_pay(double table_value, int bet, Combo combo) {
    const double scale = bet / 50.0;
    return round_half_even(table_value * scale * effective_factor(combo));
}

std::int64_t max_jackpot(int bet, Combo combo) {
    const int vol_idx = combo.mode();
    const double f = effective_factor(combo);
    const double scale = bet / 50.0;
    return round_half_even(300 * scale * 16 * JACKPOT_MAX_MULTS[static_cast<std::size_t>(vol_idx)] * f);
}

std::string_view wild_desc(int vol_idx) {
    check_mode(vol_idx);
    return WILD_DESCS[static_cast<std::size_t>(vol_idx)];
}

}  // namespace slot
