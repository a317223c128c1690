/*
 * Checks the calibrated reel pools and the grid draw built on them. get_calibrated_reel_pools
 * gives five weighted pools per mode, and generate_grid_outcome draws four distinct entries per
 * reel. Repeated symbols in a column are then capped with random replacements by the rules
 * clean_column applies. In bonus draws the topmost wild on reels 2 to 4 gets a multiplier chosen
 * against the odds of multiplier_odds. reference_draw restates the whole draw, and the engine must
 * consume the Rng in exactly its order and number of calls, so seeded runs stay repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/reels.h"
#include "engine/symbols.h"
#include "stats_util.h"

namespace slot {
namespace {

using S = Symbol;

int count_of(const ReelPool& pool, Symbol s) { return static_cast<int>(std::count(pool.begin(), pool.end(), s)); }

// Pools shrink from mode 0 to mode 2, and reels 2 and 3 are the longest in every mode.
TEST(ReelPools, SizesPerModeAndColumn) {
    const int sizes[3][5] = {{126, 128, 128, 126, 124}, {123, 125, 125, 123, 121}, {121, 123, 123, 121, 119}};
    for (int mode = 0; mode < 3; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        for (int c = 0; c < COLS; ++c) {
            EXPECT_EQ(static_cast<int>(pools[static_cast<std::size_t>(c)].size()), sizes[mode][c])
                << VOLATILITY_MODES[static_cast<std::size_t>(mode)] << " reel " << c + 1;
        }
    }
    // Modes outside 0 to 2, on either side, throw std::out_of_range.
    EXPECT_THROW(get_calibrated_reel_pools(3), std::out_of_range);
    EXPECT_THROW(get_calibrated_reel_pools(-1), std::out_of_range);
}

// The counts add up to the sizes above, e.g. mode 0 reel 1: 2+3+5+5 = 15 high, 108 fixed, no wilds
// and 3 scatters make 126. Reel 2 adds 2 wilds for 128.
TEST(ReelPools, WeightsWildsAndScattersPerColumn) {
    // High-symbol weights by mode: rounding ties to even and floors (EXTREME paddle 1.36 -> 2).
    const int high[3][4] = {{2, 3, 5, 5}, {2, 2, 4, 4}, {2, 2, 3, 3}};
    const std::pair<Symbol, int> fixed[] = {{S::SCOREBOARD, 10}, {S::BALL_3STAR, 12}, {S::BALL_2STAR, 14},
                                            {S::BALL_1STAR, 16}, {S::BARRIER, 18},    {S::COIN, 20},
                                            {S::RED_CARD, 18}};
    // Only reels 2 to 4 carry wilds, two each.
    const int wilds[5] = {0, 2, 2, 2, 0};
    // Reels 1 to 3 hold three scatters, and reels 4 and 5 hold one.
    const int scatters[5] = {3, 3, 3, 1, 1};
    for (int mode = 0; mode < 3; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        for (int c = 0; c < COLS; ++c) {
            const ReelPool& p = pools[static_cast<std::size_t>(c)];
            EXPECT_EQ(count_of(p, S::BLACK_PADDLE), high[mode][0]);
            EXPECT_EQ(count_of(p, S::RED_PADDLE), high[mode][1]);
            EXPECT_EQ(count_of(p, S::TABLE), high[mode][2]);
            EXPECT_EQ(count_of(p, S::NET), high[mode][3]);
            for (const auto& [s, w] : fixed) EXPECT_EQ(count_of(p, s), w) << symbol_id(s);
            EXPECT_EQ(count_of(p, S::WILD), wilds[c]) << "reel " << c + 1;
            EXPECT_EQ(count_of(p, S::GOLD_BALL), scatters[c]) << "reel " << c + 1;
        }
    }
}

TEST(ReelPools, EntryOrder) {
    // Weighted entries symbol by symbol, then the wilds, then the extra scatters.
    const ReelPools pools = get_calibrated_reel_pools(0);
    // Mode 0 reel 2 has 128 entries. Indexes 0 to 123 are the weighted block in enum order, ending
    // with its one GOLD_BALL. p[2] is RED_PADDLE because BLACK_PADDLE's weight of 2 fills indexes
    // 0 and 1.
    const ReelPool& p = pools[1];
    EXPECT_EQ(p.front(), S::BLACK_PADDLE);
    EXPECT_EQ(p[2], S::RED_PADDLE);
    EXPECT_EQ(p[123], S::GOLD_BALL);  // the weighted single one
    EXPECT_EQ(p[124], S::WILD);
    EXPECT_EQ(p[125], S::WILD);
    EXPECT_EQ(p[126], S::GOLD_BALL);
    EXPECT_EQ(p[127], S::GOLD_BALL);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.begin() + 124,
                               [](Symbol a, Symbol b) { return static_cast<int>(a) < static_cast<int>(b); }));
}

// At RTP 95 the odds are the base percentages. Other RTPs scale each multiplier above 2x by rtp /
// 95, and 2x takes the rest. For example, mode 0 3x at RTP 88 is 45 × 88 / 95 = 41.68, which
// leaves 58.32 for 2x.
TEST(MultiplierOdds, PercentTable) {
    struct Row {
        int mode;
        int mult_place;  // 0: 10x, 1: 5x, 2: 3x, 3: 2x
        double pct88, pct95, pct99;
    };
    const Row rows[] = {
        {0, 2, 41.68, 45.00, 46.89}, {0, 3, 58.32, 55.00, 53.11}, {1, 1, 11.12, 12.00, 12.51},
        {1, 2, 32.42, 35.00, 36.47}, {1, 3, 56.46, 53.00, 51.02}, {2, 0, 4.63, 5.00, 5.21},
        {2, 1, 13.89, 15.00, 15.63}, {2, 2, 27.79, 30.00, 31.26}, {2, 3, 53.68, 50.00, 47.89},
    };
    for (const auto& r : rows) {
        const int rtps[3] = {88, 95, 99};
        const double pcts[3] = {r.pct88, r.pct95, r.pct99};
        for (int i = 0; i < 3; ++i) {
            const double p = multiplier_odds(Combo{r.mode, rtps[i]})[static_cast<std::size_t>(r.mult_place)] * 100.0;
            // The 0.005 tolerance covers the table's rounding to two places.
            EXPECT_NEAR(p, pcts[i], 0.005 + 1e-9) << "mode " << r.mode << " rtp " << rtps[i];
        }
    }
    // Multipliers a mode does not have get no chance.
    EXPECT_EQ(multiplier_odds(Combo{0, 95})[0], 0.0);
    EXPECT_EQ(multiplier_odds(Combo{0, 95})[1], 0.0);
    EXPECT_EQ(multiplier_odds(Combo{1, 99})[0], 0.0);
}

TEST(MultiplierOdds, StrictThresholds) {
    // u exactly at a cumulated threshold goes to the next lower multiplier.
    struct Case {
        int mode;
        double u;
        int expected;
    };
    // s is the RTP 88 scale. Each threshold is built from the same products and sums as the draw,
    // so it is the same double the engine compares against.
    const double s = 88 / 95.0;
    const Case cases[] = {
        {0, 0.0, 3},
        {0, std::nextafter(0.45 * s, 0.0), 3},
        {0, 0.45 * s, 2},
        {0, 0.999999, 2},
        {1, 0.0, 5},
        {1, 0.12 * s, 3},
        {1, std::nextafter(0.12 * s + 0.35 * s, 0.0), 3},
        {1, 0.12 * s + 0.35 * s, 2},
        {2, std::nextafter(0.05 * s, 0.0), 10},
        {2, 0.05 * s, 5},
        {2, 0.05 * s + 0.15 * s, 3},
        {2, 0.05 * s + 0.15 * s + 0.3 * s, 2},
    };
    // A mode past 2 throws instead of giving a multiplier.
    for (const auto& c : cases) EXPECT_EQ(multiplier_for(c.u, Combo{c.mode, 88}), c.expected) << c.mode << " " << c.u;
    EXPECT_THROW(multiplier_for(0.5, Combo{3, 95}), std::out_of_range);
}

// The clean-up passes on given picks: which cells stay, and which outcomes the replaced ones may
// take. Every case runs with many seeds so all replacement choices show up.
TEST(CleanColumn, PassCases) {
    struct Case {
        const char* name;
        int col;
        std::array<Symbol, 4> picks;
        // An empty list means the row must keep its pick; otherwise the row may end as any listed
        // symbol.
        std::array<std::vector<Symbol>, 4> allowed;  // empty = must stay as picked
    };
    // Scatters and paddles are refilled from the three symbols of any3, and the other capped
    // symbols from the two of any2.
    const std::vector<Symbol> any3{S::BALL_1STAR, S::RED_CARD, S::COIN};
    const std::vector<Symbol> any2{S::BALL_1STAR, S::COIN};
    const Case cases[] = {
        {"scatters: the topmost stays", 0, {S::NET, S::GOLD_BALL, S::GOLD_BALL, S::GOLD_BALL},
         {std::vector<Symbol>{}, {}, any3, any3}},
        {"two paddles on reel 1 stay", 0, {S::BLACK_PADDLE, S::RED_PADDLE, S::BLACK_PADDLE, S::RED_PADDLE},
         {std::vector<Symbol>{}, {}, {}, {}}},
        {"third red paddle on reel 1 goes", 0, {S::RED_PADDLE, S::RED_PADDLE, S::NET, S::RED_PADDLE},
         {std::vector<Symbol>{}, {}, {}, any3}},
        {"three red paddles stay on reel 2", 1, {S::RED_PADDLE, S::RED_PADDLE, S::NET, S::RED_PADDLE},
         {std::vector<Symbol>{}, {}, {}, {}}},
        {"four paddles stay on reel 5", 4, {S::BLACK_PADDLE, S::BLACK_PADDLE, S::BLACK_PADDLE, S::BLACK_PADDLE},
         {std::vector<Symbol>{}, {}, {}, {}}},
        {"fourth black paddle goes on reel 4", 3,
         {S::BLACK_PADDLE, S::BLACK_PADDLE, S::BLACK_PADDLE, S::BLACK_PADDLE},
         {std::vector<Symbol>{}, {}, {}, any3}},
        {"third table goes", 2, {S::TABLE, S::TABLE, S::TABLE, S::WILD}, {std::vector<Symbol>{}, {}, any2, {}}},
        {"three red cards and a practice ball", 1, {S::RED_CARD, S::BALL_1STAR, S::RED_CARD, S::RED_CARD},
         {std::vector<Symbol>{}, {}, {}, any2}},
        {"four coins: lower two re-chosen, may come back as coins", 0, {S::COIN, S::COIN, S::COIN, S::COIN},
         {std::vector<Symbol>{}, {}, any2, any2}},
        {"four practice balls: replacements are not tested again", 3,
         {S::BALL_1STAR, S::BALL_1STAR, S::BALL_1STAR, S::BALL_1STAR}, {std::vector<Symbol>{}, {}, any2, any2}},
        {"two wilds are never touched", 2, {S::WILD, S::WILD, S::COIN, S::COIN}, {std::vector<Symbol>{}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        std::map<std::array<Symbol, 4>, int> outcomes;
        // With 200 seeds every replacement combination turns up, so the count below can demand all
        // of them and no others.
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            Rng rng(seed);
            auto picks = c.picks;
            clean_column(picks, c.col, rng);
            for (std::size_t r = 0; r < 4; ++r) {
                if (c.allowed[r].empty()) {
                    EXPECT_EQ(picks[r], c.picks[r]) << c.name << " row " << r;
                } else {
                    EXPECT_NE(std::find(c.allowed[r].begin(), c.allowed[r].end(), picks[r]), c.allowed[r].end())
                        << c.name << " row " << r;
                }
            }
            ++outcomes[picks];
        }
        std::size_t variants = 1;
        // The expected number of distinct outcomes is the product of the choices per replaced row.
        // For example, the scatter case replaces two rows from any3, giving 3 × 3 = 9.
        for (const auto& a : c.allowed) variants *= a.empty() ? 1 : a.size();
        EXPECT_EQ(outcomes.size(), variants) << c.name;
    }
}

TEST(CleanColumn, DistinctPicksUseNoRandomDraw) {
    Rng rng(1), untouched(1);
    std::array<Symbol, 4> picks{S::GOLD_BALL, S::BLACK_PADDLE, S::WILD, S::COIN};
    clean_column(picks, 0, rng);
    // When no cap is exceeded, clean_column must not draw at all, so the generator still equals an
    // untouched copy of the same seed.
    EXPECT_EQ(rng, untouched);
    EXPECT_EQ(picks, (std::array<Symbol, 4>{S::GOLD_BALL, S::BLACK_PADDLE, S::WILD, S::COIN}));
}

// A plain transcription of the draw, through the public random primitives, used to pin the
// order in which the engine uses the random source.
Outcome reference_draw(const ReelPools& pools, bool is_bonus, int vol, int rtp, Rng& rng) {
    const std::vector<Symbol> fill3{S::BALL_1STAR, S::RED_CARD, S::COIN};
    const std::vector<Symbol> fill2{S::BALL_1STAR, S::COIN};
    // At RTP 95 the scale is 1 and the base thresholds apply unchanged.
    const double scale = rtp / 95.0;
    Outcome out;
    // Every cell starts at multiplier 1; only a multiplied wild changes it.
    for (auto& row : out.wild_mults) row.fill(1);
    for (std::size_t c = 0; c < 5; ++c) {
        const ReelPool& pool = pools[c];
        std::vector<Symbol> picks;
        // sample gives four distinct positions in drawn order, and they become rows 0 to 3 from
        // the top.
        for (std::size_t pos : rng.sample(4, pool.size())) picks.push_back(pool[pos]);
        // cap keeps the first limit occurrences from the top and redraws the rest, one rng.choice
        // call each. A replacement equal to s is not checked again by the same pass, but a later
        // pass for another symbol may still cap it.
        auto cap = [&](Symbol s, std::size_t limit, const std::vector<Symbol>& fill) {
            std::vector<std::size_t> idx;
            for (std::size_t r = 0; r < 4; ++r)
                if (picks[r] == s) idx.push_back(r);
            for (std::size_t k = limit; k < idx.size(); ++k) picks[idx[k]] = rng.choice(fill);
        };
        // At most one scatter stays per column, the topmost.
        cap(S::GOLD_BALL, 1, fill3);
        // Paddle caps per reel are two on reel 1, three on reels 2 to 4 and four on reel 5,
        // applied to each colour on its own.
        const std::size_t paddle_caps[5] = {2, 3, 3, 3, 4};
        cap(S::BLACK_PADDLE, paddle_caps[c], fill3);
        cap(S::RED_PADDLE, paddle_caps[c], fill3);
        // These passes run in this order after the paddles, and each redraw uses one draw, so the
        // order fixes which Rng value lands in which cell.
        for (Symbol s : {S::TABLE, S::NET, S::SCOREBOARD, S::BALL_3STAR, S::BALL_2STAR, S::BALL_1STAR, S::BARRIER,
                         S::COIN, S::RED_CARD})
            cap(s, 2, fill2);
        // done lets only the first wild from the top in a column draw a multiplier, and only in
        // bonus draws on reels 2 to 4.
        bool done = false;
        for (std::size_t r = 0; r < 4; ++r) {
            out.grid[r][c] = picks[r];
            if (picks[r] != S::WILD || !is_bonus || c < 1 || c > 3 || done) continue;
            done = true;
            // The uniform is taken while the column's rows are written, after its caps and before
            // the next column's sample.
            const double u = rng.uniform();
            // 2x is the fallback when u clears every threshold, e.g. mode 0 at RTP 95 with u = 0.5
            // is not below 0.45, so it gives 2x.
            int m = 2;
            if (vol == 0) {
                if (u < 0.45 * scale) m = 3;
            } else if (vol == 1) {
                if (u < 0.12 * scale) m = 5;
                else if (u < 0.12 * scale + 0.35 * scale) m = 3;
            } else {
                if (u < 0.05 * scale) m = 10;
                else if (u < 0.05 * scale + 0.15 * scale) m = 5;
                else if (u < 0.05 * scale + 0.15 * scale + 0.3 * scale) m = 3;
            }
            out.wild_mults[r][c] = m;
        }
    }
    return out;
}

TEST(GridDraw, UsesTheRandomSourceInTheGivenOrder) {
    for (int mode = 0; mode < 3; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        for (std::uint64_t seed = 0; seed < 20000; ++seed) {
            const bool bonus = seed % 2 == 1;
            const int rtp = 88 + static_cast<int>(seed % 12);
            // b copies a so both start from one state, while rtp cycles through 88 to 99 and bonus
            // alternates with the seed.
            Rng a(seed * 3 + static_cast<std::uint64_t>(mode)), b = a;
            const Outcome got = generate_grid_outcome(pools, bonus, Combo{mode, rtp}, a);
            const Outcome want = reference_draw(pools, bonus, mode, rtp, b);
            ASSERT_EQ(got.grid, want.grid) << "mode " << mode << " seed " << seed;
            ASSERT_EQ(got.wild_mults, want.wild_mults) << "mode " << mode << " seed " << seed;
            // Equal final states show that the engine made exactly as many draws as the reference,
            // not merely that the grids match.
            ASSERT_EQ(a, b) << "different number of draws, mode " << mode << " seed " << seed;
        }
    }
}

TEST(GridDraw, InvariantsOfDrawnGrids) {
    Rng rng(555);
    int mult_wilds = 0, two_wild_columns = 0;
    for (int mode = 0; mode < 3; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        for (int i = 0; i < 30000; ++i) {
            const bool bonus = i % 2 == 1;
            const Outcome o = generate_grid_outcome(pools, bonus, Combo{mode, 99}, rng);
            for (int c = 0; c < COLS; ++c) {
                int scat = 0, wild = 0, black = 0, red = 0, above_one = 0;
                for (int r = 0; r < ROWS; ++r) {
                    const Symbol s = o.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                    const int m = o.wild_mults[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                    scat += s == S::GOLD_BALL;
                    black += s == S::BLACK_PADDLE;
                    red += s == S::RED_PADDLE;
                    if (s == S::WILD) {
                        ++wild;
                        if (m > 1) {
                            ++above_one;
                            ++mult_wilds;
                            // Rows are scanned top-down, so the multiplied wild must be the first
                            // wild met in the column.
                            ASSERT_EQ(wild, 1) << "the multiplier goes to the upper wild";
                        }
                    } else {
                        ASSERT_EQ(m, 1);
                    }
                }
                ASSERT_LE(scat, 1);
                // PADDLE_STACK_LIMITS holds the per-reel paddle caps used above, checked for each
                // colour.
                ASSERT_LE(black, PADDLE_STACK_LIMITS[static_cast<std::size_t>(c)]);
                ASSERT_LE(red, PADDLE_STACK_LIMITS[static_cast<std::size_t>(c)]);
                ASSERT_LE(wild, 2);
                if (c == 0 || c == 4) {
                    ASSERT_EQ(wild, 0);
                }
                ASSERT_LE(above_one, 1);
                if (!bonus) {
                    ASSERT_EQ(above_one, 0);
                } else if (wild > 0) {
                    // Multipliers are at least 2, so a bonus column with any wild must show
                    // exactly one value above 1.
                    ASSERT_EQ(above_one, 1) << "every wild reel gets its multiplier";
                }
                two_wild_columns += wild == 2;
            }
        }
    }
    // These totals show that multiplied wilds and two-wild columns really occurred, so the checks
    // above had cases to test.
    EXPECT_GT(mult_wilds, 0);
    EXPECT_GT(two_wild_columns, 0);
}

TEST(GridDraw, MultiplierFrequenciesFollowTheOdds) {
    for (int mode = 0; mode < 3; ++mode) {
        for (int rtp : {88, 99}) {
            Rng rng(static_cast<std::uint64_t>(mode * 100 + rtp));
            const ReelPools pools = get_calibrated_reel_pools(mode);
            // Counts follow the index order of multiplier_odds, so the odds serve directly as
            // expected shares; n counts every multiplied wild over all draws.
            std::vector<std::uint64_t> counts(4, 0);  // 10x, 5x, 3x, 2x
            std::uint64_t n = 0;
            for (int i = 0; i < 40000; ++i) {
                const Outcome o = generate_grid_outcome(pools, true, Combo{mode, rtp}, rng);
                for (const auto& row : o.wild_mults)
                    for (int m : row) {
                        if (m == 1) continue;
                        ++n;
                        ++counts[m == 10 ? 0 : m == 5 ? 1 : m == 3 ? 2 : 3];
                    }
            }
            const auto odds = multiplier_odds(Combo{mode, rtp});
            const auto cs = testing::chi_square(counts, {odds.begin(), odds.end()}, n);
            EXPECT_LT(cs.z(), 5.0) << "mode " << mode << " rtp " << rtp;
        }
    }
}

// Base draws take no uniform, so two far-apart combos from the same seed give identical grids with
// every multiplier at 1.
TEST(GridDraw, BaseGameIgnoresModeAndRtp) {
    const ReelPools pools = get_calibrated_reel_pools(1);
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        Rng a(seed), b(seed);
        const Outcome x = generate_grid_outcome(pools, false, Combo{0, 88}, a);
        const Outcome y = generate_grid_outcome(pools, false, Combo{2, 99}, b);
        ASSERT_EQ(x.grid, y.grid);
        ASSERT_EQ(x.wild_mults, y.wild_mults);
    }
}

TEST(GridDraw, RejectsPoolsTooSmallToDrawFour) {
    ReelPools pools = get_calibrated_reel_pools(0);
    // A three-entry reel cannot give four distinct rows, so the draw throws std::invalid_argument.
    pools[3] = {S::COIN, S::NET, S::TABLE};
    Rng rng(1);
    EXPECT_THROW(generate_grid_outcome(pools, false, Combo{0, 95}, rng), std::invalid_argument);
    pools[3] = {S::COIN, S::NET, S::TABLE, S::WILD};  // exactly four: every entry once, in some order
    const Outcome o = generate_grid_outcome(pools, false, Combo{0, 95}, rng);
    std::vector<Symbol> col;
    for (int r = 0; r < 4; ++r) col.push_back(o.grid[static_cast<std::size_t>(r)][3]);
    // Sorting by enum value gives TABLE, NET, COIN, WILD whatever rows the draw chose, since four
    // distinct picks trigger no cap.
    std::sort(col.begin(), col.end());
    EXPECT_EQ(col, (std::vector<Symbol>{S::TABLE, S::NET, S::COIN, S::WILD}));
    // A mode past 2 throws std::out_of_range even with valid pools.
    EXPECT_THROW(generate_grid_outcome(get_calibrated_reel_pools(0), false, Combo{5, 95}, rng), std::out_of_range);
}

}  // namespace
}  // namespace slot
