// Numbers as the game writes them: "." for decimals, "," between thousands, whatever locale the
// process runs in. The window toolkit switches the C library to the desktop's locale at start-up,
// so nothing here goes through printf or iostreams.
#pragma once

#include <cstdint>
#include <string>

namespace slot {

// Plain decimal: -1250 -> "-1250".
std::string integer_text(std::int64_t value);

// 1250 -> "1,250"; a minus sign stays in front of the digits.
std::string grouped_text(std::int64_t value);

// Exactly `decimals` digits after the point, rounded as printf's "%.*f" rounds (to nearest, ties
// to even on the exact binary value): fixed_text(97.2, 2) -> "97.20". Infinities and NaN read
// "inf", "-inf" and "nan".
std::string fixed_text(double value, int decimals);

// The shortest text that reads back as the same double: "0.125", "1e-07"; for files that programs read.
std::string exact_text(double value);

}  // namespace slot
