/*
 * Turns simulation results into text: progress notices, the five cell texts of a combo's row, and
 * a fixed-width copy of the whole table. Each row goes through sim_copy_line, which pads every
 * cell to its column by UTF-8 character count. sim_copy_text stacks the headings, a rule of
 * SIM_COPY_WIDTH dashes and then each row, joined by newlines with no trailing one.
 */
#include "engine/sim_report.h"

#include <cstdio>

#include "engine/pricing.h"

namespace slot {

namespace {

// Characters, not bytes: a multi-byte UTF-8 letter takes one place in a field.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx), so a two-byte "é" counts 1.
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
}

void append_padded(std::string& line, std::string_view text, std::size_t width, bool right) {
    const std::size_t len = char_count(text);
    // Text wider than its column is kept whole and gets no fill, which pushes the rest of the line
    // right.
    const std::size_t fill = len < width ? width - len : 0;
    if (right) line.append(fill, ' ');
    line.append(text);
    if (!right) line.append(fill, ' ');
}

}  // namespace

std::string group_thousands(std::int64_t value) {
    // Through the unsigned magnitude, so the most negative value has digits too.
    const bool negative = value < 0;
    // Negating in unsigned arithmetic wraps, so INT64_MIN gives 9223372036854775808, which no
    // int64 can hold.
    std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(mag);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: 1234567
        // gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string sim_progress_text(int index, int total, std::string_view mode, int rtp_pct) {
    return "Simulating " + std::string(mode) + " @ " + std::to_string(rtp_pct) + "% (" + std::to_string(index) +
           "/" + std::to_string(total) + ")...";
}

SimRowTexts sim_row_texts(const ComboResult& r) {
    char rtp[64];
    // Two decimals, so 95.127 gives "95.13%".
    std::snprintf(rtp, sizeof rtp, "%.2f%%", r.act_rtp);
    // coin_out is rounded half to even before its digits are grouped.
    return {std::string(r.mode), std::to_string(r.target_rtp) + "%", group_thousands(r.coin_in),
            group_thousands(round_half_even(r.coin_out)), rtp};
}

std::string sim_copy_line(const std::array<std::string_view, 5>& fields) {
    std::string line;
    line.reserve(SIM_COPY_WIDTH);
    // Widths are 12, 12, 18, 18 and 14, with one space between columns; the first two are
    // left-aligned and the numbers right-aligned.
    append_padded(line, fields[0], 12, false);
    line.push_back(' ');
    append_padded(line, fields[1], 12, false);
    line.push_back(' ');
    append_padded(line, fields[2], 18, true);
    line.push_back(' ');
    append_padded(line, fields[3], 18, true);
    line.push_back(' ');
    append_padded(line, fields[4], 14, true);
    return line;
}

std::string sim_copy_line(const SimRowTexts& row) {
    return sim_copy_line(std::array<std::string_view, 5>{row[0], row[1], row[2], row[3], row[4]});
}

std::string sim_copy_text(std::span<const SimRowTexts> rows) {
    std::string text = sim_copy_line(SIM_HEADINGS);
    text.push_back('\n');
    text.append(static_cast<std::size_t>(SIM_COPY_WIDTH), '-');
    for (const SimRowTexts& row : rows) {
        text.push_back('\n');
        text.append(sim_copy_line(row));
    }
    return text;
}

}  // namespace slot
