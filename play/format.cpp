#include "play/format.h"

#include <cmath>
#include <cstdio>

#include "engine/pricing.h"
#include "engine/sim_report.h"

namespace slot {

std::string with_commas(std::int64_t value) { return group_thousands(value); }

std::string fixed2(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

std::string rounded_text(double value) { return std::to_string(round_half_even(value)); }

}  // namespace slot
