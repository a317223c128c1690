/*
 * Pins the symbol catalogue: the text id and display title of each symbol, which symbols count as
 * regular, the line and scatter pay tables with their free-game awards, the mode names, RTP
 * options and calibration constants, and which mode and RTP pairs a Combo accepts. Each test
 * compares a table of expected values with the accessor functions, so any change to a pay, name or
 * limit shows up here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/combo.h"
#include "engine/symbols.h"

namespace slot {
namespace {

// Every symbol's id must be non-empty and parse back to the same symbol; the set reaching 13 shows
// the ids are distinct.
TEST(Symbols, IdsRoundTripAndNamesDifferingFromConstantsAreNotIds) {
    std::set<std::string_view> ids;
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        const auto s = static_cast<Symbol>(i);
        const std::string_view id = symbol_id(s);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(symbol_from_id(id), s) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_EQ(symbol_id(SCATTER), "GOLD_BALL");
    EXPECT_EQ(symbol_id(UMPIRE_COIN), "COIN");
    // The constant names themselves must not parse, because the ids differ from them.
    EXPECT_FALSE(symbol_from_id("SCATTER"));
    EXPECT_FALSE(symbol_from_id("UMPIRE_COIN"));
    EXPECT_FALSE(symbol_from_id(""));
    EXPECT_FALSE(symbol_from_id("coin"));  // ids are exact upper-case texts
}

TEST(Symbols, TitlesOfAllThirteenAndFallbackToId) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"BLACK_PADDLE", "Black Paddle"}, {"RED_PADDLE", "Red Paddle"},   {"TABLE", "Match Table"},
        {"NET", "Tournament Net"},        {"SCOREBOARD", "Scoreboard"},   {"BALL_3STAR", "R40+ Ball"},
        {"BALL_2STAR", "G40+ Ball"},      {"BALL_1STAR", "Practice Ball"}, {"BARRIER", "Butterfly Case"},
        {"COIN", "Net Measure"},          {"RED_CARD", "Red Card"},       {"WILD", "Gold Medal (Wild)"},
        {"GOLD_BALL", "Gold Bonus Balls"},
    };
    // A title is looked up both from the id text and from the Symbol parsed from it, and both
    // lookups must give the same title.
    for (const auto& [id, title] : cases) {
        EXPECT_EQ(symbol_title(id), title) << id;
        EXPECT_EQ(symbol_title(*symbol_from_id(id)), title) << id;
    }
    // An id without a title, including the constant name SCATTER, comes back unchanged.
    EXPECT_EQ(symbol_title("SOMETHING_ELSE"), "SOMETHING_ELSE");
    EXPECT_EQ(symbol_title("SCATTER"), "SCATTER");
}

TEST(Symbols, RegularSymbolsInPayTableOrderWithoutWildAndScatter) {
    const std::string_view expected[] = {"BLACK_PADDLE", "RED_PADDLE", "TABLE",      "NET",
                                         "SCOREBOARD",   "BALL_3STAR", "BALL_2STAR", "BALL_1STAR",
                                         "BARRIER",      "COIN",       "RED_CARD"};
    ASSERT_EQ(REGULAR_SYMBOLS.size(), 11u);
    for (std::size_t i = 0; i < REGULAR_SYMBOLS.size(); ++i) {
        EXPECT_EQ(symbol_id(REGULAR_SYMBOLS[i]), expected[i]);
        EXPECT_TRUE(is_regular(REGULAR_SYMBOLS[i]));
    }
    // is_regular is false for the two symbols left out of REGULAR_SYMBOLS.
    EXPECT_FALSE(is_regular(Symbol::WILD));
    EXPECT_FALSE(is_regular(Symbol::GOLD_BALL));
}

TEST(Symbols, LinePayTable) {
    struct Row {
        Symbol s;
        int pays[4];  // 2, 3, 4, 5 reels; 0 = dash
    };
    // WILD and GOLD_BALL have no line pay at any length; five regular symbols pay on two reels,
    // and the rest start at three.
    const Row rows[] = {
        {Symbol::BLACK_PADDLE, {50, 200, 250, 300}}, {Symbol::RED_PADDLE, {20, 80, 200, 250}},
        {Symbol::TABLE, {10, 40, 100, 150}},         {Symbol::NET, {10, 40, 100, 150}},
        {Symbol::SCOREBOARD, {0, 10, 60, 140}},      {Symbol::BALL_3STAR, {0, 10, 60, 140}},
        {Symbol::BALL_2STAR, {0, 5, 40, 120}},       {Symbol::BALL_1STAR, {0, 5, 40, 120}},
        {Symbol::BARRIER, {0, 5, 20, 100}},          {Symbol::COIN, {2, 5, 20, 100}},
        {Symbol::RED_CARD, {0, 5, 20, 100}},         {Symbol::WILD, {0, 0, 0, 0}},
        {Symbol::GOLD_BALL, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        for (int len = 2; len <= 5; ++len) {
            EXPECT_EQ(line_pay(row.s, len), row.pays[len - 2]) << symbol_id(row.s) << " x" << len;
            // has_line_pay must be true exactly where the pay is above zero, so a dash in the
            // table means no win.
            EXPECT_EQ(has_line_pay(row.s, len), row.pays[len - 2] > 0) << symbol_id(row.s) << " x" << len;
        }
        // No entry for a single reel or out-of-range lengths.
        for (int len : {-1, 0, 1, 6, 100}) EXPECT_EQ(line_pay(row.s, len), 0);
    }
    // The two-reel entry decides the minimum run: the lowest payer COIN has one, SCOREBOARD not.
    EXPECT_EQ(min_run_length(Symbol::COIN), 2);
    // SCOREBOARD has no two-reel entry, so its run must reach reel 3 before it pays.
    EXPECT_EQ(min_run_length(Symbol::SCOREBOARD), 3);
    // The two-reel payers are BLACK_PADDLE, RED_PADDLE, TABLE, NET and COIN.
    int two_reel = 0;
    for (Symbol s : REGULAR_SYMBOLS) two_reel += has_line_pay(s, 2);
    EXPECT_EQ(two_reel, 5);
}

// Counts above five pay and award as five. Two scatters pay only in the free-game table, and
// bonus_games_award gives them 0; their 5 free games come from the separate retrigger constant.
TEST(Symbols, ScatterTablesAndAwards) {
    // count, base pay, free-game pay, award
    const int rows[][4] = {{0, 0, 0, 0},     {1, 0, 0, 0},      {2, 0, 40, 0},    {3, 80, 80, 8},
                           {4, 400, 400, 15}, {5, 800, 800, 20}, {6, 800, 800, 20}, {8, 800, 800, 20}};
    for (const auto& r : rows) {
        EXPECT_EQ(scatter_pay_base(r[0]), r[1]) << r[0];
        EXPECT_EQ(scatter_pay_bonus(r[0]), r[2]) << r[0];
        EXPECT_EQ(bonus_games_award(r[0]), r[3]) << r[0];
    }
    EXPECT_EQ(RETRIGGER_TWO_SCATTER_AWARD, 5);
}

TEST(Symbols, ModesRtpOptionsAndCalibration) {
    EXPECT_EQ(VOLATILITY_MODES[0], "CLASSIC");
    EXPECT_EQ(VOLATILITY_MODES[1], "VOLATILE");
    EXPECT_EQ(VOLATILITY_MODES[2], "EXTREME");
    // Each RTP option equals 88 plus its position, so the options run upwards without gaps.
    for (std::size_t i = 0; i < RTP_OPTIONS.size(); ++i) EXPECT_EQ(RTP_OPTIONS[i], 88 + static_cast<int>(i));
    EXPECT_EQ(RTP_OPTIONS[7], 95);  // the start value of the RTP setting
    // Exact comparison: these constants must be exactly these doubles, not merely close.
    EXPECT_EQ(CALIBRATION_SCALAR, 0.765);
    EXPECT_EQ(VOL_MODE_SCALES, (std::array<double, 3>{1.0, 0.905, 0.835}));
    // Reel 1 allows two paddles, reel 5 all four rows (its cap never removes one).
    EXPECT_EQ(PADDLE_STACK_LIMITS, (std::array<int, 5>{2, 3, 3, 3, 4}));
    EXPECT_EQ(PADDLE_STACK_LIMITS[4], ROWS);
    // check_mode accepts 0 to 2 and throws std::out_of_range on either side of that range.
    EXPECT_THROW(check_mode(-1), std::out_of_range);
    EXPECT_THROW(check_mode(3), std::out_of_range);
    EXPECT_NO_THROW(check_mode(2));
}

// A combo is checked once, when it is made: every mode and RTP the machine offers, nothing else.
TEST(Symbols, CombosAreTheOfferedModesAndRtps) {
    // Every offered mode and RTP builds a Combo that hands back the same mode, RTP and mode name.
    for (int mode = 0; mode < MODE_COUNT; ++mode)
        for (int rtp : RTP_OPTIONS) {
            const Combo c(mode, rtp);
            EXPECT_EQ(c.mode(), mode);
            EXPECT_EQ(c.rtp(), rtp);
            EXPECT_EQ(c.mode_name(), VOLATILITY_MODES[static_cast<std::size_t>(mode)]);
        }
    // Out-of-range modes and RTPs, including RTP 0, throw from the constructor itself.
    for (auto [mode, rtp] : {std::pair{-1, 95}, {3, 95}, {0, 87}, {0, 100}, {2, 0}})
        EXPECT_THROW(Combo(mode, rtp), std::out_of_range) << mode << " " << rtp;
    EXPECT_EQ(Combo(), Combo(0, 95)) << "the start combo: CLASSIC at 95%";
}

}  // namespace
}  // namespace slot
