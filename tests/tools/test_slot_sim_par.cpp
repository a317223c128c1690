// slot-sim's reports that judge a run: --confidence beside the unchanged copy table, the --par win
// distribution in text and CSV, the --plot pictures, the new --exact columns, and their errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/sim_report.h"
#include "engine/spin_tally.h"
#include "tests/tools/cli_run.h"
#include "tools/slot_sim/exact_table.h"
#include "tools/slot_sim/par_report.h"
#include "tools/slot_sim/slot_sim_cli.h"

namespace slot {
namespace {

// Empty cells are kept: "a,,b" gives three cells, the middle one empty, and "" gives one empty
// cell; substr with npos takes the rest of the line.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(sep, start);
        cells.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return cells;
}

// The whole text must parse as a double; a partial parse fails the check without stopping the test
// and returns what was read, or 0.0 when nothing was read.
double number(const std::string& text) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    return v;
}

// Runs the simulation in process, bypassing the command line: progress reports are ignored,
// results are collected in order, and stop is never set.
std::vector<ComboResult> direct_run(std::int64_t spins, SimOptions opt) {
    std::vector<ComboResult> out;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(spins, [](int, int, std::string_view, int) {}, [&](const ComboResult& r) { out.push_back(r); },
                       stop, opt);
    return out;
}

// The copy table stays byte for byte as the window makes it; the confidence fields come after it
// on each line, and one verdict line closes the table.
TEST(SlotSimConfidence, AddsFieldsBesideTheUnchangedCopyTable) {
    const std::vector<std::string_view> base{"--spins", "20000", "--seed", "11", "--mode", "volatile,extreme", "--rtp", "90,97"};
    const CliRun plain = run_cli(base);
    std::vector<std::string_view> with = base;
    with.push_back("--confidence");
    const CliRun judged = run_cli(with);
    ASSERT_EQ(judged.code, 0) << judged.err;
    const auto plain_lines = lines_of(plain.out);
    const auto lines = lines_of(judged.out);
    // With 2 modes and 2 RTPs there are 4 combo rows; rows start at lines[2] (see the loop below),
    // and --confidence adds one verdict line, which gives 7.
    ASSERT_EQ(plain_lines.size(), 6u);
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < plain_lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, plain_lines[i].size()), plain_lines[i]);
        // Every line is padded to the header's width.
        EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    }
    EXPECT_NE(lines[0].find("95% Interval"), std::string::npos);

    // Each row's interval and z-score from the exact SD.
    SimOptions opt;
    opt.seed = 11;
    // Mode indices 1 and 2 match "volatile,extreme" above; the --par test uses 0 for classic.
    opt.modes = {1, 2};
    opt.rtps = {90, 97};
    const auto runs = direct_run(20000, opt);
    const auto exact = exact_rtp_table(opt.modes, opt.rtps);
    // The sum of z² over the rows, to be compared with run_agreement's chi-square.
    double chi = 0.0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto c = rtp_confidence(runs[i].act_rtp, exact[i].simulation.total_rtp, exact[i].spin_sd, 20000);
        ASSERT_TRUE(c);
        chi += c->z * c->z;
        // The text after the copy columns is split on single spaces; runs of spaces leave empty
        // cells, which are dropped, leaving low, "to", high and z.
        const auto cells = split(lines[2 + i].substr(plain_lines[2 + i].size()), ' ');
        std::vector<std::string> words;
        for (const auto& w : cells)
            if (!w.empty()) words.push_back(w);
        ASSERT_EQ(words.size(), 4u) << lines[2 + i];
        // One trailing character is dropped from the low and high words before parsing.
        EXPECT_NEAR(number(words[0].substr(0, words[0].size() - 1)), c->low, 1e-4);
        EXPECT_EQ(words[1], "to");
        EXPECT_NEAR(number(words[2].substr(0, words[2].size() - 1)), c->high, 1e-4);
        // z is printed with an explicit sign; a leading '+' is removed because std::from_chars
        // does not accept it.
        EXPECT_NEAR(number(words[3].front() == '+' ? words[3].substr(1) : words[3]), c->z, 0.005);
        EXPECT_TRUE(words[3].front() == '+' || words[3].front() == '-');
    }
    const auto a = run_agreement(runs, exact);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->chi_square, chi, 1e-9);
    EXPECT_EQ(a->combos, 4);
    EXPECT_EQ(lines.back(), agreement_line(a));
    EXPECT_TRUE(lines.back().starts_with("Agreement with the exact table: chi-square "));
}

TEST(SlotSimConfidence, VerdictsAndNothingToJudge) {
    // One combo is written as "combo", and the verdict turns on p against 0.05.
    EXPECT_EQ(agreement_line(RunAgreement{3.0, 2, 0.2231}),
              "Agreement with the exact table: chi-square 3.00 on 2 combos, p = 0.2231: the run agrees (p >= 0.05)");
    EXPECT_EQ(agreement_line(RunAgreement{9.0, 1, 0.0027}),
              "Agreement with the exact table: chi-square 9.00 on 1 combo, p = 0.0027: the run does not agree (p < 0.05)");
    // With 0 spins there are two header lines, one row whose interval and z show "-", and the
    // verdict line: 4 lines in all.
    const CliRun none = run_cli({"--spins", "0", "--mode", "classic", "--rtp", "95", "--confidence"});
    ASSERT_EQ(none.code, 0) << none.err;
    const auto lines = lines_of(none.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].ends_with("                     -       -")) << lines[2];
    EXPECT_EQ(lines[3], "Agreement with the exact table: nothing to judge (no spins)");
}

// The text report: a block per combo with the bucket table, its counts adding up to the spins;
// the same for every thread count; and the CSV carries the same figures, the coin out to the bit.
TEST(SlotSimPar, TextAndCsvReportTheTalliedRun) {
    const std::vector<std::string_view> args{"--spins", "30000", "--seed", "3", "--mode", "classic,extreme", "--rtp", "95", "--par"};
    std::vector<std::string_view> one = args, two = args;
    one.insert(one.end(), {"--threads", "1"});
    two.insert(two.end(), {"--threads", "2"});
    const CliRun r = run_cli(one);
    ASSERT_EQ(r.code, 0) << r.err;
    // The thread count must not change the report.
    EXPECT_EQ(run_cli(two).out, r.out);
    const auto lines = lines_of(r.out);
    // The second block starts at lines[16], so each block is 4 + WIN_BUCKET_COUNT + 1 = 16 lines,
    // which holds only with 11 buckets; two blocks plus the verdict line.
    ASSERT_EQ(lines.size(), 2 * (4 + WIN_BUCKET_COUNT + 1) + 1);
    EXPECT_TRUE(lines[0].starts_with("CLASSIC 95%: 30,000 spins, actual RTP ")) << lines[0];
    EXPECT_TRUE(lines[16].starts_with("EXTREME 95%: 30,000 spins")) << lines[16];
    EXPECT_TRUE(lines.back().starts_with("Agreement with the exact table: chi-square ")) << lines.back();
    for (std::size_t block : {0u, 16u}) {
        std::int64_t counted = 0;
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) {
            const std::string& row = lines[block + 4 + b];
            EXPECT_TRUE(row.starts_with("  " + std::string(WIN_BUCKET_LABELS[b]) + " ")) << row;
            std::string digits;
            // The count is the row's last field; its thousands commas are removed before parsing.
            for (char ch : row.substr(row.rfind(' ') + 1))
                if (ch != ',') digits.push_back(ch);
            counted += static_cast<std::int64_t>(number(digits));
        }
        EXPECT_EQ(counted, 30000);
    }

    std::vector<std::string_view> csv_args = args;
    csv_args.push_back("--csv");
    const CliRun c = run_cli(csv_args);
    ASSERT_EQ(c.code, 0) << c.err;
    const auto rows = lines_of(c.out);
    // The header and one row per combo.
    ASSERT_EQ(rows.size(), 3u);
    const auto header = split(rows[0], ',');
    // There are 17 fixed columns, then a pair per bucket: its share at 17 + 2b followed by that
    // share's standard error, as the last header name shows.
    EXPECT_EQ(header.size(), 17 + 2 * WIN_BUCKET_COUNT);
    EXPECT_EQ(header.back(), "share_std_err_1000_up");
    // With --csv the verdict goes to stderr, leaving stdout as pure CSV.
    EXPECT_TRUE(c.err.find("Agreement with the exact table") != std::string::npos) << "the verdict goes beside the CSV";

    SimOptions opt;
    opt.seed = 3;
    opt.modes = {0, 2};
    opt.rtps = {95};
    const auto plain = direct_run(30000, opt);
    std::vector<TalliedComboResult> tallied;
    const std::atomic<bool> stop{false};
    // The same seed and combos as the CLI run, with the tally that the CSV's spread columns come
    // from.
    run_tallied_simulation(30000, [](int, int, std::string_view, int) {},
                           [&](const TalliedComboResult& r) { tallied.push_back(r); }, stop, opt);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto cells = split(rows[1 + i], ',');
        ASSERT_EQ(cells.size(), header.size());
        // Looks a column up by its header name; an absent name fails the test and returns "",
        // which number() then also flags.
        const auto col = [&](std::string_view name) {
            for (std::size_t k = 0; k < header.size(); ++k)
                if (header[k] == name) return cells[k];
            ADD_FAILURE() << "no column " << name;
            return std::string();
        };
        EXPECT_EQ(col("mode"), plain[i].mode);
        // Exact equality of a value parsed back from text: the CSV must print coin_out with enough
        // digits to round-trip.
        EXPECT_EQ(number(col("coin_out")), plain[i].coin_out) << "a tallied run returns the plain run's coin out";
        const SpinTally& t = tallied[i].tally;
        EXPECT_EQ(number(col("max_bets")), t.max_bets);
        EXPECT_EQ(number(col("sd")), t.sd());
        EXPECT_EQ(number(col("trigger_rate")), t.trigger_rate());
        double shares = 0.0;
        // Only the share columns (even offsets from 17) are summed, not their standard errors.
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) shares += number(cells[17 + 2 * b]);
        EXPECT_NEAR(shares, 1.0, 1e-12);
        EXPECT_EQ(number(col("share_0")), t.share(0));
    }
}

// A private directory for the pictures, removed afterwards.
class SlotSimPlot : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps test processes running at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() / ("slot_sim_plot_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    // Reads at most n bytes; a shorter file gives a shorter string, trimmed with gcount.
    static std::string head(const std::string& path, std::size_t n) {
        std::ifstream in(path, std::ios::binary);
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        s.resize(static_cast<std::size_t>(in.gcount()));
        return s;
    }
    std::filesystem::path dir_;
};

TEST_F(SlotSimPlot, WritesAPngOrAnSvgBesideTheReport) {
    // The upper-case ".PNG" extension is accepted.
    const std::string png = file("par.PNG"), svg = file("par.svg");
    const CliRun r = run_cli({"--spins", "3000", "--seed", "9", "--mode", "extreme", "--rtp", "88,99", "--plot", png});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("EXTREME 88%: 3,000 spins")) << "--plot implies --par";
    EXPECT_NE(r.err.find("Plot written to " + png), std::string::npos);
    // The standard 8-byte PNG file signature.
    EXPECT_EQ(head(png, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(std::filesystem::file_size(png), 10000u);

    ASSERT_EQ(run_cli({"--spins", "50", "--seed", "9", "--mode", "classic", "--rtp", "95", "--par", "--plot", svg}).code, 0);
    const std::string text = head(svg, 100000);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("too few spins"), std::string::npos) << "50 spins give no convergence to draw";

    // A folder that does not exist is a failure to write, reported with SLOT_SIM_EXIT_FAILED
    // rather than the usage code.
    const CliRun bad = run_cli({"--spins", "10", "--mode", "classic", "--rtp", "95", "--plot", file("no/such/dir/x.png")});
    EXPECT_EQ(bad.code, SLOT_SIM_EXIT_FAILED);
    EXPECT_NE(bad.err.find("slot-sim: cannot write"), std::string::npos) << bad.err;
}

TEST(SlotSimPar, ArgumentErrorsRunNothing) {
    // Flags take no "=value", --plot needs a file name with an accepted extension, and --exact
    // goes with none of --par, --csv, --confidence or --plot; each error gives the usage code,
    // empty stdout and exactly one stderr line.
    for (std::vector<std::string_view> args :
         {std::vector<std::string_view>{"--par=1"}, {"--csv=yes"}, {"--confidence=1"}, {"--plot"}, {"--plot", "x.jpg"},
          {"--plot=picture"}, {"--exact", "--par"}, {"--exact", "--csv"}, {"--exact", "--confidence"},
          {"--plot", "a.png", "--exact"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, SLOT_SIM_EXIT_USAGE) << args[0];
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    }
    // --csv on its own parses and turns on --par as well.
    const auto p = parse_slot_sim_args(std::vector<std::string_view>{"--csv"});
    ASSERT_TRUE(p.args);
    EXPECT_TRUE(p.args->par && p.args->csv);
    for (std::string_view opt : {"--confidence", "--par", "--csv", "--plot FILE"})
        EXPECT_NE(slot_sim_usage().find(opt), std::string_view::npos) << opt;
}

// The exact table's spread columns: SD and volatility index with four decimals, spins with commas.
TEST(SlotSimExactSpread, ColumnsOfTheSd) {
    // Only the mode, the RTP and the SD are set; the spread columns depend on spin_sd alone here.
    ExactComboResult r;
    r.mode = "CLASSIC";
    r.target_rtp = 95;
    r.spin_sd = 10.0;
    const ExactRowTexts t = exact_row_texts(r, 1);
    EXPECT_EQ(t[16], "10.0000");
    // 16.45 is 1.645 × the SD of 10.
    EXPECT_EQ(t[17], "16.4500");
    // 384,160,000 = (1.96 × 10 / 0.001)²; the next two use 0.005 and 0.01 in place of 0.001,
    // giving 3,920² and 1,960².
    EXPECT_EQ(t[18], "384,160,000");
    EXPECT_EQ(t[19], "15,366,400");
    EXPECT_EQ(t[20], "3,841,600");
    r.spin_sd = std::numeric_limits<double>::infinity();
    const ExactRowTexts inf = exact_row_texts(r, 1);
    // With an infinite SD, every spread column from index 16 to the last reads "inf".
    for (std::size_t i = 16; i < EXACT_COLUMN_COUNT; ++i) EXPECT_EQ(inf[i], "inf") << i;
    const auto table = exact_rtp_table({0}, {95});
    // The exact table's SD for classic at 95%, printed to four decimals.
    EXPECT_EQ(exact_row_texts(table[0], 1)[16], "2.8071");
}

}  // namespace
}  // namespace slot
