// Credit arithmetic that cannot overflow: a balance, a bonus bank or an audit counter at the end
// of the 64-bit range stays there instead of wrapping to the other end.
#pragma once

#include <cstdint>
#include <limits>

namespace slot {

constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(a, b, &diff))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return diff;
}

// Every integer of at most this size is a double exactly; beyond it a double skips integers.
inline constexpr std::int64_t EXACT_DOUBLE_LIMIT = std::int64_t{1} << 53;

}  // namespace slot
