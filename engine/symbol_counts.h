// Counts of the symbols of a reel column packed in one word: four bits per symbol value.
#pragma once

#include <array>
#include <cstdint>

#include "engine/types.h"

namespace slot::detail {

// Nibble i holds the count of Symbol i. A column has four cells, so no nibble ever carries.
using SymbolCounts = std::uint64_t;

// One count of a symbol value; a value that is no symbol counts nowhere.
inline constexpr auto COUNT_ONE = [] {
    std::array<SymbolCounts, 256> t{};
    for (unsigned s = 0; s < SYMBOL_COUNT; ++s) t[s] = SymbolCounts{1} << (4 * s);
    return t;
}();

inline SymbolCounts count_one(Symbol s) { return COUNT_ONE[static_cast<std::uint8_t>(s)]; }

inline constexpr int nibble_shift(Symbol s) { return 4 * static_cast<int>(s); }

}  // namespace slot::detail
