// Texts of a simulation run: notices, row texts with their rounding, and the copy table layout.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_report.h"

namespace slot {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SimProgressText, FirstAndLastOfARun) {
    EXPECT_EQ(sim_progress_text(1, 36, "CLASSIC", 88), "Simulating CLASSIC @ 88% (1/36)...");
    EXPECT_EQ(sim_progress_text(36, 36, "EXTREME", 99), "Simulating EXTREME @ 99% (36/36)...");
    EXPECT_EQ(SIM_COMPLETE_TEXT, "Simulation Complete!");
}

TEST(SimRowTexts, FormatsEachColumn) {
    const SimRowTexts row = sim_row_texts({"VOLATILE", 95, 2'500'000, 2'381'233.25, 95.2493});
    EXPECT_EQ(row, (SimRowTexts{"VOLATILE", "95%", "2,500,000", "2,381,233", "95.25%"}));
}

// Coin out is rounded to a whole number with ties to even before the commas go in; the actual
// RTP is written with two decimals, a tie on the exact binary value also going to even.
TEST(SimRowTexts, RoundingOfCoinOutAndActualRtp) {
    const struct {
        double coin_out;
        double act_rtp;
        const char* coin_text;
        const char* rtp_text;
    } cases[] = {
        {2381233.5, 95.25, "2,381,234", "95.25%"},
        {2381234.5, 95.25, "2,381,234", "95.25%"},
        {2381234.5000001, 95.125, "2,381,235", "95.12%"},  // 95.125 is exact in binary: a true tie
        {999.5, 95.375, "1,000", "95.38%"},
        {0.4, 0.004, "0", "0.00%"},
        {0.0, 0.0, "0", "0.00%"},
        {50'761'234.49, 101.516, "50,761,234", "101.52%"},
    };
    for (const auto& c : cases) {
        const SimRowTexts row = sim_row_texts({"CLASSIC", 88, 2'500'000, c.coin_out, c.act_rtp});
        EXPECT_EQ(row[3], c.coin_text) << c.coin_out;
        EXPECT_EQ(row[4], c.rtp_text) << c.act_rtp;
    }
}

TEST(SimCopyLine, HeaderColumnsAndWidth) {
    const std::string header = sim_copy_line(SIM_HEADINGS);
    ASSERT_EQ(header.size(), 78u);
    // Columns counted from 1 as in a text editor.
    EXPECT_EQ(header.substr(0, 4), "Mode");
    EXPECT_EQ(header.substr(13, 10), "Target RTP");
    EXPECT_EQ(header.substr(44 - 7, 7), "Coin In");
    EXPECT_EQ(header.substr(63 - 8, 8), "Coin Out");
    EXPECT_EQ(header.substr(78 - 10, 10), "Actual RTP");
    EXPECT_EQ(header, "Mode         Target RTP              Coin In           Coin Out     Actual RTP");
}

TEST(SimCopyLine, RowAlignment) {
    EXPECT_EQ(sim_copy_line(SimRowTexts{"CLASSIC", "88%", "2,500,000", "2,198,904", "87.96%"}),
              "CLASSIC      88%                   2,500,000          2,198,904         87.96%");
}

// A text longer than its field is kept whole and pushes the rest of the line to the right.
TEST(SimCopyLine, LongTextIsNotCut) {
    const std::string line =
        sim_copy_line(SimRowTexts{"ABCDEFGHIJKLMNOP", "95%", "1", "2", "123456789012345.00%"});
    EXPECT_EQ(line, "ABCDEFGHIJKLMNOP 95%" + std::string(27, ' ') + "1" + std::string(18, ' ') + "2 123456789012345.00%");
}

TEST(SimCopyText, HeaderRuleAndRowsWithoutFinalLineFeed) {
    EXPECT_EQ(sim_copy_text({}), sim_copy_line(SIM_HEADINGS) + "\n" + std::string(78, '-'));

    std::vector<SimRowTexts> rows;
    const std::atomic<bool> stop{false};
    SimOptions opt;
    opt.threads = 1;
    run_rtp_simulation(0, [](int, int, std::string_view, int) {},
                       [&](const ComboResult& r) { rows.push_back(sim_row_texts(r)); }, stop, opt);
    const std::string text = sim_copy_text(rows);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[1], std::string(78, '-'));
    for (const auto& line : lines) EXPECT_EQ(line.size(), 78u) << line;
    EXPECT_EQ(lines[2], "CLASSIC      88%                           0                  0          0.00%");
    EXPECT_EQ(lines[37], "EXTREME      99%                           0                  0          0.00%");
}

}  // namespace
}  // namespace slot
