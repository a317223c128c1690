// Number texts of slot-sim's extra reports, made with std::to_chars (no locale), on top of the game's own.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/number_text.h"

namespace slot {

// fixed_text of the engine followed by a unit: "2.8071%".
inline std::string fixed_text(double value, int decimals, std::string_view suffix) {
    std::string s = fixed_text(value, decimals);
    s.append(suffix);
    return s;
}

// `significant` digits in scientific notation, without the locale: "1.23e-05".
inline std::string scientific_text(double value, int significant) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    return std::string(buf, r.ptr);
}

// fixed_text with a comma between groups of three digits of the whole part: "12,345.68".
inline std::string grouped_fixed_text(double value, int decimals) {
    std::string s = fixed_text(value, decimals);
    if (!std::isfinite(value)) return s;
    const std::size_t start = s.front() == '-' ? 1 : 0;
    std::size_t end = s.find('.');
    if (end == std::string::npos) end = s.size();
    for (std::size_t i = end; i > start + 3; i -= 3) s.insert(i - 3, 1, ',');
    return s;
}

}  // namespace slot
