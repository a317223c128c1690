// slot-sim's reports that judge a run: --confidence beside the unchanged copy table, the --par win
// distribution in text and CSV, the --plot pictures, the new --exact columns, and their errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/reels.h"
#include "engine/symbols.h"
#include "sim/sim_report.h"
#include "sim/spin_tally.h"
#include "slot_sim/exact_table.h"
#include "slot_sim/par_report.h"
#include "slot_sim/par_sheet.h"
#include "slot_sim/slot_sim_cli.h"
#include "tests/slot_sim/cli_run.h"

namespace slot {
namespace {

// Splits on every separator and keeps the empty cells between adjacent separators, so "a  b" on '
// ' gives {"a", "", "b"}. When the separator is not found, end is npos; passing npos as the substr
// length takes the rest of the line, and the loop then stops.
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

// One CSV line's fields, quotes taken off.
std::vector<std::string> csv_fields(const std::string& line) {
    // The result starts with one empty field, so an empty line yields {""} and a trailing comma
    // yields a final empty field. Inside quotes, commas are kept and a doubled quote becomes one
    // quote. For example, "a,""b""",c gives the fields a,"b" and c.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                out.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

// from_chars must consume the whole text, otherwise a non-fatal failure is recorded and the
// partial value (0.0 if nothing parsed) is returned. from_chars does not accept a leading '+',
// which is why callers strip it first.
double number(const std::string& text) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    return v;
}

// The progress callback is ignored and the stop flag is never raised, so every combo runs to the
// end. Results are collected in callback order, which the tests pair index by index with
// exact_rtp_table for the same modes and targets.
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
    // Six plain lines are the header, the rule and 2 modes × 2 targets. The --confidence output
    // must keep each of them as an exact prefix, give every line one width, and add a single
    // closing verdict line.
    const std::vector<std::string_view> base{"--spins", "20000", "--seed", "11", "--mode", "volatile,extreme", "--rtp", "90,97"};
    const CliRun plain = run_cli(base);
    std::vector<std::string_view> with = base;
    with.push_back("--confidence");
    const CliRun judged = run_cli(with);
    ASSERT_EQ(judged.code, 0) << judged.err;
    const auto plain_lines = lines_of(plain.out);
    const auto lines = lines_of(judged.out);
    ASSERT_EQ(plain_lines.size(), 6u);
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < plain_lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, plain_lines[i].size()), plain_lines[i]);
        EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    }
    EXPECT_NE(lines[0].find("95% Interval"), std::string::npos);

    // Each row's interval and z-score from the exact SD.
    SimOptions opt;
    // Mode indexes 1 and 2 are VOLATILE and EXTREME, matching the --mode list above. The same seed
    // and spins reproduce the CLI's run.
    opt.seed = 11;
    opt.modes = {1, 2};
    opt.rtps = {90, 97};
    const auto runs = direct_run(20000, opt);
    const auto exact = exact_rtp_table(opt.modes, opt.rtps);
    double chi = 0.0;
    int judged_combos = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The run's interval and z-score come from the exact total RTP and the exact spin shape at
        // 20,000 spins. The test then reads the same figures back from the text after the plain
        // prefix.
        const auto c = rtp_confidence(runs[i].act_rtp, exact[i].simulation.total_rtp, spin_shape(exact[i]), 20000);
        ASSERT_TRUE(c);
        // Splitting on single spaces and dropping the empty pieces leaves: low%, "to", high%, a
        // signed z-score, then one or more verdict words. The trailing '%' is cut off before
        // parsing, and so is a leading '+'.
        const auto cells = split(lines[2 + i].substr(plain_lines[2 + i].size()), ' ');
        std::vector<std::string> words;
        for (const auto& w : cells)
            if (!w.empty()) words.push_back(w);
        ASSERT_GE(words.size(), 5u) << lines[2 + i];
        EXPECT_NEAR(number(words[0].substr(0, words[0].size() - 1)), c->low, 1e-4);
        EXPECT_EQ(words[1], "to");
        EXPECT_NEAR(number(words[2].substr(0, words[2].size() - 1)), c->high, 1e-4);
        EXPECT_NEAR(number(words[3].front() == '+' ? words[3].substr(1) : words[3]), c->score, 0.005);
        EXPECT_TRUE(words[3].front() == '+' || words[3].front() == '-');
        std::string verdict = words[4];
        for (std::size_t w = 5; w < words.size(); ++w) verdict += " " + words[w];
        // A combo with too few spins for its shape gets no verdict and is left out of the
        // chi-square. It is counted among the not-judged combos instead.
        if (!c->judged) {
            EXPECT_EQ(verdict, "too few") << "VOLATILE needs some 26,000 spins, EXTREME more than a million";
            continue;
        }
        EXPECT_EQ(verdict, std::abs(c->score) <= CONFIDENCE_Z95 ? "agrees" : "MISSES");
        // The chi-square is rebuilt as the sum of the squared z-scores of the judged combos only.
        // run_agreement must reproduce it to within 1e-9, and its judged and not-judged counts
        // must add up to the 4 combos.
        chi += c->score * c->score;
        ++judged_combos;
    }
    const auto a = run_agreement(runs, exact);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->chi_square, chi, 1e-9);
    EXPECT_EQ(a->combos, judged_combos);
    EXPECT_EQ(a->combos + a->not_judged, 4);
    EXPECT_EQ(lines.back(), agreement_line(a));
    EXPECT_TRUE(lines.back().starts_with("Agreement with the exact table: ")) << lines.back();
}

TEST(SlotSimConfidence, VerdictsAndNothingToJudge) {
    // RunAgreement is given positionally: chi-square, judged combos, p, then optionally the
    // not-judged count and the most spins needed. Chi prints with two decimals and p with four.
    // One combo is written in the singular. The 0.05 threshold picks agrees or does not agree.
    EXPECT_EQ(agreement_line(RunAgreement{3.0, 2, 0.2231}),
              "Agreement with the exact table: chi-square 3.00 on 2 combos, p = 0.2231: the run agrees (p >= 0.05)");
    EXPECT_EQ(agreement_line(RunAgreement{9.0, 1, 0.0027}),
              "Agreement with the exact table: chi-square 9.00 on 1 combo, p = 0.0027: the run does not agree (p < 0.05)");
    EXPECT_EQ(agreement_line(RunAgreement{3.0, 2, 0.2231, 1, 1424392}),
              "Agreement with the exact table: chi-square 3.00 on 2 combos, p = 0.2231: the run agrees (p >= 0.05); "
              "1 combo not judged (too few spins: up to 1,424,392 needed)");
    // With no judged combo, only "nothing to judge" is printed, plus the reason. The second
    // argument replaces the name of the reference.
    EXPECT_EQ(agreement_line(RunAgreement{0.0, 0, 1.0, 2, 1424392}, "the exact bought bonus"),
              "Agreement with the exact bought bonus: nothing to judge (too few spins: up to 1,424,392 needed)");
    // With zero spins the output has four lines: header, rule, one row whose interval, score and
    // verdict fields are dashes, and the agreement line.
    const CliRun none = run_cli({"--spins", "0", "--mode", "classic", "--rtp", "95", "--confidence"});
    ASSERT_EQ(none.code, 0) << none.err;
    const auto lines = lines_of(none.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].ends_with("                     -       -       -")) << lines[2];
    EXPECT_EQ(lines[3], "Agreement with the exact table: nothing to judge (no spins)");
}

// The text report: a sheet per combo with its judgements, the same for every thread count; the
// CSV holds every figure once, the run's own to the last bit.
TEST(SlotSimPar, TextAndCsvReportTheTalliedRun) {
    // The same seed must give byte-identical --par text for 1 and 2 threads, so the thread count
    // must not change any figure.
    const std::vector<std::string_view> args{"--spins", "30000", "--seed", "3", "--mode", "classic,extreme", "--rtp", "95", "--par"};
    std::vector<std::string_view> one = args, two = args;
    one.insert(one.end(), {"--threads", "1"});
    two.insert(two.end(), {"--threads", "2"});
    const CliRun r = run_cli(one);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(run_cli(two).out, r.out);
    const auto lines = lines_of(r.out);
    EXPECT_EQ(lines[0], "CLASSIC 95%: 30,000 base spins");
    // The judgement stands after the machine and the headline figures, before the cross-check it judges.
    const auto judged = std::find(lines.begin(), lines.end(), "  Judgement of the run");
    ASSERT_NE(judged, lines.end());
    EXPECT_LT(std::find(lines.begin(), lines.end(), "  Headline figures, as the game pays"), judged);
    EXPECT_TRUE(judged[1].starts_with("  RTP: actual ")) << judged[1];
    EXPECT_TRUE(judged[2].starts_with("  SD of a spin's return: sample ")) << judged[2];
    EXPECT_EQ(judged[4], "  Cross-check: a base spin's return as the simulation counts it");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "EXTREME 95%: 30,000 base spins"), lines.end());
    EXPECT_TRUE(lines.back().starts_with("Agreement with the exact table: ")) << lines.back();
    // Both combos are judged, so the closing line has no "not judged" part.
    EXPECT_EQ(lines.back().find("not judged"), std::string::npos) << "EXTREME is judged by its reference law";
    EXPECT_NE(r.out.find("from the law of a spin's return in a reference run of "), std::string::npos);

    std::vector<std::string_view> csv_args = args;
    csv_args.push_back("--csv");
    const CliRun c = run_cli(csv_args);
    ASSERT_EQ(c.code, 0) << c.err;
    const auto rows = lines_of(c.out);
    ASSERT_GT(rows.size(), 100u);
    // There are nine CSV columns. The cell lambda below reads field 6 for the exact figure, 7 for
    // the simulated one and 8 for its standard error.
    EXPECT_EQ(rows[0], "mode,target_rtp,table,row,column,unit,exact,simulated,std_err");
    EXPECT_TRUE(c.err.find("Agreement with the exact table") != std::string::npos) << "the verdict goes beside the CSV";

    // Modes 0 and 2 are CLASSIC and EXTREME. The same seed is run both plainly and tallied, and
    // exact equality of doubles is expected against the CSV, so the CSV must carry the run's
    // values to the last bit.
    SimOptions opt;
    opt.seed = 3;
    opt.modes = {0, 2};
    opt.rtps = {95};
    const auto plain = direct_run(30000, opt);
    std::vector<TalliedComboResult> tallied;
    const std::atomic<bool> stop{false};
    run_tallied_simulation(30000, [](int, int, std::string_view, int) {},
                           [&](const TalliedComboResult& t) { tallied.push_back(t); }, stop, opt);
    // Scans every row for the one whose mode, table, row and column all match, then parses the
    // requested field. If nothing matches, it records a failure and returns 0.0 so the remaining
    // checks still run.
    const auto cell = [&](std::string_view mode, std::string_view table, std::string_view row, std::string_view column,
                          std::size_t field) {
        for (const auto& line : rows) {
            const auto f = csv_fields(line);
            if (f.size() == 9 && f[0] == mode && f[2] == table && f[3] == row && f[4] == column) return number(f[field]);
        }
        ADD_FAILURE() << "no figure " << table << "/" << row << "/" << column;
        return 0.0;
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string_view mode = plain[i].mode;
        EXPECT_EQ(cell(mode, "return", "RTP as the simulation counts", "Value", 7), plain[i].act_rtp) << "a tallied run is the plain run";
        const SpinTally& t = tallied[i].tally;
        EXPECT_EQ(cell(mode, "return", "SD of a spin's return", "Value", 7), t.sd());
        EXPECT_EQ(cell(mode, "headline", "Trigger rate", "Value", 7), t.trigger_rate());
        // The largest wins of the run, each counted as seen once in its spins.
        EXPECT_EQ(cell(mode, "headline", "Largest win with free games, in the run", "Value", 7), t.max_bets);
        // The largest win is seen once in 30,000 spins, so its quoted odds are 1 / 30,000.
        EXPECT_EQ(cell(mode, "headline", "its odds, seen once in the run", "Value", 7), 1.0 / 30000.0);
        double at_least_bet = 0.0;
        // Buckets from index 2 onward are summed as the spins that won at least the bet, then
        // divided by the 30,000 spins.
        for (std::size_t b = 2; b < WIN_BUCKET_COUNT; ++b) at_least_bet += static_cast<double>(t.buckets[b]);
        EXPECT_EQ(cell(mode, "headline", "Wins of at least the bet", "Value", 7), at_least_bet / 30000.0);
        double shares = 0.0, alone = 0.0;
        for (std::string_view b : WIN_BUCKET_LABELS) {
            // Each of the two bucket columns is a share of the spins, so over all
            // WIN_BUCKET_LABELS each must sum to 1.
            shares += cell(mode, "buckets", b, "Spins with free games", 7);
            alone += cell(mode, "buckets", b, "Base grid alone", 7);
        }
        EXPECT_NEAR(shares, 1.0, 1e-12);
        EXPECT_NEAR(alone, 1.0, 1e-12);
        // Field 6 is the exact column. Bucket "0" there must be 1 minus the exact hit rate. Mode
        // index 2 × i maps i = 0 to CLASSIC and i = 1 to EXTREME.
        EXPECT_EQ(cell(mode, "buckets", "0", "Spins with free games", 6), 1.0 - exact_rtp_table({static_cast<int>(2 * i)}, {95})[0].hit_rate);
        // Every base spin's own return is counted once: the hits of the sheet are the grids that paid.
        EXPECT_EQ(cell(mode, "headline", "Hit rate (any win)", "Value", 7),
                  static_cast<double>(tallied[i].par.hits()) / 30000.0);
    }
}

// --exact --csv: the same long form with the exact figures alone.
TEST(SlotSimPar, ExactSheetsAsCsv) {
    // With nothing simulated, every data row after the header has nine fields, names VOLATILE, and
    // leaves the simulated and standard-error fields empty.
    const CliRun c = run_cli({"--exact", "--csv", "--mode", "volatile", "--rtp", "90"});
    ASSERT_EQ(c.code, 0) << c.err;
    const auto rows = lines_of(c.out);
    ASSERT_GT(rows.size(), 50u);
    const auto exact = exact_rtp_table({1}, {90});
    bool seen_sd = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = csv_fields(rows[i]);
        ASSERT_EQ(f.size(), 9u) << rows[i];
        EXPECT_EQ(f[0], "VOLATILE");
        EXPECT_TRUE(f[7].empty() && f[8].empty()) << "nothing simulated: " << rows[i];
        if (f[2] == "return" && f[3] == "SD of a spin's return") {
            // The SD row's exact field must equal the SD of the exact spin law exactly.
            EXPECT_EQ(number(f[6]), exact[0].spin.sd());
            seen_sd = true;
        }
    }
    EXPECT_TRUE(seen_sd);
}

// The sheet opens with the machine and leads with what the game pays: its rows against the
// definition and the exact figures for a few combos, the pays at RTP 95 as the pay table quotes them.
TEST(SlotSimSheet, MachineAndHeadlineRowsAreTheExactFigures) {
    const CliRun c = run_cli({"--exact", "--csv", "--mode", "classic,volatile,extreme", "--rtp", "88,95"});
    ASSERT_EQ(c.code, 0) << c.err;
    const auto rows = lines_of(c.out);
    // Returns nothing when no row matches. Returns NO_FIGURE when the row exists but its exact
    // field is empty. So EXPECT_FALSE on the result means the row was never written.
    const auto cell = [&](const std::string& combo, std::string_view table, std::string_view row, std::string_view column) {
        for (const auto& line : rows) {
            const auto f = csv_fields(line);
            if (f.size() == 9 && f[0] + " " + f[1] == combo && f[2] == table && f[3] == row && f[4] == column)
                return std::optional<double>(f[6].empty() ? NO_FIGURE : number(f[6]));
        }
        return std::optional<double>();
    };
    // The three modes and two targets give six results in walk order. wins is parallel to them:
    // the exact share of base grids paying at least one bet.
    const auto exact = exact_rtp_table({0, 1, 2}, {88, 95});
    const auto wins = exact_base_wins_at_least(exact, 1.0);
    // Pays at RTP 95: 5 Black Paddle, 4 Match Table and 2 Net Measure; 3, 4 and 5 scatters in the base
    // game and 2 in free games; the bought bonus's return on its price.
    const struct {
        int line[3];
        int scatter[4];
        const char* bought;
    } at_95[] = {{{230, 76, 2}, {61, 306, 612, 31}, "99.31"}, {{208, 69, 1}, {55, 277, 554, 28}, "86.67"},
                 {{192, 64, 1}, {51, 256, 511, 26}, "78.19"}};
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const ExactComboResult& e = exact[i];
        const Combo combo{e.vol_idx, e.target_rtp};
        const std::string name = std::string(e.mode) + " " + std::to_string(e.target_rtp);
        SCOPED_TRACE(name);
        const ReelPools pools = get_calibrated_reel_pools(e.vol_idx);
        for (int col = 0; col < COLS; ++col) {
            const std::string reel = "Reel " + std::to_string(col + 1);
            const ReelPool& pool = pools[static_cast<std::size_t>(col)];
            const auto n = static_cast<double>(pool.size());
            EXPECT_EQ(cell(name, "reels", "Entries", reel), n);
            // Drawing 4 distinct entries in order from n gives n(n-1)(n-2)(n-3) draws. For n = 30
            // that is 30 × 29 × 28 × 27 = 657,720.
            EXPECT_EQ(cell(name, "reels", "Draws of 4 entries", reel), n * (n - 1) * (n - 2) * (n - 3));
            for (Symbol s : {Symbol::BLACK_PADDLE, Symbol::TABLE, Symbol::WILD, Symbol::GOLD_BALL})
                EXPECT_EQ(cell(name, "reels", symbol_title(s), reel), static_cast<double>(std::count(pool.begin(), pool.end(), s)));
        }
        // Every regular symbol is checked at every run length from 2 to COLS. A length with no
        // base pay must have no row at all; otherwise the row must be the pay scaled to SIM_BET
        // for this combo.
        for (Symbol s : REGULAR_SYMBOLS)
            for (int len = 2; len <= COLS; ++len) {
                const auto got = cell(name, "pays", symbol_title(s), std::to_string(len) + " reels");
                if (line_pay(s, len) == 0) EXPECT_FALSE(got) << "no pay, no figure";
                else EXPECT_EQ(got, static_cast<double>(scaled_pay(line_pay(s, len), SIM_BET, combo)));
            }
        // Each multiplier appears as a row named by its factor, such as "2x", and holds its exact
        // chance.
        const auto odds = exact_multiplier_odds(shipped_game(), combo);
        for (const MultiplierChance& m : odds) EXPECT_EQ(cell(name, "multipliers", std::to_string(m.times) + "x", "Value"), m.chance);

        EXPECT_EQ(cell(name, "headline", "RTP as the game pays", "Value"), e.game.total_rtp);
        EXPECT_EQ(cell(name, "headline", "base line wins", "Value"), e.game.base_lines_rtp);
        EXPECT_EQ(cell(name, "headline", "free games", "Value"), e.game.free_games_rtp);
        EXPECT_EQ(cell(name, "headline", "Free games per bonus", "Value"), e.game.free_games_per_bonus);
        EXPECT_EQ(cell(name, "headline", "SD of a spin's return", "Value"), e.game_spin.sd());
        EXPECT_EQ(cell(name, "headline", "Bought bonus, return on its price", "Value"), e.bought_bonus_rtp);
        EXPECT_EQ(cell(name, "headline", "base grid alone", "Value"), wins[i]);
        // With its free games a spin wins the bet as often as its grid where every trigger's scatter
        // pay reaches the bet; EXTREME 88's three scatters pay 0.95 bets, so only a run can tell.
        const bool reach = !(e.vol_idx == 2 && e.target_rtp == 88);
        const auto with = cell(name, "headline", "Wins of at least the bet", "Value");
        if (reach) EXPECT_EQ(with, wins[i]);
        else EXPECT_FALSE(with) << "no exact figure and no run: no line";
        EXPECT_GT(wins[i], 0.19);
        EXPECT_LT(wins[i], 0.23) << "about a fifth of the spins win the bet, though two thirds win something";
        // The simulation's counting is the labelled cross-check; validation sits in the appendix.
        EXPECT_EQ(cell(name, "return", "RTP as the simulation counts", "Value"), e.simulation.total_rtp);
        EXPECT_EQ(cell(name, "return", "Free games per bonus, as the simulation counts", "Value"), e.simulation.free_games_per_bonus);
        EXPECT_FALSE(cell(name, "return", "Spins before a run's SD is judged by its kurtosis", "Value"));
        EXPECT_EQ(cell(name, "judging", "Spins before a run's SD is judged by its kurtosis", "Value"),
                  static_cast<double>(*sd_min_spins(spin_shape(e))));
        // The quoted pays below apply only to target 95.
        if (e.target_rtp != 95) continue;
        const auto& want = at_95[e.vol_idx];
        EXPECT_EQ(cell(name, "pays", "Black Paddle", "5 reels"), want.line[0]);
        EXPECT_EQ(cell(name, "pays", "Match Table", "4 reels"), want.line[1]);
        EXPECT_EQ(cell(name, "pays", "Net Measure", "2 reels"), want.line[2]);
        for (int k = 3; k <= 5; ++k)
            EXPECT_EQ(cell(name, "scatter_pays", std::to_string(k) + " anywhere", "Pay, base game"), want.scatter[k - 3]);
        EXPECT_EQ(cell(name, "scatter_pays", "2 anywhere", "Pay, free games"), want.scatter[3]);
        EXPECT_EQ(cell(name, "scatter_pays", "2 anywhere", "Free games added"), 5.0);
        // Comparing the two-decimal text avoids an exact comparison against a rounded quote.
        EXPECT_EQ(fixed_text(*cell(name, "headline", "Bought bonus, return on its price", "Value"), 2), want.bought);
    }
    // As text: the headline table leads after the machine, with the units in a column of their own.
    const auto text = lines_of(run_cli({"--exact", "--mode", "classic", "--rtp", "95"}).out);
    const auto headline = std::find(text.begin(), text.end(), "  Headline figures, as the game pays");
    ASSERT_NE(headline, text.end());
    // The headline table has its own header row, with values right-aligned before a separate Unit
    // column.
    EXPECT_EQ(headline[1], "  Figure                                          Value  Unit");
    EXPECT_EQ(headline[2], "  RTP as the game pays                          95.0690  % of the bet");
    const auto price = std::find_if(text.begin(), text.end(), [](const std::string& l) { return l.starts_with("  Price "); });
    ASSERT_NE(price, text.end());
    // Two spaces separate the value from its unit, as on the headline lines.
    EXPECT_TRUE(price->ends_with("24  bets")) << *price;
    // The reel pools must come before the headline table.
    EXPECT_LT(std::find(text.begin(), text.end(), "  Reel pools of CLASSIC"), headline);
}

// Simulated figures say what a run can honestly say: nothing seen with its 95 % bound, odds with
// their interval, a mark where the standard error exceeds the figure; values apart from their unit.
TEST(SlotSimSheet, HonestTextsForNothingSeenOddsAndLargeErrors) {
    // Builds a simulated Figure from its kind, decimals, value, standard error and trials. Fields
    // not set here keep their defaults.
    const auto figure = [](FigureKind kind, int decimals, double simulated, double std_error, double trials) {
        Figure f;
        f.kind = kind;
        f.decimals = decimals;
        f.simulated = simulated;
        f.std_error = std_error;
        f.trials = trials;
        return f;
    };
    const struct {
        Figure f;
        bool unit_apart;
        const char* text;
    } cases[] = {
        {figure(FigureKind::chance, 4, 0.0, 0.0, 30000), false, "none seen (95%: below 0.0100%)"},
        {figure(FigureKind::chance, 4, 0.0, 0.0, 30000), true, "none seen (95%: below 0.0100)"},
        {figure(FigureKind::one_in, 0, 0.0, 0.0, 30000), false, "none seen (95%: rarer than 1 in 10,000)"},
        {figure(FigureKind::percent, 4, 0.0, 0.0, NO_FIGURE), false, "none seen"},
        {figure(FigureKind::one_in, 1, 1.0 / 20000, NO_FIGURE, 20000), false, "1 in 20,000.0 (95%: 3,531.1 to 113,300.9)"},
        {figure(FigureKind::one_in, 1, 12.0 / 3000, 0.001, 3000), false, "1 in 250.0 (95%: 143.3 to 436.7)"},
        {figure(FigureKind::bets, 4, 30.4195, 154.6983, NO_FIGURE), false, "30.4195 ± 154.6983 †"},
        {figure(FigureKind::percent, 4, 94.9316, 0.3689, NO_FIGURE), true, "94.9316 ± 0.3689"},
        {figure(FigureKind::chance, 4, 0.368287, 0.002, 30000), false, "36.8287% ± 0.2000%"},
    };
    // Every case is rendered with both boolean flags set. Only the unit-apart choice varies
    // between cases.
    for (const auto& k : cases) EXPECT_EQ(figure_text(k.f, true, true, k.unit_apart), k.text);
    Figure big;
    big.kind = FigureKind::count;
    // A huge exact count prints in scientific notation with three decimals. A tiny chance prints
    // as its inverse: 1 / 3.34463e-24 ≈ 2.990e+23.
    big.exact = 8.517e41;
    EXPECT_EQ(figure_text(big, false, false), "8.517e+41");
    Figure rare;
    rare.kind = FigureKind::one_in;
    rare.decimals = 0;
    rare.exact = 3.34463e-24;
    EXPECT_EQ(figure_text(rare, false, false), "1 in 2.990e+23");
    EXPECT_EQ(unit_text(big), "");
    big.unit = "draws";
    EXPECT_EQ(unit_text(big), "draws");
    // The note appears while the table holds a cell marked for a large error (case 6). It is empty
    // once that cell is replaced by case 7, whose error is smaller than its figure.
    SheetTable t;
    t.rows.push_back({"SD", {cases[6].f}});
    EXPECT_NE(error_mark_note(t).find("standard error is larger than the figure"), std::string::npos);
    t.rows[0].cells[0] = cases[7].f;
    EXPECT_EQ(error_mark_note(t), "");
}

// A private directory for the pictures, removed afterwards.
class SlotSimPlot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes from sharing a directory.
        // TearDown removes it after every test.
        dir_ = std::filesystem::temp_directory_path() / ("slot_sim_plot_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    // Reads at most n bytes and shrinks the string to what was actually read. A missing or short
    // file gives a shorter or empty string.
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
    const std::string png = file("par.PNG"), svg = file("par.svg");
    // The upper-case .PNG extension is accepted, and --plot alone turns on the --par report.
    const CliRun r = run_cli({"--spins", "3000", "--seed", "9", "--mode", "extreme", "--rtp", "88,99", "--plot", png, "--no-tail"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("EXTREME 88%: 3,000 base spins")) << "--plot implies --par";
    EXPECT_NE(r.err.find("Plot written to " + png), std::string::npos);
    // These are the eight fixed PNG signature bytes. The size bound shows real image content was
    // written.
    EXPECT_EQ(head(png, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(std::filesystem::file_size(png), 10000u);

    ASSERT_EQ(run_cli({"--spins", "50", "--seed", "9", "--mode", "classic", "--rtp", "95", "--par", "--plot", svg, "--no-tail"}).code, 0);
    const std::string text = head(svg, 100000);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // 50 spins are too few to draw convergence, and the picture must say so.
    EXPECT_NE(text.find("too few spins"), std::string::npos) << "50 spins give no convergence to draw";
    // Each target of a mode is named: in the legend and at the end of its line.
    ASSERT_EQ(run_cli({"--spins", "3000", "--seed", "9", "--mode", "volatile", "--rtp", "95,99", "--plot", svg, "--no-tail"}).code, 0);
    const std::string two = head(svg, 1000000);
    EXPECT_NE(two.find("95%, 99%"), std::string::npos);
    EXPECT_EQ(two.find("95% to 99%"), std::string::npos);
    // Legend items are phrases wrapped between words, never a list of targets cut after a comma
    // ("targets 95%,"); the band says which target it is drawn for and from what.
    for (std::size_t at = two.find("</text>"); at != std::string::npos; at = two.find("</text>", at + 1)) {
        const std::string line = two.substr(two.rfind('>', at) + 1, at - two.rfind('>', at) - 1);
        EXPECT_FALSE(line.ends_with("%,")) << line;
    }
    EXPECT_NE(two.find("where 95% of runs fall at"), std::string::npos);
    EXPECT_EQ(two.find("of runs ("), std::string::npos);
}

// Output files are checked before anything runs: a long run never ends in a file it cannot write.
TEST_F(SlotSimPlot, UnwritableOutputsAreRefusedBeforeTheRun) {
    // Creating a directory named folder.html makes that report path a folder rather than a file.
    std::filesystem::create_directories(dir_ / "folder.html");
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--plot", file("no/such/dir/x.png")}, "does not exist"},
        {{"--report", file("no/such/dir/r.html")}, "does not exist"},
        {{"--report", file("folder.html")}, "is a folder"},
    };
    // Each case must fail with the usage code and a single error line before any simulating
    // starts.
    for (const auto& k : cases) {
        std::vector<std::string_view> args{"--spins", "10", "--mode", "classic", "--rtp", "95"};
        for (const auto& a : k.args) args.push_back(a);
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, SLOT_SIM_EXIT_USAGE) << r.err;
        EXPECT_NE(r.err.find(k.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Simulating"), std::string::npos) << "nothing ran";
        EXPECT_EQ(lines_of(r.err).size(), 1u);
    }
}

// The report: one HTML file that needs nothing else, with the sources of its figures.
TEST_F(SlotSimPlot, ReportIsOneSelfContainedHtmlFile) {
    const std::string html = file("par.html");
    const CliRun r = run_cli({"--spins", "3000", "--seed", "5", "--mode", "classic", "--rtp", "95", "--buy", "400", "--report",
                              html, "--no-tail"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Report written to " + html), std::string::npos);
    const std::string text = head(html, 10'000'000);
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>"));
    // The report must name the seed, the spins and the bought bonuses per combo, and the version.
    // It must carry print styles and the sheet's tables and units.
    for (const char* part : {"<svg", "seed 5", "3,000 per combo", "400 per combo", "slot-sim " SLOT_VERSION, "@media print",
                             "@page { size: A4", "Line wins by symbol and run length", "Bought bonus", "Agreement with the exact table",
                             "Reel pools of CLASSIC", "<th>RTP as the game pays</th>", "<td class=\"unit\">% of the bet</td>",
                             "Judgement of the run"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // --no-tail drew no exact tail: the caption does not describe its dashed lines.
    EXPECT_EQ(text.find("dashed lines"), std::string::npos);
    // Nothing may be loaded from outside the file. The only "http" allowed is the 26-character SVG
    // namespace.
    for (const char* outside : {"<script", "<link", "src=", "url(", "<img"}) EXPECT_EQ(text.find(outside), std::string::npos) << outside;
    std::size_t at = 0;
    while ((at = text.find("http", at)) != std::string::npos) {
        EXPECT_EQ(text.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << "only the SVG namespace names a web address";
        ++at;
    }
}

// Bought bonuses: played and judged beside the exact bought bonus, the same for any thread count.
TEST(SlotSimBuy, PlaysBoughtBonusesBesideTheExactOne) {
    // Bought bonuses only, with no base spins. The output must again be identical for 1 and 2
    // threads.
    const std::vector<std::string_view> args{"--buy", "3000", "--seed", "7", "--mode", "extreme", "--rtp", "95"};
    std::vector<std::string_view> one = args, two = args;
    one.insert(one.end(), {"--threads", "1"});
    two.insert(two.end(), {"--threads", "2"});
    const CliRun r = run_cli(one);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(run_cli(two).out, r.out);
    const auto lines = lines_of(r.out);
    EXPECT_EQ(lines[0], "EXTREME 95%: 3,000 bought bonuses");
    const auto judged = std::find(lines.begin(), lines.end(), "  Judgement of the run");
    ASSERT_NE(judged, lines.end());
    EXPECT_TRUE(judged[1].starts_with("  Bought bonus: pays ")) << judged[1];
    EXPECT_TRUE(lines.back().starts_with("Agreement with the exact bought bonus: ")) << lines.back();
    EXPECT_NE(r.err.find("Buying bonuses of EXTREME @ 95% (1/1)..."), std::string::npos) << r.err;
}

// A failing standard output: the reason is told and the exit status is 1.
TEST(SlotSimOutput, WriteErrorsAreToldWithExitOne) {
    // A stream built on a null buffer has badbit set, so the first write already fails. The CLI
    // must report this and return SLOT_SIM_EXIT_FAILED.
    std::ostream broken(nullptr);  // every write fails
    std::ostringstream err;
    const std::vector<std::string_view> args{"--exact", "--mode", "classic", "--rtp", "95"};
    EXPECT_EQ(run_slot_sim(args, broken, err), SLOT_SIM_EXIT_FAILED);
    EXPECT_TRUE(err.str().starts_with("slot-sim: cannot write the standard output")) << err.str();
}

TEST(SlotSimPar, ArgumentErrorsRunNothing) {
    // These cover a value given to a plain flag, a missing or bad --plot or --buy argument, an
    // unsupported picture or report extension, and pairs of options that exclude each other. Each
    // gives exactly one error line and no stdout.
    for (std::vector<std::string_view> args :
         {std::vector<std::string_view>{"--par=1"}, {"--csv=yes"}, {"--confidence=1"}, {"--plot"}, {"--plot", "x.jpg"},
          {"--plot=picture"}, {"--exact", "--par"}, {"--exact", "--confidence"}, {"--plot", "a.png", "--exact"},
          {"--par", "--confidence"}, {"--confidence", "--csv"}, {"--confidence", "--buy", "5"}, {"--exact", "--buy", "5"},
          {"--report", "a.txt"}, {"--report", "a.html", "--exact"}, {"--buy", "x"}, {"--buy"}, {"--no-tail=1"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, SLOT_SIM_EXIT_USAGE) << args[0];
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    }
    EXPECT_EQ(run_cli({"--par", "--confidence"}).err,
              "slot-sim: --confidence cannot be combined with --par (the sheets of --par judge each combo already)\n");
    // --csv alone turns on --par. With --buy it does not, since the CSV then covers only the
    // bought bonus.
    const auto p = parse_slot_sim_args(std::vector<std::string_view>{"--csv"});
    ASSERT_TRUE(p.args);
    EXPECT_TRUE(p.args->par && p.args->csv);
    const auto b = parse_slot_sim_args(std::vector<std::string_view>{"--csv", "--buy", "9"});
    ASSERT_TRUE(b.args);
    EXPECT_FALSE(b.args->par) << "--csv of the bought bonus alone";
    for (std::string_view opt : {"--confidence", "--par", "--csv", "--plot FILE", "--buy B", "--report FILE", "--no-tail"})
        EXPECT_NE(slot_sim_usage().find(opt), std::string_view::npos) << opt;
}

// The exact table's spread columns: SD and volatility index with four decimals, spins with commas.
TEST(SlotSimExactSpread, ColumnsOfTheSd) {
    // An SD of 10 gives the index 16.4500 = 1.645 × 10. The three spin counts equal (1.96 × 10 /
    // e)² for e = 0.001, 0.005 and 0.01: 384,160,000, 15,366,400 and 3,841,600.
    ExactComboResult r;
    r.mode = "CLASSIC";
    r.target_rtp = 95;
    r.spin_sd = 10.0;
    const ExactRowTexts t = exact_row_texts(r, 1);
    EXPECT_EQ(t[16], "10.0000");
    EXPECT_EQ(t[17], "16.4500");
    EXPECT_EQ(t[18], "384,160,000");
    EXPECT_EQ(t[19], "15,366,400");
    EXPECT_EQ(t[20], "3,841,600");
    // An infinite SD makes every spread column from 16 up to EXACT_COLUMN_COUNT print "inf".
    r.spin_sd = std::numeric_limits<double>::infinity();
    const ExactRowTexts inf = exact_row_texts(r, 1);
    for (std::size_t i = 16; i < EXACT_COLUMN_COUNT; ++i) EXPECT_EQ(inf[i], "inf") << i;
    const auto table = exact_rtp_table({0}, {95});
    // The exact SD of a CLASSIC 95 spin is 2.8071 to four decimals.
    EXPECT_EQ(exact_row_texts(table[0], 1)[16], "2.8071");
}

}  // namespace
}  // namespace slot
