// Word tricks on a reel column: its four row symbols packed as the bytes of one 32-bit word.
#pragma once

#include <cstdint>

namespace slot::detail {

// Number of bytes of w equal to the byte b. Each byte of v is zero where w matches; the sum of
// the "byte is nonzero" flags is gathered by one multiply (no popcount instruction needed).
inline int count_bytes_equal(std::uint32_t w, std::uint32_t b) {
    const std::uint32_t v = w ^ (b * 0x01010101u);
    const std::uint32_t nonzero = ((((v & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | v) & 0x80808080u) >> 7;
    return 4 - static_cast<int>((nonzero * 0x01010101u) >> 24);
}

}  // namespace slot::detail
