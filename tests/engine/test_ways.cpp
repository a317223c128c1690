/*
 * Checks the 1024-ways evaluation on hand-written grids: runs of a regular symbol from reel 1
 * through consecutive reels, wilds standing in and, in free games, multiplying, pays scaled by
 * bet, mode and RTP and rounded half to even, and scatter pays with free-game awards. grid_of
 * turns rows of two-letter codes into a Grid. eval runs both the full evaluation and the lean
 * total on it and fails if their totals, awards or scatter counts differ, so every hand test also
 * checks the lean path. Random and drawn grids then compare the two evaluations in bulk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "engine/random.h"
#include "engine/reels.h"
#include "engine/symbols.h"
#include "engine/ways.h"

namespace slot {
namespace {

using S = Symbol;

// Grids are written row by row with two-letter codes, e.g. {"TA NE CO B1 RC", ...}.
Symbol code(const std::string& c) {
    static const std::map<std::string, Symbol> codes{
        {"BP", S::BLACK_PADDLE}, {"RP", S::RED_PADDLE}, {"TA", S::TABLE},      {"NE", S::NET},
        {"SB", S::SCOREBOARD},   {"B3", S::BALL_3STAR}, {"B2", S::BALL_2STAR}, {"B1", S::BALL_1STAR},
        {"BA", S::BARRIER},      {"CO", S::COIN},       {"RC", S::RED_CARD},   {"WI", S::WILD},
        {"GB", S::GOLD_BALL}};
    // at throws std::out_of_range on an unknown or missing code, so a mistyped grid fails the test
    // instead of leaving a cell unset.
    return codes.at(c);
}

// Each of the four strings is one row, and its five tokens fill columns 0 to 4, so g[r][c] is row
// r on reel c+1.
Grid grid_of(const std::array<const char*, 4>& rows) {
    Grid g{};
    for (std::size_t r = 0; r < 4; ++r) {
        std::istringstream in(rows[r]);
        for (std::size_t c = 0; c < 5; ++c) {
            std::string tok;
            in >> tok;
            g[r][c] = code(tok);
        }
    }
    return g;
}

const WinGroup* group_of(const EvalResult& res, Symbol s) {
    for (const auto& g : res.win_groups)
        if (g.symbol == s) return &g;
    return nullptr;
}

// Every result is also checked against the lean evaluation.
EvalResult eval(const Grid& g, const WildMults& m, bool bonus, int vol, int rtp, int bet, bool round = true) {
    EvalResult full = evaluate_1024_ways_core(g, m, bonus, Combo{vol, rtp}, bet, round);
    const WaysTotal lean = evaluate_1024_ways_total(g, m, bonus, Combo{vol, rtp}, bet, round);
    // EXPECT rather than ASSERT: a mismatch is reported, but the full result is still returned for
    // the test's own checks.
    EXPECT_EQ(lean.total_payout, full.total_payout);
    EXPECT_EQ(lean.awarded_spins, full.awarded_spins);
    EXPECT_EQ(lean.scatter_count, full.scatter_count);
    return full;
}

TEST(Ways, NothingContinuesFromReelOne) {
    // Reel 1 holds TABLE, NET and both paddles, while reel 2 has none of them and no wild, so no
    // run gets past reel 1; two scatters in a base game pay and award nothing.
    const Grid g = grid_of({"TA B1 GB SB SB", "NE B1 B2 SB SB", "BP BA B2 GB SB", "RP BA B2 SB SB"});
    const EvalResult res = eval(g, ALL_ONES_MULTS, false, 0, 95, 50);
    EXPECT_EQ(res.total_payout, 0.0);
    EXPECT_TRUE(res.win_groups.empty());
    EXPECT_EQ(res.awarded_spins, 0);
    EXPECT_EQ(res.scatter_count, 2);
    // Cells are {row, column}: the scatters sit at row 0 on reel 3 and row 2 on reel 4.
    EXPECT_EQ(res.scatter_cells, (std::vector<Cell>{{0, 2}, {2, 3}}));
    EXPECT_EQ(res.scatter_pay, 0.0);
}

TEST(Ways, WildOnReelTwoCompletesTwoReelPaysOnly) {
    // TABLE and NET win for two reels through the wild; SCOREBOARD needs three reels.
    const Grid g = grid_of({"TA B1 B2 SB SB", "NE WI B2 SB SB", "SB BA B2 SB SB", "B3 BA B2 SB SB"});
    const EvalResult res = eval(g, ALL_ONES_MULTS, false, 0, 95, 50);
    ASSERT_EQ(res.win_groups.size(), 2u);
    for (Symbol s : {S::TABLE, S::NET}) {
        const WinGroup* wg = group_of(res, s);
        ASSERT_NE(wg, nullptr);
        EXPECT_EQ(wg->length, 2);
        EXPECT_EQ(wg->ways, 1);
        EXPECT_EQ(wg->wild_mult, 1);
        EXPECT_EQ(wg->subtotal, 8.0);  // 10 * 1 * 0.765 = 7.65
    }
    // A group's cells list the symbol on reel 1 and the wild on reel 2 that carried it.
    EXPECT_EQ(group_of(res, S::TABLE)->cells, (std::vector<Cell>{{0, 0}, {1, 1}}));
    EXPECT_EQ(group_of(res, S::NET)->cells, (std::vector<Cell>{{1, 0}, {1, 1}}));
    EXPECT_EQ(res.win_groups[0].symbol, S::TABLE);  // pay-table order
    // Two groups of 8 each. SCOREBOARD and BALL_3STAR on reel 1 also reach reel 2 through the
    // wild, but they have no two-reel pay.
    EXPECT_EQ(res.total_payout, 16.0);
}

// Each wild in a column is a separate way, and with multiplier 1 each adds 1 to the column's wild
// sum: the two wilds on reel 2 give 2 ways and a wild multiplier of 2.
TEST(Ways, TwoPlainWildsInAColumnDoubleTheGroupAndCountTwice) {
    const Grid g = grid_of({"BP WI BP CO B1", "B2 WI B2 CO B1", "B2 B3 B2 CO B1", "B2 B3 B2 CO B1"});
    const EvalResult res = eval(g, ALL_ONES_MULTS, false, 0, 95, 50, false);
    const WinGroup* bp = group_of(res, S::BLACK_PADDLE);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->length, 3);
    EXPECT_EQ(bp->ways, 2);
    EXPECT_EQ(bp->wild_mult, 2);
    EXPECT_EQ(bp->subtotal, 200 * 1.0 * 2 * 2.0 * effective_factor(Combo{0, 95}));
    // Cells run reel by reel, top down: the paddle on reel 1, both wilds on reel 2, then the
    // paddle on reel 3.
    EXPECT_EQ(bp->cells, (std::vector<Cell>{{0, 0}, {0, 1}, {1, 1}, {0, 2}}));
    // BALL_2STAR: three on reel 1, the two wilds, three on reel 3.
    const WinGroup* b2 = group_of(res, S::BALL_2STAR);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->length, 3);
    // Ways multiply per reel: 3 on reel 1, the 2 wilds on reel 2 and 3 on reel 3 give 18, while
    // the wild multiplier stays 2, from reel 2 alone.
    EXPECT_EQ(b2->ways, 3 * 2 * 3);
    EXPECT_EQ(b2->wild_mult, 2);
}

TEST(Ways, FreeGameMultipliersPerColumnAndRunLength) {
    // VOLATILE: 3x wild over a plain wild on reel 2, no wild on reel 3, 5x wild on reel 4.
    const Grid g = grid_of({"BP WI BP RP BA", "TA WI TA WI BA", "NE B3 NE B3 BA", "SB B3 SB B3 BA"});
    WildMults m = ALL_ONES_MULTS;
    m[0][1] = 3;
    m[1][3] = 5;
    const EvalResult res = eval(g, m, true, 1, 95, 50);
    const WinGroup* bp = group_of(res, S::BLACK_PADDLE);  // reels 1-4, the paddle on 4 is absent but wild
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->length, 4);
    // The multiplier is the product, over the reels of the run, of each reel's summed wild
    // multipliers. Reel 2 gives 3 + 1 = 4, reel 3 has no wild and counts 1, and reel 4 gives 5, so
    // 4 x 1 x 5 = 20.
    EXPECT_EQ(bp->wild_mult, 20);
    // Reel 2's two wilds are two ways; reel 4 has only its wild.
    EXPECT_EQ(bp->ways, 1 * 2 * 1 * 1);
    const WinGroup* sb = group_of(res, S::SCOREBOARD);  // SB on 1, wilds on 2, SB on 3, wild on 4
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->length, 4);
    EXPECT_EQ(sb->wild_mult, 20);
    const WinGroup* ne = group_of(res, S::NET);
    ASSERT_NE(ne, nullptr);
    EXPECT_EQ(ne->length, 4);
    // RED_PADDLE: nothing on reel 1. TABLE ends on reel 4? TA on 1, wild 2, TA 3, wild 4 -> 4.
    EXPECT_EQ(group_of(res, S::RED_PADDLE), nullptr);
    // A run ending on reel 3 gets only reel 2's sum: COIN is absent from reel 1, so build one.
    const Grid g2 = grid_of({"CO WI B2 RP BA", "TA WI TA B1 BA", "NE B3 NE B3 BA", "SB B3 SB B3 BA"});
    const EvalResult r2 = eval(g2, m, true, 1, 95, 50);
    const WinGroup* co = group_of(r2, S::COIN);
    ASSERT_NE(co, nullptr);
    EXPECT_EQ(co->length, 2);
    // COIN's run ends on reel 2, so only reel 2's sum of 4 counts and reel 4's 5x wild does not.
    EXPECT_EQ(co->wild_mult, 4);
    const WinGroup* ta = group_of(r2, S::TABLE);
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(ta->length, 3);
    // TABLE runs to reel 3, because reel 4 has neither TABLE nor a wild in this grid; it again
    // picks up only reel 2's 4.
    EXPECT_EQ(ta->wild_mult, 4);
}

TEST(Ways, LargestGroupMultipliers) {
    // Reels 2 to 4 each with a top multiplier wild and a second, plain wild.
    const Grid g = grid_of({"BP WI WI WI BP", "B1 WI WI WI B2", "B1 B3 B3 B3 B2", "B1 B3 B3 B3 B2"});
    // Each of reels 2 to 4 sums its top wild plus 1. That gives 3+1=4 and 4^3 = 64 in CLASSIC,
    // 5+1=6 and 216 in VOLATILE, and 10+1=11 and 1331 in EXTREME; reels 1 and 5 hold no wild.
    const std::pair<int, std::int64_t> cases[] = {{0, 64}, {1, 216}, {2, 1331}};
    const int top[] = {3, 5, 10};
    for (const auto& [mode, expected] : cases) {
        WildMults m = ALL_ONES_MULTS;
        for (std::size_t c = 1; c <= 3; ++c) m[0][c] = top[mode];
        const EvalResult res = eval(g, m, true, mode, 95, 50);
        const WinGroup* bp = group_of(res, S::BLACK_PADDLE);
        ASSERT_NE(bp, nullptr);
        EXPECT_EQ(bp->length, 5);
        // Two wilds on each of reels 2 to 4 give 2 x 2 x 2 = 8 ways.
        EXPECT_EQ(bp->ways, 8);
        EXPECT_EQ(bp->wild_mult, expected) << "mode " << mode;
    }
}

TEST(Ways, RoundingTiesToEvenAndSmallestPays) {
    struct Case {
        const char* name;
        std::array<const char*, 4> rows;
        Symbol sym;
        int vol, rtp, bet;
        double raw;     // exact double expected when rounding is off (0 = not checked)
        double paid;
    };
    // Bet 25 scales by 0.5, and the result is rounded half to even. BLACK_PADDLE x3 at bet 25 is
    // 200 x 0.5 x 0.765 = 76.5 and pays 76; x5 at bet 50 is 300 x 0.765 = 229.5 and pays 230.
    // Two-reel COIN at bet 50 is 1.53 in CLASSIC and pays 2, or 1.38 in VOLATILE and 1.28 in
    // EXTREME, each paying 1.
    const Case cases[] = {
        {"3-reel black paddle, bet 25", {"BP BP BP B1 B1", "B2 B3 B3 B1 B1", "B2 B3 B3 B1 B1", "B2 B3 B3 B1 B1"},
         S::BLACK_PADDLE, 0, 95, 25, 76.5, 76},
        {"5-reel black paddle, bet 50", {"BP BP BP BP BP", "B2 B3 B3 B1 B1", "B2 B3 B3 B1 B1", "B2 B3 B3 B1 B1"},
         S::BLACK_PADDLE, 0, 95, 50, 229.5, 230},
        {"2-reel coin, EXTREME 88 bet 25", {"CO CO BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA"},
         S::COIN, 2, 88, 25, 0, 1},
        {"2-reel coin, CLASSIC 95 bet 50", {"CO CO BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA"},
         S::COIN, 0, 95, 50, 0, 2},
        {"2-reel coin, VOLATILE 95 bet 50", {"CO CO BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA"},
         S::COIN, 1, 95, 50, 0, 1},
        {"2-reel coin, EXTREME 95 bet 50", {"CO CO BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA", "B2 B3 BA BA BA"},
         S::COIN, 2, 95, 50, 0, 1},
    };
    for (const auto& c : cases) {
        const Grid g = grid_of(c.rows);
        const EvalResult rounded = eval(g, ALL_ONES_MULTS, false, c.vol, c.rtp, c.bet);
        const EvalResult raw = eval(g, ALL_ONES_MULTS, false, c.vol, c.rtp, c.bet, false);
        const WinGroup* wr = group_of(rounded, c.sym);
        const WinGroup* wx = group_of(raw, c.sym);
        ASSERT_NE(wr, nullptr) << c.name;
        ASSERT_NE(wx, nullptr) << c.name;
        EXPECT_EQ(wr->subtotal, c.paid) << c.name;
        if (c.raw != 0) {
            EXPECT_EQ(wx->subtotal, c.raw) << c.name;
        }
    }
    // The smallest raw pay of any group is about 0.59 and still pays 1.
    const EvalResult tiny = eval(grid_of(cases[2].rows), ALL_ONES_MULTS, false, 2, 88, 25, false);
    // EXTREME at 88% and bet 25: 2 x 0.5 x 0.835 x 0.765 x 88/95 is about 0.5917, which rounds to
    // the 1 checked above.
    EXPECT_NEAR(group_of(tiny, S::COIN)->subtotal, 2 * 0.5 * 0.835 * 0.765 * 88 / 95.0, 1e-12);
    EXPECT_NEAR(group_of(tiny, S::COIN)->subtotal, 0.59, 0.01);
}

TEST(Ways, ScatterPaysAndAwards) {
    struct Case {
        int scatters;
        bool bonus;
        int vol;
        double pay;
        int award;
    };
    // Bet 50, RTP 95; pays are the scaled scatter pays of the pay table.
    const Case cases[] = {
        {2, false, 0, 0, 0},    {2, true, 0, 31, 5},    {2, true, 1, 28, 5},    {2, true, 2, 26, 5},
        {3, false, 0, 61, 8},   {4, false, 0, 306, 15}, {5, false, 0, 612, 20}, {3, true, 0, 61, 8},
        {3, false, 1, 55, 8},   {4, false, 1, 277, 15}, {5, false, 1, 554, 20}, {3, false, 2, 51, 8},
        {4, false, 2, 256, 15}, {5, false, 2, 511, 20}, {1, true, 0, 0, 0},     {0, true, 2, 0, 0},
    };
    // At bet 50 and RTP 95, three scatters give 80 x 0.765 = 61.2 and pay 61; in VOLATILE, 80 x
    // 0.905 x 0.765 = 55.4 pays 55. Two in a free game give 40 x 0.765 = 30.6, paid 31, with the
    // retrigger award of 5. Reel 1's B1/B2 never meet reel 2's B3/BA, so total_payout equals the
    // scatter pay.
    for (const auto& c : cases) {
        // Scatters on reel 1 downwards, then reel 2, ...; the rest never wins.
        Grid g = grid_of({"B1 B3 B1 B3 B1", "B2 BA B2 BA B2", "B1 B3 B1 B3 B1", "B2 BA B2 BA B2"});
        // Scatters replace row 0 of reels 1 to n, so at most five fit here; more than five are
        // tested next.
        for (int k = 0; k < c.scatters; ++k) g[0][static_cast<std::size_t>(k)] = S::GOLD_BALL;
        const EvalResult res = eval(g, ALL_ONES_MULTS, c.bonus, c.vol, 95, 50);
        EXPECT_EQ(res.scatter_count, c.scatters);
        EXPECT_EQ(res.scatter_pay, c.pay) << c.scatters << (c.bonus ? " free game" : " base") << " mode " << c.vol;
        EXPECT_EQ(res.awarded_spins, c.award) << c.scatters << " mode " << c.vol;
        EXPECT_EQ(res.total_payout, c.pay);
    }
}

// Eight scatters: the count and the cells keep all eight, but pay and award are those of five (800
// x 0.765 = 612, and 20 games) in both the base game and a free game.
TEST(Ways, MoreThanFiveScattersPayAsFiveAndKeepTheirCount) {
    const Grid g = grid_of({"GB GB GB GB GB", "GB B3 B1 GB GB", "B1 B3 B1 B3 B1", "B2 BA B2 BA B2"});
    for (bool bonus : {false, true}) {
        const EvalResult res = eval(g, ALL_ONES_MULTS, bonus, 0, 95, 50);
        EXPECT_EQ(res.scatter_count, 8);
        EXPECT_EQ(res.scatter_cells.size(), 8u);
        EXPECT_EQ(res.scatter_cells.front(), (Cell{0, 0}));
        EXPECT_EQ(res.scatter_cells[1], (Cell{1, 0}));  // column by column, top down
        EXPECT_EQ(res.scatter_pay, 612.0);
        EXPECT_EQ(res.awarded_spins, 20);
    }
}

TEST(Ways, ScatterIsNeitherTargetNorWild) {
    // Reel 2 holds only scatters and other symbols: TABLE's run stops at reel 1.
    const Grid g = grid_of({"TA GB TA TA TA", "TA GB TA TA TA", "B1 B2 TA TA TA", "B1 B2 TA TA TA"});
    const EvalResult res = eval(g, ALL_ONES_MULTS, true, 0, 95, 50);
    EXPECT_EQ(group_of(res, S::TABLE), nullptr);
    EXPECT_EQ(res.scatter_count, 2);
    // Two scatters in a free game still give the retrigger award of 5, although no line wins.
    EXPECT_EQ(res.awarded_spins, 5);
}

TEST(Ways, MissingOrStaleMultiplierEntries) {
    // A wild whose entry is missing (0) counts as a plain wild; an entry under a non-wild is ignored.
    const Grid g = grid_of({"BP WI GB B2 B2", "B1 B3 BP B2 B2", "B1 B3 B1 B2 B2", "B1 B3 B1 B2 B2"});
    WildMults m{};  // all zero
    m[0][2] = 7;    // left behind under a scatter
    const EvalResult res = eval(g, m, true, 0, 95, 50);
    const WinGroup* bp = group_of(res, S::BLACK_PADDLE);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->length, 3);
    // The 7 under the scatter on reel 3 is not picked up, and the zero under the wild counts as 1,
    // so the multiplier stays 1.
    EXPECT_EQ(bp->wild_mult, 1);
}

TEST(Ways, RoundingOffKeepsRealsAndTheirSum) {
    const Grid g = grid_of({"BP BP BP CO CO", "CO CO B1 CO CO", "GB B3 GB B1 GB", "B2 B3 B1 B2 B2"});
    // Bet 75, VOLATILE at 93%. With rounding off, each group's subtotal stays a real and the total
    // is their exact sum plus the scatter pay. With rounding on, each subtotal is round_half_even
    // of the raw one, group by group in the same order.
    const EvalResult raw = eval(g, ALL_ONES_MULTS, false, 1, 93, 75, false);
    const EvalResult rounded = eval(g, ALL_ONES_MULTS, false, 1, 93, 75, true);
    ASSERT_EQ(raw.win_groups.size(), rounded.win_groups.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < raw.win_groups.size(); ++i) {
        sum += raw.win_groups[i].subtotal;
        EXPECT_EQ(rounded.win_groups[i].subtotal,
                  static_cast<double>(round_half_even(raw.win_groups[i].subtotal)));
    }
    sum += raw.scatter_pay;
    EXPECT_EQ(raw.total_payout, sum);
    // The three scatters on row 2 give a pay that is not whole, which shows the scatter pay is
    // left unrounded when rounding is off.
    EXPECT_NE(raw.scatter_pay, std::floor(raw.scatter_pay));
    EXPECT_EQ(raw.awarded_spins, 8);
}

TEST(Ways, ScaledPayEqualsOneWayWithoutMultiplier) {
    // The pay table quotes exactly what one way pays, for every symbol, length, bet, mode and RTP.
    for (Symbol target : REGULAR_SYMBOLS) {
        for (int len = min_run_length(target); len <= 5; ++len) {
            Grid g{};
            // Fillers differ per reel so no other run passes reel 2.
            const Symbol fill[5] = {S::BALL_3STAR, S::BALL_2STAR, S::BARRIER, S::SCOREBOARD, S::RED_CARD};
            // Each column gets one filler on all four rows, and row 0 of the first len columns is
            // replaced by the target. A filler equal to the target becomes GOLD_BALL, so the run
            // ends exactly at len.
            for (std::size_t c = 0; c < 5; ++c) {
                Symbol f = fill[c] == target ? S::GOLD_BALL : fill[c];
                for (std::size_t r = 0; r < 4; ++r) g[r][c] = f;
                if (static_cast<int>(c) < len) g[0][c] = target;
            }
            for (int vol = 0; vol < 3; ++vol)
                for (int rtp : RTP_OPTIONS)
                    for (int bet = 25; bet <= 500; bet += 25) {
                        // A free game with all multipliers 1 and a single way, so the subtotal
                        // must equal scaled_pay of the bare line pay; the loops cover 3 modes,
                        // every RTP option and bets 25 to 500 in steps of 25.
                        const EvalResult res = evaluate_1024_ways_core(g, ALL_ONES_MULTS, true, Combo{vol, rtp}, bet);
                        const WinGroup* wg = group_of(res, target);
                        ASSERT_NE(wg, nullptr);
                        ASSERT_EQ(wg->length, len);
                        ASSERT_EQ(wg->subtotal, static_cast<double>(scaled_pay(line_pay(target, len), bet, Combo{vol, rtp})))
                            << symbol_id(target) << " x" << len << " bet " << bet;
                    }
        }
    }
}

TEST(Ways, LeanEvaluationEqualsFullOnRandomGrids) {
    Rng rng(8080);
    for (int i = 0; i < 200000; ++i) {
        // Few distinct symbols per grid so that long runs, wilds everywhere (reel 1 too) and many
        // scatters all occur.
        const int alphabet = 3 + static_cast<int>(rng.below(11));
        // pick may repeat symbols, and each cell draws from its first 3 to 13 entries.
        std::array<Symbol, 13> pick{};
        for (auto& s : pick) s = static_cast<Symbol>(rng.below(SYMBOL_COUNT));
        Grid g{};
        WildMults m{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 5; ++c) {
                g[r][c] = pick[rng.below(static_cast<std::uint64_t>(alphabet))];
                m[r][c] = static_cast<int>(rng.below(12));  // 0 is a missing entry
            }
        const bool bonus = rng.below(2) == 1;
        const int vol = static_cast<int>(rng.below(3));
        // RTP runs 88 to 99 and bet 25 to 500 in steps of 25, with rounding on or off at random.
        const int rtp = 88 + static_cast<int>(rng.below(12));
        const int bet = 25 * (1 + static_cast<int>(rng.below(20)));
        const bool round = rng.below(2) == 1;
        const EvalResult full = evaluate_1024_ways_core(g, m, bonus, Combo{vol, rtp}, bet, round);
        const WaysTotal lean = evaluate_1024_ways_total(g, m, bonus, Combo{vol, rtp}, bet, round);
        ASSERT_EQ(lean.total_payout, full.total_payout) << i;
        ASSERT_EQ(lean.awarded_spins, full.awarded_spins) << i;
        ASSERT_EQ(lean.scatter_count, full.scatter_count) << i;
    }
    // And on drawn grids, the simulation's case: bet 50, rounding off.
    for (int vol = 0; vol < 3; ++vol) {
        const ReelPools pools = get_calibrated_reel_pools(vol);
        for (int i = 0; i < 50000; ++i) {
            // One drawn grid in three is a free game; the draws continue the same generator stream
            // used for the random grids.
            const bool bonus = i % 3 == 0;
            const Outcome o = generate_grid_outcome(pools, bonus, Combo{vol, 95}, rng);
            const EvalResult full = evaluate_1024_ways_core(o.grid, o.wild_mults, bonus, Combo{vol, 95}, 50, false);
            const WaysTotal lean = evaluate_1024_ways_total(o.grid, o.wild_mults, bonus, Combo{vol, 95}, 50, false);
            ASSERT_EQ(lean.total_payout, full.total_payout);
            ASSERT_EQ(lean.awarded_spins, full.awarded_spins);
        }
    }
}

TEST(Ways, RejectsUnknownMode) {
    const Grid g{};
    // Modes 3 and -1 must throw std::out_of_range; the symbols tests show the Combo constructor
    // already rejects both.
    EXPECT_THROW(evaluate_1024_ways_core(g, ALL_ONES_MULTS, false, Combo{3, 95}, 50), std::out_of_range);
    EXPECT_THROW(evaluate_1024_ways_total(g, ALL_ONES_MULTS, false, Combo{-1, 95}, 50), std::out_of_range);
}

}  // namespace
}  // namespace slot
