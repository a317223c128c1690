// Rounding of credit amounts, shared by the pays, the roll-up and the stats file.
#pragma once

#include <cstdint>

namespace slot {

// Nearest integer, ties to the even one (2.5 -> 2, 3.5 -> 4), whatever the FPU rounding mode.
// NaN gives 0; values beyond the int64 range saturate.
std::int64_t round_half_even(double x);

}  // namespace slot
