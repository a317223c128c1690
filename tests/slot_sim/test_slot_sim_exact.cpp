// slot-sim --exact: the exact table, its layout against the simulator table, combo choice, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "sim/sim_report.h"
#include "slot_sim/exact_table.h"
#include "slot_sim/slot_sim_cli.h"
#include "tests/slot_sim/cli_run.h"

namespace slot {
namespace {

// The output must start with the exact table's own text and then a blank line. The table takes 38
// lines: a header, a rule and 36 rows at indexes 2 to 37. Every line after that belongs to the
// per-combo sheets.
TEST(SlotSimExact, PrintsEveryComboWithTheSimulatorColumnsFirst) {
    const CliRun r = run_cli({"--exact"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.empty()) << "nothing is simulated, so no progress";
    const auto table = exact_rtp_table();
    EXPECT_TRUE(r.out.starts_with(exact_table_text(table, SLOT_SIM_DEFAULT_SPINS) + "\n\n"));
    auto lines = lines_of(r.out);
    // After the table, each combo's sheet under its own heading, in walk order.
    std::vector<std::string> headings;
    // Index 38 is the blank line after the table. Sheet lines are indented, so any non-empty line
    // that does not start with a space is a combo heading. There must be 36 of them, one per
    // combo.
    for (std::size_t i = 38; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] != ' ') headings.push_back(lines[i]);
    ASSERT_EQ(headings.size(), 36u);
    EXPECT_EQ(headings.front(), "CLASSIC 88%");
    EXPECT_EQ(headings.back(), "EXTREME 99%");
    // Cutting the output back to its first 38 lines leaves only the table, so each of its lines
    // can be checked against the fixed EXACT_TABLE_WIDTH.
    lines.resize(38);
    EXPECT_EQ(lines[1], std::string(static_cast<std::size_t>(EXACT_TABLE_WIDTH), '-'));
    for (const auto& line : lines) EXPECT_EQ(line.size(), static_cast<std::size_t>(EXACT_TABLE_WIDTH)) << line;
    // The first five fields are laid out exactly as the simulator's copy table lays them out.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The fields are, in order: mode, target, amount staked, amount returned and RTP.
        // Rebuilding them as SimRowTexts and passing them through sim_copy_line must give the same
        // first SIM_COPY_WIDTH characters as the exact row.
        const ExactRowTexts t = exact_row_texts(table[i], SLOT_SIM_DEFAULT_SPINS);
        EXPECT_EQ(lines[2 + i].substr(0, SIM_COPY_WIDTH), sim_copy_line(SimRowTexts{t[0], t[1], t[2], t[3], t[4]}));
    }
    // At the default spins, CLASSIC 88 stakes 2,500,000 and returns 2,198,049. The RTP is
    // 2,198,049 / 2,500,000 = 0.8792196, which prints as 87.9220%.
    const std::string first = "CLASSIC      88%                   2,500,000          2,198,049       87.9220%";
    EXPECT_EQ(lines[2].substr(0, first.size()), first);
    EXPECT_EQ(lines[37].substr(0, 4), "EXTR");
}

TEST(SlotSimExact, ModeRtpAndSpinsChooseWhatIsShown) {
    const CliRun r = run_cli({"--rtp", "99,88", "--exact", "--mode", "extreme", "--spins", "1000000", "--seed", "7"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "EXTREME 88%");
    const auto full = exact_rtp_table();
    // There are 12 targets per mode, 88 to 99, so full[24] is EXTREME 88 (2 × 12 + 0). Skipping
    // two lines of EXACT_TABLE_WIDTH characters plus a newline each drops the header and the rule,
    // leaving only the row.
    EXPECT_EQ(lines[2], exact_table_text(std::vector{full[24]}, 1000000).substr(2 * (EXACT_TABLE_WIDTH + 1)));
    EXPECT_EQ(lines[3].substr(0, 42), "EXTREME      99%                  50,000,0");
    // No spins: nothing staked and nothing returned, the exact rates stay.
    const auto none = lines_of(run_cli({"--exact", "--spins", "0", "--mode", "CLASSIC", "--rtp", "95"}).out);
    ASSERT_GT(none.size(), 3u);
    EXPECT_EQ(none[4], "CLASSIC 95%");
    // full[7] is CLASSIC 95 (0 × 12 + 7). With zero spins, staked and returned print as "0", while
    // the RTP field still shows the exact rate.
    const ExactRowTexts t = exact_row_texts(full[7], 0);
    EXPECT_EQ(t[2], "0");
    EXPECT_EQ(t[3], "0");
    EXPECT_EQ(t[4], "94.9649%");
}

// Each set fails in parsing: a value given to the flag, target 100, an unknown mode, and a stray
// positional argument. Each must exit with the usage code, print nothing to stdout and give
// exactly one error line.
TEST(SlotSimExact, ArgumentErrorsRunNothing) {
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"--exact=1"}, {"--exact", "--rtp", "100"},
                                               {"--exact", "--mode", "WILD"}, {"--exact", "5"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, SLOT_SIM_EXIT_USAGE) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(lines_of(r.err).size(), 1u);
    }
    EXPECT_NE(run_cli({"--exact=yes"}).err.find("--exact"), std::string::npos);
    EXPECT_NE(slot_sim_usage().find("--exact"), std::string_view::npos);
}

// A combo without a trigger and one whose bonus never ends (possible with other pools only).
TEST(SlotSimExact, RowTextsOfEdgeFigures) {
    // With 2 spins the staked field reads "100". An infinite RTP or free-game count prints as
    // "inf". The default trigger rate of zero prints "never", and a hit rate of 0.5 prints
    // "50.0000%". The bought bonus keeps three decimals, so 12.3456 becomes "12.346%". A trigger
    // rate of 0.004 becomes 1 / 0.004 = "1 in 250.0".
    ExactComboResult r;
    r.mode = "EXTREME";
    r.target_rtp = 90;
    r.simulation.total_rtp = std::numeric_limits<double>::infinity();
    r.simulation.free_games_per_bonus = std::numeric_limits<double>::infinity();
    r.hit_rate = 0.5;
    r.bought_bonus_rtp = 12.3456;
    const ExactRowTexts t = exact_row_texts(r, 2);
    EXPECT_EQ(t[1], "90%");
    EXPECT_EQ(t[2], "100");
    EXPECT_EQ(t[3], "inf");
    EXPECT_EQ(t[4], "inf%");
    EXPECT_EQ(t[11], "never");
    EXPECT_EQ(t[12], "50.0000%");
    EXPECT_EQ(t[13], "inf");
    EXPECT_EQ(t[15], "12.346%");
    r.trigger_rate = 0.004;
    EXPECT_EQ(exact_row_texts(r, 2)[11], "1 in 250.0");
}

}  // namespace
}  // namespace slot
