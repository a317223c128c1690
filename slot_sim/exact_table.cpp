/*
 * Turns exact combo results into the 21 texts of a slot-sim --exact row and sets rows in
 * fixed-width columns. exact_row_texts formats one combo, exact_table_line pads any 21 texts
 * (headings or a row), and exact_table_text stacks them under the heading line and rule. The HTML
 * report also takes its summary cells from exact_row_texts by index, so the order of the returned
 * texts must stay that of EXACT_HEADINGS.
 */
#include "slot_sim/exact_table.h"

#include <cmath>

#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/simulation.h"
#include "sim/spin_tally.h"
#include "slot_sim/number_text.h"

namespace slot {

namespace {

std::string fixed(double value, int decimals, std::string_view suffix = "") {
    return fixed_text(value, decimals) + std::string(suffix);
}

std::string one_in(double rate) {
    // The negated test sends a zero, negative or NaN rate to "never", so no division by zero can
    // print "1 in inf".
    if (!(rate > 0.0)) return "never";
    return "1 in " + fixed(1.0 / rate, 1);
}

std::string spins_text(double sd, double points) {
    const auto n = spins_for_precision(sd, points);
    return n ? grouped_text(*n) : "inf";
}

}  // namespace

ExactRowTexts exact_row_texts(const ExactComboResult& r, std::int64_t spins) {
    const std::int64_t coin_in = spins * SIM_BET;
    // Coin out is derived from the exact RTP, not counted: 1,000,000 spins give 50,000,000 coin
    // in, and a total RTP of 95.5 gives 47,750,000. A non-finite RTP leaves coin_out non-finite,
    // so it is printed through fixed instead of being rounded to an integer.
    const double coin_out = static_cast<double>(coin_in) * (r.simulation.total_rtp / 100.0);
    return {
        std::string(r.mode),
        std::to_string(r.target_rtp) + "%",
        grouped_text(coin_in),
        std::isfinite(coin_out) ? grouped_text(round_half_even(coin_out)) : fixed(coin_out, 0),
        fixed(r.simulation.total_rtp, 4, "%"),
        fixed(r.simulation.base_lines_rtp, 4, "%"),
        fixed(r.simulation.base_scatter_rtp, 4, "%"),
        fixed(r.simulation.free_games_rtp, 4, "%"),
        fixed(r.game.total_rtp, 4, "%"),
        fixed(r.game.base_lines_rtp, 4, "%"),
        fixed(r.game.free_games_rtp, 4, "%"),
        one_in(r.trigger_rate),
        fixed(r.hit_rate * 100.0, 4, "%"),
        fixed(r.simulation.free_games_per_bonus, 2),
        fixed(r.game.free_games_per_bonus, 2),
        fixed(r.bought_bonus_rtp, 3, "%"),
        fixed_text(r.spin_sd, 4),
        fixed_text(volatility_index(r.spin_sd), 4),
        spins_text(r.spin_sd, 0.1),
        spins_text(r.spin_sd, 0.5),
        spins_text(r.spin_sd, 1.0),
    };
}

std::string exact_table_line(std::span<const std::string_view, EXACT_COLUMN_COUNT> fields) {
    std::string line;
    line.reserve(static_cast<std::size_t>(EXACT_TABLE_WIDTH));
    for (std::size_t i = 0; i < EXACT_COLUMN_COUNT; ++i) {
        if (i > 0) line.push_back(' ');
        const std::string_view text = fields[i];
        const auto width = static_cast<std::size_t>(EXACT_WIDTHS[i]);
        const std::size_t fill = text.size() < width ? width - text.size() : 0;
        const bool left = i < 2;  // mode and target RTP, as in the simulator table
        // Right-aligned fields take their blanks before the text and left ones after, so a text
        // that fits fills exactly its width either way.
        if (!left) line.append(fill, ' ');
        line.append(text);
        if (left) line.append(fill, ' ');
    }
    return line;
}

std::string exact_table_text(std::span<const ExactComboResult> rows, std::int64_t spins) {
    // EXACT_HEADINGS has exactly EXACT_COLUMN_COUNT elements, so it converts straight to the
    // fixed-extent span.
    std::string text = exact_table_line(EXACT_HEADINGS);
    text.push_back('\n');
    text.append(static_cast<std::size_t>(EXACT_TABLE_WIDTH), '-');
    for (const ExactComboResult& r : rows) {
        const ExactRowTexts t = exact_row_texts(r, spins);
        std::array<std::string_view, EXACT_COLUMN_COUNT> fields;
        // The views point into the strings of t, which outlives the call to exact_table_line that
        // copies them into the line.
        for (std::size_t i = 0; i < EXACT_COLUMN_COUNT; ++i) fields[i] = t[i];
        text.push_back('\n');
        text.append(exact_table_line(fields));
    }
    return text;
}

}  // namespace slot
