/*
 * Builds the texts a simulation run shows: a progress line, the five cell texts of a result row,
 * and fixed-width copy lines. Fields are padded by counted UTF-8 characters, and sim_copy_text
 * stacks the header line, a hyphen rule and one line per row.
 */
#include "sim/sim_report.h"

#include "engine/number_text.h"
#include "engine/pricing.h"

namespace slot {

namespace {

// Characters, not bytes: a multi-byte UTF-8 letter takes one place in a field.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    // A byte of the form 10xxxxxx continues a letter and is not counted, so "é" (two bytes) counts
    // as one.
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
}

void append_padded(std::string& line, std::string_view text, std::size_t width, bool right) {
    const std::size_t len = char_count(text);
    // Without this guard, width - len would wrap around for an over-long text and append a huge
    // fill.
    const std::size_t fill = len < width ? width - len : 0;
    if (right) line.append(fill, ' ');
    line.append(text);
    if (!right) line.append(fill, ' ');
}

}  // namespace

std::string sim_progress_text(int index, int total, std::string_view mode, int rtp_pct) {
    return "Simulating " + std::string(mode) + " @ " + integer_text(rtp_pct) + "% (" + integer_text(index) + "/" +
           integer_text(total) + ")...";
}

SimRowTexts sim_row_texts(const ComboResult& r) {
    return {std::string(r.mode), integer_text(r.target_rtp) + "%", grouped_text(r.coin_in),
            grouped_text(round_half_even(r.coin_out)), fixed_text(r.act_rtp, 2) + "%"};
}

std::string sim_copy_line(const std::array<std::string_view, 5>& fields) {
    std::string line;
    // 12 + 12 + 18 + 18 + 14 field places plus 4 blanks make the 78 of SIM_COPY_WIDTH.
    line.reserve(SIM_COPY_WIDTH);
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
