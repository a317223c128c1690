// Number formats of the game's texts.
#pragma once

#include <cstdint>
#include <string>

namespace slot {

// 1234567 -> "1,234,567"; -1250 -> "-1,250".
std::string with_commas(std::int64_t value);
// Exactly two decimals: 97.2 -> "97.20".
std::string fixed2(double value);
// A shown real value as a plain integer, rounded half to even: 2.5 -> "2", 4999.5 -> "5000".
std::string rounded_text(double value);

}  // namespace slot
