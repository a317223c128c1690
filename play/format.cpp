/*
 * Thin wrappers over the engine's number texts; fixed2 shows a non-finite value as 0.00.
 */
#include "play/format.h"

#include <cmath>

#include "engine/number_text.h"
#include "engine/pricing.h"

namespace slot {

std::string with_commas(std::int64_t value) { return grouped_text(value); }

std::string fixed2(double value) {
    if (!std::isfinite(value)) value = 0.0;
    return fixed_text(value, 2);
}

std::string rounded_text(double value) { return integer_text(round_half_even(value)); }

}  // namespace slot
