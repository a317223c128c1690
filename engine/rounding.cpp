#include "engine/rounding.h"

#include <cmath>
#include <limits>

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

}  // namespace slot
