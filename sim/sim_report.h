// Texts of a simulation run: progress and end notices, table rows, and the fixed-width copy table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/simulation.h"

namespace slot {

inline constexpr std::array<std::string_view, 5> SIM_HEADINGS{"Mode", "Target RTP", "Coin In", "Coin Out",
                                                               "Actual RTP"};
inline constexpr std::string_view SIM_COMPLETE_TEXT = "Simulation Complete!";
// Width of a copy line whose texts fit their fields; the rule under the header is this many hyphens.
inline constexpr int SIM_COPY_WIDTH = 78;

// The five cell texts of one table row, in column order.
using SimRowTexts = std::array<std::string, 5>;

// "Simulating CLASSIC @ 88% (1/36)..."
std::string sim_progress_text(int index, int total, std::string_view mode, int rtp_pct);

// Mode name, "95%", coin in with commas, coin out rounded (ties to even) with commas, "95.25%".
SimRowTexts sim_row_texts(const ComboResult& r);

// One copy line: left 12, left 12, right 18, right 18, right 14, one blank between fields. A text
// longer than its field is kept whole and pushes the rest of the line along.
std::string sim_copy_line(const std::array<std::string_view, 5>& fields);
std::string sim_copy_line(const SimRowTexts& row);

// Header line, a rule of 78 hyphens, one line per row in order; lines joined by a line feed,
// none after the last.
std::string sim_copy_text(std::span<const SimRowTexts> rows);

}  // namespace slot
