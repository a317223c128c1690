/*
 * Pins the pricing figures to exact integers. round_half_even rounds ties to the even neighbour
 * and saturates out-of-range input. effective_factor builds the pay scale from RTP, mode and a
 * fixed 0.765. bonus_price, max_jackpot and scaled_pay turn a bet and a Combo of mode and RTP into
 * whole amounts. Modes and RTPs outside the offered sets end in std::out_of_range, and bets of
 * zero or less price to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/pricing.h"
#include "engine/symbols.h"

namespace slot {
namespace {

// Exact ties go to the even integer on both sides of zero (-2.5 gives -2, -1.5 gives -2). Values a
// hair off the half go to the nearer integer.
TEST(RoundHalfEven, Cases) {
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},   {0.5, 0},    {1.5, 2},    {2.5, 2},     {3.5, 4},      {76.5, 76},  {229.5, 230},
        {0.49999999999999994, 0}, {0.5000000000000001, 1},  {2.4999999, 2}, {2.5000001, 3},
        {-0.5, 0},  {-1.5, -2},  {-2.5, -2},  {-2.6, -3},   {-0.4, 0},     {1e15 + 0.5, 1000000000000000},
        {4503599627370497.0, 4503599627370497},  // above 2^52 every double is whole
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(round_half_even(x), want) << x;
    // NaN has no integer, so it maps to 0 rather than throwing.
    EXPECT_EQ(round_half_even(std::nan("")), 0);
    // Values beyond the int64 range, infinities included, saturate at its ends.
    EXPECT_EQ(round_half_even(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(round_half_even(-INFINITY), std::numeric_limits<std::int64_t>::min());
}

// Compared with exact equality, so the engine must multiply in the same order: rtp / 95.0 first,
// then 0.765, then the mode scale. Another grouping can differ in the last bit.
TEST(Pricing, EffectiveFactorMultipliesInTheGivenOrder) {
    for (int vol = 0; vol < 3; ++vol)
        for (int rtp : RTP_OPTIONS)
            EXPECT_EQ(effective_factor(Combo{vol, rtp}), rtp / 95.0 * 0.765 * VOL_MODE_SCALES[static_cast<std::size_t>(vol)]);
    EXPECT_EQ(effective_factor(Combo{0, 95}), 0.765);
}

// Each of the 36 combos (3 modes by 12 RTPs) has one whole multiple of the bet, checked for every
// bet from 25 to 500 in steps of 25. Within a mode the multiple never falls as RTP rises.
TEST(Pricing, BonusPriceMultiplesForAll36CombosAndEveryBet) {
    const int multiples[3][12] = {
        {23, 23, 23, 23, 24, 24, 24, 24, 25, 25, 25, 26},
        {28, 29, 29, 29, 30, 30, 30, 30, 31, 31, 31, 32},
        {36, 36, 36, 37, 37, 38, 38, 38, 39, 39, 40, 40},
    };
    for (int vol = 0; vol < 3; ++vol)
        for (std::size_t i = 0; i < RTP_OPTIONS.size(); ++i)
            for (int bet = 25; bet <= 500; bet += 25)
                ASSERT_EQ(bonus_price(bet, Combo{vol, RTP_OPTIONS[i]}), std::int64_t{multiples[vol][i]} * bet)
                    << VOLATILITY_MODES[static_cast<std::size_t>(vol)] << " " << RTP_OPTIONS[i] << " bet " << bet;
}

TEST(Pricing, BonusPriceQuotedFigures) {
    // Each figure is the table multiple times the bet, e.g. 50 × 24 = 1200 here and 500 × 36 =
    // 18000 below.
    EXPECT_EQ(bonus_price(50, Combo{0, 95}), 1200);
    EXPECT_EQ(bonus_price(50, Combo{1, 95}), 1500);
    EXPECT_EQ(bonus_price(50, Combo{2, 95}), 1900);
    EXPECT_EQ(bonus_price(25, Combo{0, 88}), 575);
    EXPECT_EQ(bonus_price(500, Combo{2, 99}), 20000);
    EXPECT_EQ(bonus_price(500, Combo{2, 90}), 18000);  // exact quotient 36 is not lifted
    // An RTP the machine does not offer never reaches the price: the combo refuses it. Nothing
    // for no bet.
    EXPECT_THROW(bonus_price(50, Combo(0, 1)), std::out_of_range);
    EXPECT_THROW(bonus_price(50, Combo(0, 0)), std::out_of_range);
    // Zero and negative bets price to 0 instead of throwing.
    EXPECT_EQ(bonus_price(0, Combo{0, 95}), 0);
    EXPECT_EQ(bonus_price(-25, Combo{0, 95}), 0);
    EXPECT_THROW(bonus_price(50, Combo{3, 95}), std::out_of_range);
}

TEST(Pricing, MaxJackpotTable) {
    struct Case {
        int vol, bet, rtp;
        std::int64_t want;
    };
    const Case cases[] = {
        {0, 50, 95, 99144},   {0, 25, 88, 45919},   {0, 500, 99, 1033185},
        {1, 50, 95, 415395},  {1, 25, 88, 192393},  {1, 500, 99, 4328853},
        {2, 50, 95, 3066120}, {2, 25, 88, 1420098}, {2, 500, 99, 31952198},
    };
    for (const auto& c : cases) EXPECT_EQ(max_jackpot(c.bet, Combo{c.vol, c.rtp}), c.want) << c.vol << " " << c.bet << " " << c.rtp;
}

TEST(Pricing, ScaledLineAndScatterPays) {
    // Bet 50, RTP 95.
    EXPECT_EQ(scaled_pay(line_pay(Symbol::TABLE, 4), 50, Combo{0, 95}), 76);           // 76.5
    EXPECT_EQ(scaled_pay(line_pay(Symbol::BLACK_PADDLE, 5), 50, Combo{0, 95}), 230);   // 229.5
    EXPECT_EQ(scaled_pay(line_pay(Symbol::COIN, 2), 50, Combo{0, 95}), 2);
    // The same coin pay gives 2 in mode 0 but 1 in modes 1 and 2, so the mode scale shrinks small
    // pays too.
    EXPECT_EQ(scaled_pay(line_pay(Symbol::COIN, 2), 50, Combo{1, 95}), 1);
    EXPECT_EQ(scaled_pay(line_pay(Symbol::COIN, 2), 50, Combo{2, 95}), 1);
    // Scatter pays at bet 50 and RTP 95 fall with each higher mode.
    const int scatter[3][4] = {{61, 306, 612, 31}, {55, 277, 554, 28}, {51, 256, 511, 26}};
    for (int vol = 0; vol < 3; ++vol) {
        EXPECT_EQ(scaled_pay(BASE_SCATTER_PAYS_BASE[3], 50, Combo{vol, 95}), scatter[vol][0]);
        EXPECT_EQ(scaled_pay(BASE_SCATTER_PAYS_BASE[4], 50, Combo{vol, 95}), scatter[vol][1]);
        EXPECT_EQ(scaled_pay(BASE_SCATTER_PAYS_BASE[5], 50, Combo{vol, 95}), scatter[vol][2]);
        EXPECT_EQ(scaled_pay(BASE_SCATTER_PAYS_BONUS[2], 50, Combo{vol, 95}), scatter[vol][3]);
    }
    // Bet 25, RTP 95, CLASSIC: the three-reel BLACK_PADDLE tie goes down to 76.
    EXPECT_EQ(scaled_pay(200, 25, Combo{0, 95}), 76);
}

// Each mode's text lists the wild multipliers that mode can give; a mode past 2 throws.
TEST(Pricing, WildMultiplierTexts) {
    EXPECT_EQ(wild_desc(0), "2x or 3x");
    EXPECT_EQ(wild_desc(1), "2x, 3x, or 5x");
    EXPECT_EQ(wild_desc(2), "2x, 3x, 5x, or 10x");
    EXPECT_THROW(wild_desc(3), std::out_of_range);
}

}  // namespace
}  // namespace slot
