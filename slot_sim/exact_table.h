// The exact table of slot-sim --exact: the simulator's five columns, with the coin out that the
// spins return on average, followed by the exact figures of each combo.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/exact_rtp.h"

namespace slot {

inline constexpr std::size_t EXACT_COLUMN_COUNT = 21;
inline constexpr std::array<std::string_view, EXACT_COLUMN_COUNT> EXACT_HEADINGS{
    "Mode",       "Target RTP", "Coin In",   "Coin Out", "Exact RTP", "Lines",    "Scatters",      "Free Games",
    "Game RTP",   "Game Lines", "Game Free", "Trigger",  "Hit Freq",  "FG/Bonus", "Game FG/Bonus", "Bought RTP",
    "SD/Spin",    "Vol 90%",    "Spins +-0.1", "Spins +-0.5", "Spins +-1",
};
// Field widths; the first five are the simulator table's (left, left, then right-aligned).
inline constexpr std::array<int, EXACT_COLUMN_COUNT> EXACT_WIDTHS{12, 12, 18, 18, 14, 10, 9, 10, 10, 10, 10,
                                                                  12, 9,  9,  13, 11, 8, 8, 12, 12, 11};
// Width of a line whose texts fit their fields; the rule under the header is this many hyphens.
inline constexpr int EXACT_TABLE_WIDTH = [] {
    int w = -1;
    for (int f : EXACT_WIDTHS) w += f + 1;
    return w;
}();

using ExactRowTexts = std::array<std::string, EXACT_COLUMN_COUNT>;

// Mode, "95%", coin in (spins x 50) and the coin out it returns on average (rounded, ties to
// even) with commas, then per cent figures with four decimals (the bought bonus with three),
// the trigger rate as "1 in 405.7" ("never" without one), free games per bonus with two decimals;
// then the SD of a base spin's return and the volatility index (1.645 SD) in bets with four
// decimals, and the spins that pin the RTP down to +-0.1, +-0.5 and +-1 point at 95 % confidence
// ("inf" when the SD is infinite).
ExactRowTexts exact_row_texts(const ExactComboResult& r, std::int64_t spins);

// One line: fields padded to their widths, one blank between; a longer text pushes the rest along.
std::string exact_table_line(std::span<const std::string_view, EXACT_COLUMN_COUNT> fields);

// Header, a rule of EXACT_TABLE_WIDTH hyphens, one line per combo; joined by line feeds, none
// after the last.
std::string exact_table_text(std::span<const ExactComboResult> rows, std::int64_t spins);

}  // namespace slot
