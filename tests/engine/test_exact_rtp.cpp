// Exact game math against the engine itself: the reel distributions against an ordered, row by
// row transcription of the draw and against a seeded run of the draw; the pay formulas against a
// joint enumeration of small machines through the real evaluation; and the whole result against
// seeded simulation runs (both countings) within four standard errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/exact_rtp_lines.h"
#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/symbols.h"
#include "engine/ways.h"
#include "stats_util.h"

#ifndef SLOT_EXACT_SPIN_DIVISOR
#define SLOT_EXACT_SPIN_DIVISOR 1
#endif

namespace slot {
namespace {

using S = Symbol;
using Counts = std::array<std::uint8_t, SYMBOL_COUNT>;
using Picks = std::array<Symbol, ROWS>;

// ---- Reel distributions ----

std::size_t at(Symbol s) { return static_cast<std::size_t>(index_of(s)); }

// The draw as rows: every ordered draw of four entries by symbol and every branch of the
// replacement choices, row by row as the passes make them. Keyed by (counts, scatter row).
class OrderedColumn {
public:
    OrderedColumn(const ReelPool& pool, int col) : col_(col) {
        for (Symbol s : pool) ++left_[at(s)];
        Picks picks{};
        draw(0, picks, 1);
    }
    const std::map<std::pair<Counts, int>, std::int64_t>& weights() const { return weights_; }

private:
    void draw(int depth, Picks& picks, std::int64_t w) {
        if (depth == ROWS) {
            turn(0, picks, w * EXACT_BRANCH_SCALE);
            return;
        }
        for (std::size_t s = 0; s < SYMBOL_COUNT; ++s) {
            if (left_[s] == 0) continue;
            picks[static_cast<std::size_t>(depth)] = static_cast<Symbol>(s);
            const std::int64_t n = left_[s]--;
            draw(depth + 1, picks, w * n);
            ++left_[s];
        }
    }
    void turn(int t, Picks picks, std::int64_t w) {
        static const std::array<Symbol, 12> order{S::GOLD_BALL, S::BLACK_PADDLE, S::RED_PADDLE, S::TABLE,
                                                  S::NET,       S::SCOREBOARD,   S::BALL_3STAR,  S::BALL_2STAR,
                                                  S::BALL_1STAR, S::BARRIER,     S::COIN,        S::RED_CARD};
        if (t == 12) {
            Counts c{};
            int scatter_row = -1;
            for (int r = 0; r < ROWS; ++r) {
                ++c[at(picks[static_cast<std::size_t>(r)])];
                if (picks[static_cast<std::size_t>(r)] == S::GOLD_BALL && scatter_row < 0) scatter_row = r;
            }
            weights_[{c, scatter_row}] += w;
            return;
        }
        const Symbol s = order[static_cast<std::size_t>(t)];
        const int limit = t == 0 ? 1 : t <= 2 ? PADDLE_STACK_LIMITS[static_cast<std::size_t>(col_)] : 2;
        std::vector<Symbol> fill = t <= 2 ? std::vector<Symbol>{S::BALL_1STAR, S::RED_CARD, S::COIN}
                                          : std::vector<Symbol>{S::BALL_1STAR, S::COIN};
        std::vector<std::size_t> rows;
        int seen = 0;
        for (std::size_t r = 0; r < ROWS; ++r)
            if (picks[r] == s && ++seen > limit) rows.push_back(r);
        branch(t, picks, w, rows, 0, fill);
    }
    void branch(int t, Picks& picks, std::int64_t w, const std::vector<std::size_t>& rows, std::size_t k,
                const std::vector<Symbol>& fill) {
        if (k == rows.size()) {
            turn(t + 1, picks, w);
            return;
        }
        for (Symbol f : fill) {
            Picks next = picks;
            next[rows[k]] = f;
            ASSERT_EQ(w % static_cast<std::int64_t>(fill.size()), 0);
            branch(t, next, w / static_cast<std::int64_t>(fill.size()), rows, k + 1, fill);
        }
    }

    int col_;
    std::array<std::int64_t, SYMBOL_COUNT> left_{};
    std::map<std::pair<Counts, int>, std::int64_t> weights_;
};

// A pool that makes the passes work hard: four scatters, four of each paddle, stacks of the
// regular symbols that the fills feed, two wilds.
ReelPool crowded_pool() {
    ReelPool p;
    for (Symbol s : {S::GOLD_BALL, S::BLACK_PADDLE, S::RED_PADDLE, S::TABLE, S::BALL_1STAR, S::COIN, S::RED_CARD})
        p.insert(p.end(), 4, s);
    p.insert(p.end(), 2, S::WILD);
    p.push_back(S::NET);
    return p;
}

TEST(ExactColumns, WeightsAreExactAndObeyTheDrawRules) {
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        for (int c = 0; c < COLS; ++c) {
            const ExactColumn col = exact_column_distribution(pools[static_cast<std::size_t>(c)], c);
            const auto n = static_cast<std::int64_t>(pools[static_cast<std::size_t>(c)].size());
            EXPECT_EQ(col.denominator, n * (n - 1) * (n - 2) * (n - 3) * EXACT_BRANCH_SCALE);
            std::int64_t sum = 0;
            for (const ExactColumnState& st : col.states) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " reel " << c + 1);
                ASSERT_GT(st.weight, 0);
                sum += st.weight;
                int cells = 0;
                for (auto k : st.counts) cells += k;
                EXPECT_EQ(cells, ROWS);
                EXPECT_EQ(st.counts[at(S::GOLD_BALL)], st.scatter_row >= 0 ? 1 : 0);
                EXPECT_LE(st.counts[at(S::BLACK_PADDLE)], PADDLE_STACK_LIMITS[static_cast<std::size_t>(c)]);
                EXPECT_LE(st.counts[at(S::RED_PADDLE)], PADDLE_STACK_LIMITS[static_cast<std::size_t>(c)]);
                for (Symbol s : {S::TABLE, S::NET, S::SCOREBOARD, S::BALL_3STAR, S::BALL_2STAR, S::BARRIER, S::RED_CARD})
                    EXPECT_LE(st.counts[at(s)], 2);
                EXPECT_LE(st.counts[at(S::WILD)], (c >= 1 && c <= 3) ? 2 : 0);
            }
            EXPECT_EQ(sum, col.denominator);
        }
    }
}

// The enumeration over multisets (the scatter placed afterwards) against the draw row by row:
// the same integer weights, for the machine's pools and for a pool that needs chains of
// replacements (a pick replaced by the scatter pass, again by the BALL_1STAR turn, again by COIN).
TEST(ExactColumns, EqualTheRowByRowDrawExactly) {
    std::vector<std::pair<ReelPool, int>> cases;
    const ReelPools classic = get_calibrated_reel_pools(0);
    const ReelPools extreme = get_calibrated_reel_pools(2);
    for (int c = 0; c < COLS; ++c) cases.push_back({classic[static_cast<std::size_t>(c)], c});
    cases.push_back({extreme[0], 0});
    for (int c : {0, 4}) cases.push_back({crowded_pool(), c});
    for (const auto& [pool, c] : cases) {
        const ExactColumn fast = exact_column_distribution(pool, c);
        const OrderedColumn slow(pool, c);
        std::map<std::pair<Counts, int>, std::int64_t> got;
        for (const ExactColumnState& st : fast.states) got[{st.counts, st.scatter_row}] += st.weight;
        EXPECT_EQ(got.size(), fast.states.size()) << "each content once";
        EXPECT_EQ(got, slow.weights()) << "reel " << c + 1 << ", pool of " << pool.size();
    }
}

TEST(ExactColumns, RejectsPoolsItCannotDrawFrom) {
    EXPECT_THROW(exact_column_distribution(ReelPool{S::TABLE, S::NET, S::COIN}, 0), std::invalid_argument);
    EXPECT_THROW(exact_column_distribution(ReelPool(EXACT_MAX_POOL + 1, S::COIN), 0), std::invalid_argument);
    EXPECT_THROW(exact_column_distribution(ReelPool(8, S::COIN), 5), std::invalid_argument);
    EXPECT_THROW(exact_column_distribution(ReelPool(8, S::COIN), -1), std::invalid_argument);
    // The largest pool still has exact weights.
    const ExactColumn big = exact_column_distribution(ReelPool(EXACT_MAX_POOL, S::COIN), 4);
    std::int64_t sum = 0;
    for (const auto& st : big.states) sum += st.weight;
    EXPECT_EQ(sum, big.denominator);
}

// The engine's draw, seeded, tallied by reel content and scatter row, against the exact chances.
TEST(ExactColumns, MatchASeededRunOfTheEngineDraw) {
    const std::uint64_t grids = 240000 / SLOT_EXACT_SPIN_DIVISOR;
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        const ExactReels reels = exact_reels(pools);
        std::array<std::map<std::pair<Counts, int>, std::size_t>, COLS> index;
        std::array<std::vector<double>, COLS> probs;
        std::array<std::vector<std::uint64_t>, COLS> seen;
        for (std::size_t c = 0; c < COLS; ++c) {
            for (const ExactColumnState& st : reels.columns[c].states) {
                index[c][{st.counts, st.scatter_row}] = probs[c].size();
                probs[c].push_back(reels.columns[c].probability(st));
            }
            seen[c].assign(probs[c].size(), 0);
        }
        Rng rng(0xE4AC7000u + static_cast<std::uint64_t>(mode));
        std::uint64_t unknown = 0;
        for (std::uint64_t i = 0; i < grids; ++i) {
            const Outcome o = generate_grid_outcome(pools, i % 2 == 1, Combo{mode, 95}, rng);
            for (std::size_t c = 0; c < COLS; ++c) {
                Counts k{};
                int scatter_row = -1;
                for (std::size_t r = 0; r < ROWS; ++r) {
                    ++k[at(o.grid[r][c])];
                    if (o.grid[r][c] == S::GOLD_BALL && scatter_row < 0) scatter_row = static_cast<int>(r);
                }
                const auto it = index[c].find({k, scatter_row});
                if (it == index[c].end()) ++unknown;
                else ++seen[c][it->second];
            }
        }
        EXPECT_EQ(unknown, 0u) << "a drawn reel the enumeration calls impossible";
        for (std::size_t c = 0; c < COLS; ++c) {
            const auto chi = testing::chi_square(seen[c], probs[c], grids);
            EXPECT_LT(chi.z(), 5.0) << VOLATILITY_MODES[static_cast<std::size_t>(mode)] << " reel " << c + 1
                                    << ": chi-square " << chi.stat << " on " << chi.dof << " dof";
        }
    }
}

TEST(ExactMultiplierOdds, AreTheDrawsOddsToTheLastBit) {
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        for (int rtp : RTP_OPTIONS) {
            const auto exact = exact_multiplier_odds(Combo{mode, rtp});
            const auto nominal = multiplier_odds(Combo{mode, rtp});
            double sum = 0.0;
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(exact[i], nominal[i], 0x1.0p-52) << mode << " " << rtp << " " << i;
                sum += exact[i];
            }
            EXPECT_EQ(sum, 1.0);
            // The boundaries: the last real below each one gives the higher multiplier.
            const double step = 0x1.0p-53;
            double below = 0.0;
            for (std::size_t i = 0; i < 3; ++i) {
                below += exact[i];
                if (exact[i] == 0.0) continue;
                const int mult = std::array{10, 5, 3}[i];
                EXPECT_EQ(multiplier_for(below - step, Combo{mode, rtp}), mult);
                EXPECT_LT(multiplier_for(below, Combo{mode, rtp}), mult);
            }
        }
    }
    EXPECT_EQ(exact_multiplier_odds(Combo{0, 95})[0] + exact_multiplier_odds(Combo{0, 95})[1], 0.0);
}

// ---- The pay formulas against a joint enumeration through the real evaluation ----

struct Machine {
    ReelPools pools;
    int mode;
    int rtp;
};

// A grid column holding these counts, the scatter at its row (or the top) and wilds next, so
// that the topmost wild is the first one placed.
void put_column(Grid& g, int c, const Counts& k, int scatter_row) {
    std::vector<Symbol> cells;
    for (std::size_t s = SYMBOL_COUNT; s-- > 0;)
        if (static_cast<Symbol>(s) != S::GOLD_BALL) cells.insert(cells.end(), k[s], static_cast<Symbol>(s));
    std::reverse(cells.begin(), cells.end());
    std::stable_partition(cells.begin(), cells.end(), [](Symbol s) { return s == S::WILD; });
    std::size_t next = 0;
    for (int r = 0; r < ROWS; ++r) {
        Symbol s;
        if (k[at(S::GOLD_BALL)] > 0 && r == std::max(scatter_row, 0)) s = S::GOLD_BALL;
        else s = cells[next++];
        g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = s;
    }
}

struct Joint {
    double base_lines = 0, base_lines_untriggered = 0, base_scatter = 0, trigger = 0, trigger_award = 0, hit = 0;
    double free_pay = 0, free_award = 0, free_retrigger = 0;
    ExactGridMoments base, free;  // joint moments of one grid's total and award, to the fourth
    std::map<std::int64_t, double> base_units;  // a base grid's own return in units of the pay factor
};

void add_moments(ExactGridMoments& m, double p, double pay, double award) {
    for (int a = 0; a <= ExactGridMoments::ORDER; ++a)
        for (int b = 0; a + b <= ExactGridMoments::ORDER; ++b)
            m.joint[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += p * std::pow(pay, a) * std::pow(award, b);
}

// Every combination of the five reels' contents (and, in free games, of the multipliers), each
// grid evaluated at bet 50 without rounding.
Joint enumerate_jointly(const Machine& m, const ExactReels& reels) {
    std::array<std::vector<std::pair<Counts, double>>, COLS> states;
    for (std::size_t c = 0; c < COLS; ++c) {
        std::map<Counts, double> merged;  // the scatter's row does not change a pay
        for (const auto& st : reels.columns[c].states) merged[st.counts] += reels.columns[c].probability(st);
        states[c].assign(merged.begin(), merged.end());
    }
    const auto odds = exact_multiplier_odds(Combo{m.mode, m.rtp});
    constexpr std::array<int, 4> MULTS{10, 5, 3, 2};
    Joint j;
    std::array<std::size_t, COLS> pick{};
    for (;;) {
        Grid g{};
        double p = 1.0;
        for (std::size_t c = 0; c < COLS; ++c) {
            put_column(g, static_cast<int>(c), states[c][pick[c]].first, -1);
            p *= states[c][pick[c]].second;
        }
        const EvalResult base = evaluate_1024_ways_core(g, WildMults{}, false, Combo{m.mode, m.rtp}, 50, false);
        const double lines = base.total_payout - base.scatter_pay;
        j.base_lines += p * lines;
        if (base.scatter_count < 3) j.base_lines_untriggered += p * lines;
        j.base_scatter += p * base.scatter_pay;
        j.trigger += base.awarded_spins > 0 ? p : 0.0;
        j.trigger_award += p * base.awarded_spins;
        j.hit += base.total_payout > 0 ? p : 0.0;
        add_moments(j.base, p, base.total_payout, base.awarded_spins);
        j.base_units[std::llround(base.total_payout / effective_factor(Combo{m.mode, m.rtp}))] += p;
        // Free games: the topmost wild of reels 2 to 4 takes each multiplier with its chance.
        for (int combo = 0; combo < 64; ++combo) {
            WildMults wm;
            for (auto& row : wm) row.fill(1);
            double q = p;
            for (int c = 1; c <= 3; ++c) {
                const int choice = (combo >> (2 * (c - 1))) & 3;
                int top = -1;
                for (int r = ROWS - 1; r >= 0; --r)
                    if (g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == S::WILD) top = r;
                if (top < 0) {
                    if (choice != 0) q = 0.0;  // no wild: one branch only
                    continue;
                }
                q *= odds[static_cast<std::size_t>(choice)];
                wm[static_cast<std::size_t>(top)][static_cast<std::size_t>(c)] = MULTS[static_cast<std::size_t>(choice)];
            }
            if (q == 0.0) continue;
            // The lean evaluation (the same total to the last bit), for speed.
            const WaysTotal fg = evaluate_1024_ways_total(g, wm, true, Combo{m.mode, m.rtp}, 50, false);
            j.free_pay += q * fg.total_payout;
            j.free_award += q * fg.awarded_spins;
            j.free_retrigger += fg.awarded_spins > 0 ? q : 0.0;
            add_moments(j.free, q, fg.total_payout, fg.awarded_spins);
        }
        std::size_t c = 0;
        while (c < COLS && ++pick[c] == states[c].size()) pick[c++] = 0;
        if (c == COLS) break;
    }
    return j;
}

ReelPool repeated(std::initializer_list<std::pair<Symbol, int>> entries) {
    ReelPool p;
    for (const auto& [s, n] : entries) p.insert(p.end(), static_cast<std::size_t>(n), s);
    return p;
}

// Small pools (a few contents a reel), with wilds on reels 2 to 4 (two in one reel), scatters,
// two-reel and three-reel payers and paddles. The dense one pays on every grid and nearly always
// triggers; the sparse one misses often (hit rate about 0.66, trigger rate about 0.51).
Machine dense_machine(int mode, int rtp) {
    Machine m{{}, mode, rtp};
    m.pools[0] = {S::TABLE, S::TABLE, S::COIN, S::GOLD_BALL, S::BLACK_PADDLE};
    m.pools[1] = {S::WILD, S::TABLE, S::GOLD_BALL, S::COIN, S::SCOREBOARD};
    m.pools[2] = {S::WILD, S::WILD, S::SCOREBOARD, S::GOLD_BALL, S::TABLE};
    m.pools[3] = {S::WILD, S::COIN, S::SCOREBOARD, S::BLACK_PADDLE, S::GOLD_BALL};
    m.pools[4] = {S::TABLE, S::SCOREBOARD, S::GOLD_BALL, S::COIN, S::BLACK_PADDLE, S::GOLD_BALL};
    return m;
}
Machine sparse_machine(int mode, int rtp) {
    Machine m{{}, mode, rtp};
    m.pools[0] = {S::TABLE, S::TABLE, S::SCOREBOARD, S::SCOREBOARD, S::GOLD_BALL};
    m.pools[1] = repeated({{S::COIN, 4}, {S::NET, 4}, {S::BARRIER, 4}, {S::WILD, 1}});
    m.pools[2] = {S::SCOREBOARD, S::BARRIER, S::BARRIER, S::WILD, S::NET, S::NET};
    m.pools[3] = {S::NET, S::NET, S::TABLE, S::WILD, S::GOLD_BALL};
    m.pools[4] = {S::TABLE, S::COIN, S::COIN, S::GOLD_BALL, S::SCOREBOARD};
    return m;
}

TEST(ExactComboRtp, EqualsAJointEnumerationOfSmallMachines) {
    for (const Machine& m : {dense_machine(0, 88), dense_machine(2, 99), sparse_machine(1, 95)}) {
        const int mode = m.mode, rtp = m.rtp;
        SCOPED_TRACE(::testing::Message() << VOLATILITY_MODES[static_cast<std::size_t>(mode)] << " " << rtp);
        const ExactReels reels = exact_reels(m.pools);
        const Joint j = enumerate_jointly(m, reels);
        const ExactComboResult r = exact_combo_rtp(reels, Combo{mode, rtp});
        // Equal up to the order of the floating-point sums.
        const auto close = [](double got, double want) { return std::abs(got - want) <= 1e-12 * std::max(1.0, std::abs(want)); };
        const auto pct = [](double credits) { return credits / 50.0 * 100.0; };
        EXPECT_PRED2(close, r.simulation.base_lines_rtp, pct(j.base_lines));
        EXPECT_PRED2(close, r.game.base_lines_rtp, pct(j.base_lines_untriggered));
        EXPECT_LT(r.game.base_lines_rtp, r.simulation.base_lines_rtp);
        EXPECT_PRED2(close, r.simulation.base_scatter_rtp, pct(j.base_scatter));
        EXPECT_EQ(r.game.base_scatter_rtp, r.simulation.base_scatter_rtp);
        EXPECT_PRED2(close, r.trigger_rate, j.trigger);
        EXPECT_PRED2(close, r.hit_rate, j.hit);
        EXPECT_PRED2(close, r.free_game_pay, j.free_pay);
        EXPECT_PRED2(close, r.free_game_award, j.free_award);
        EXPECT_PRED2(close, r.free_game_retrigger_rate, j.free_retrigger);
        for (const ExactCounting* c : {&r.simulation, &r.game})
            EXPECT_DOUBLE_EQ(c->total_rtp, c->base_lines_rtp + c->base_scatter_rtp + c->free_games_rtp);
        // The joint moments to the fourth: powers of the line pays across symbols and run
        // lengths, their cross terms with the scatter pay and the award, and the multipliers' powers.
        for (const auto& [got, want] : {std::pair{r.base_grid, j.base}, std::pair{r.free_grid, j.free}}) {
            for (std::size_t a = 0; a <= ExactGridMoments::ORDER; ++a)
                for (std::size_t b = 0; a + b <= ExactGridMoments::ORDER; ++b)
                    EXPECT_PRED2(close, got.joint[a][b], want.joint[a][b]) << "E[Y^" << a << " A^" << b << "]";
        }
    }
}

// The bought bonus as the game plays it, on the engine's draw and evaluation: a base grid with
// the three seeded scatters pays its scatter pay only, then the free games (a retriggering one not
// taken away). Mean pay-out per price and free games per bonus within four standard errors.
TEST(ExactComboRtp, BoughtBonusAgreesWithSeededPlay) {
    const std::int64_t bonuses = 60'000 / SLOT_EXACT_SPIN_DIVISOR;
    for (const auto& [mode, rtp] : {std::pair{0, 92}, std::pair{2, 97}}) {
        SCOPED_TRACE(::testing::Message() << VOLATILITY_MODES[static_cast<std::size_t>(mode)] << " " << rtp);
        const ReelPools pools = get_calibrated_reel_pools(mode);
        const ExactComboResult exact = exact_combo_rtp(exact_reels(pools), Combo{mode, rtp});
        const auto price = static_cast<double>(bonus_price(SIM_BET, Combo{mode, rtp}));
        Rng rng(0xB0B0u + static_cast<std::uint64_t>(mode));
        double pay = 0.0, pay_sq = 0.0, games = 0.0, games_sq = 0.0;
        for (std::int64_t i = 0; i < bonuses; ++i) {
            Outcome o = generate_grid_outcome(pools, false, Combo{mode, rtp}, rng);
            o.grid[1][0] = S::GOLD_BALL;
            o.grid[2][1] = S::GOLD_BALL;
            o.grid[1][2] = S::GOLD_BALL;
            const EvalResult e = evaluate_1024_ways_core(o.grid, o.wild_mults, false, Combo{mode, rtp}, SIM_BET, false);
            ASSERT_GE(e.awarded_spins, 8);
            double bank = e.scatter_pay;
            std::int64_t left = e.awarded_spins, played = 0;
            while (left > 0) {
                ++played;
                const Outcome fo = generate_grid_outcome(pools, true, Combo{mode, rtp}, rng);
                const WaysTotal fw = evaluate_1024_ways_total(fo.grid, fo.wild_mults, true, Combo{mode, rtp}, SIM_BET, false);
                bank += fw.total_payout;
                if (fw.awarded_spins > 0) left += fw.awarded_spins;
                else --left;
            }
            pay += bank / price * 100.0;
            pay_sq += (bank / price * 100.0) * (bank / price * 100.0);
            games += static_cast<double>(played);
            games_sq += static_cast<double>(played) * static_cast<double>(played);
        }
        const auto n = static_cast<double>(bonuses);
        const auto se = [n](double s, double sq) { return std::sqrt((sq / n - (s / n) * (s / n)) / (n - 1.0)); };
        EXPECT_LT(std::abs(pay / n - exact.bought_bonus_rtp), 4.0 * se(pay, pay_sq))
            << "played " << pay / n << "% exact " << exact.bought_bonus_rtp << "%";
        EXPECT_LT(std::abs(games / n - exact.bought_bonus_free_games), 4.0 * se(games, games_sq))
            << "played " << games / n << " exact " << exact.bought_bonus_free_games;
        // The spread of a bought bonus's pay-out, with the standard error of a sample SD from the
        // exact kurtosis.
        const double sample_sd = std::sqrt((pay_sq / n - (pay / n) * (pay / n)) * n / (n - 1.0));
        const double exact_sd = exact.bought.sd() / exact.bought_price_bets * 100.0;
        const double sd_se = exact_sd * std::sqrt((exact.bought.kurtosis() - 1.0) / n) / 2.0;
        EXPECT_LT(std::abs(sample_sd - exact_sd), 4.0 * sd_se) << "SD " << sample_sd << "% of the price, exact " << exact_sd;
        EXPECT_NEAR(exact.bought.mean() / exact.bought_price_bets * 100.0, exact.bought_bonus_rtp, 1e-9);
        // At least the three seeded scatters' 8 games, and more than a natural bonus's mean,
        // which includes no extra scatters beyond three as often.
        EXPECT_GT(exact.bought_bonus_free_games, 8.0);
    }
}

// The walk that gives the exact tail of a base grid's own return, against the joint enumeration:
// the chance of at least each threshold, of nothing, and the largest return with its chance; the
// walk held at its last threshold gives the same chances.
TEST(ExactBaseTail, EqualsAJointEnumerationOfSmallMachines) {
    for (const Machine& m : {dense_machine(0, 95), sparse_machine(2, 90)}) {
        const ExactReels reels = exact_reels(m.pools);
        const Joint j = enumerate_jointly(m, reels);
        const auto close = [](double got, double want) { return std::abs(got - want) <= 1e-12; };
        for (const auto& [thresholds, saturate] :
             {std::pair{std::vector<std::int64_t>{1, 7, 40, 80, 150, 400, 1000, 3000, 12000}, false},
              std::pair{std::vector<std::int64_t>{1, 7, 40, 80, 150, 400, 1000, 3000, 12000}, true},
              std::pair{std::vector<std::int64_t>{7, 40, 80}, true}, std::pair{std::vector<std::int64_t>{150}, true}}) {
            SCOPED_TRACE(::testing::Message() << "held: " << saturate << ", up to " << thresholds.back());
            const exact_lines::BaseReturnTail t = exact_lines::base_return_tail(reels.columns, thresholds, saturate);
            for (std::size_t i = 0; i < thresholds.size(); ++i) {
                double want = 0.0;
                for (const auto& [units, p] : j.base_units) want += units >= thresholds[i] ? p : 0.0;
                EXPECT_PRED2(close, t.at_least[i], want) << "at least " << thresholds[i];
            }
            EXPECT_PRED2(close, t.nothing, j.base_units.count(0) ? j.base_units.at(0) : 0.0);
            EXPECT_PRED2(close, t.nothing, 1.0 - reels.hit_rate);
            if (saturate) continue;
            EXPECT_EQ(t.largest, j.base_units.rbegin()->first);
            EXPECT_PRED2(close, t.largest_chance, j.base_units.rbegin()->second);
        }
    }
}

// The moments of a whole spin (its free games played out as a branching process), of a bonus and
// the free games it plays, against seeded play of a small machine whose tail is light enough for
// a sample to show them: every raw moment to the fourth within five standard errors.
TEST(ExactComboRtp, HigherMomentsAgreeWithPlayOfASmallMachine) {
    // Scatters on reels 1, 2 and 5 only, one in twenty entries: bonuses end (about half a game
    // awarded per free game), and the multiplier wilds of reels 2 to 4 give the tail its weight.
    Machine m{{}, 2, 97};
    m.pools[0] = repeated({{S::TABLE, 5}, {S::SCOREBOARD, 5}, {S::COIN, 6}, {S::BARRIER, 3}, {S::GOLD_BALL, 1}});
    m.pools[1] = repeated({{S::COIN, 5}, {S::NET, 5}, {S::BARRIER, 5}, {S::TABLE, 3}, {S::WILD, 1}, {S::GOLD_BALL, 1}});
    m.pools[2] = repeated({{S::SCOREBOARD, 5}, {S::BARRIER, 5}, {S::NET, 5}, {S::COIN, 3}, {S::WILD, 2}});
    m.pools[3] = repeated({{S::NET, 5}, {S::TABLE, 5}, {S::COIN, 5}, {S::WILD, 1}, {S::SCOREBOARD, 4}});
    m.pools[4] = repeated({{S::TABLE, 5}, {S::COIN, 6}, {S::SCOREBOARD, 5}, {S::BARRIER, 3}, {S::GOLD_BALL, 1}});
    const Combo combo{m.mode, m.rtp};
    const ExactComboResult e = exact_combo_rtp(exact_reels(m.pools), combo);
    Rng rng(0x40A7u);
    const std::int64_t spins = 400'000 / SLOT_EXACT_SPIN_DIVISOR;
    std::array<double, 9> spin_powers{}, bonus_powers{};  // sums of X^k, k = 0 to 8
    std::map<std::int64_t, double> games;
    double bonuses = 0.0;
    const auto play = [&](bool is_bonus) {
        const Outcome o = generate_grid_outcome(m.pools, is_bonus, combo, rng);
        return evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, combo, SIM_BET, false);
    };
    for (std::int64_t i = 0; i < spins; ++i) {
        const WaysTotal base = play(false);
        double x = base.total_payout, bonus = 0.0;
        std::int64_t left = base.awarded_spins, played = 0;
        while (left > 0) {
            --left;
            ++played;
            const WaysTotal fg = play(true);
            bonus += fg.total_payout;
            left += fg.awarded_spins;
        }
        x += bonus;
        for (std::size_t k = 0; k < spin_powers.size(); ++k) spin_powers[k] += std::pow(x / SIM_BET, static_cast<double>(k));
        if (base.awarded_spins > 0) {
            bonuses += 1.0;
            games[played] += 1.0;
            for (std::size_t k = 0; k < bonus_powers.size(); ++k) bonus_powers[k] += std::pow(bonus / SIM_BET, static_cast<double>(k));
        }
    }
    const auto expect_moments = [](const ExactMoments& exact, const std::array<double, 9>& sums, const char* what) {
        const double n = sums[0];
        for (std::size_t k = 1; k <= 4; ++k) {
            const double mean = sums[k] / n;
            const double se = std::sqrt(std::max(0.0, sums[2 * k] / n - mean * mean) / n);
            EXPECT_LT(std::abs(mean - exact.raw[k]), 5.0 * se) << what << " E[X^" << k << "] sample " << mean << " exact " << exact.raw[k];
        }
    };
    expect_moments(e.spin, spin_powers, "spin");
    expect_moments(e.bonus, bonus_powers, "bonus");
    EXPECT_GT(e.spin.skewness(), 0.5);
    // The free games a bonus plays: each share within five binomial standard errors
    double covered = 0.0;
    for (std::size_t k = 0; k < e.bonus_games.chance.size(); ++k) {
        const double p = e.bonus_games.chance[k];
        covered += p;
        const double seen = games.count(static_cast<std::int64_t>(k)) ? games.at(static_cast<std::int64_t>(k)) / bonuses : 0.0;
        // (plus three bonuses: a share of a few in ten thousand is seen once or not at all)
        EXPECT_LE(std::abs(seen - p), 5.0 * std::sqrt(p * (1.0 - p) / bonuses) + 3.0 / bonuses) << k << " games";
    }
    EXPECT_NEAR(covered + e.bonus_games.beyond, 1.0, 1e-12);
}

// Every reel shows two TABLE and two BARRIER whatever is drawn: one grid, known by hand.
TEST(ExactComboRtp, AFixedGridPaysItsWaysExactly) {
    Machine m{{}, 0, 95};
    for (auto& p : m.pools) p = {S::TABLE, S::BARRIER, S::TABLE, S::BARRIER};
    const ExactComboResult r = exact_combo_rtp(exact_reels(m.pools), Combo{0, 95});
    const double f = effective_factor(Combo{0, 95});
    // 2^5 ways for each of the two symbols over five reels.
    EXPECT_NEAR(r.simulation.base_lines_rtp, (150 + 100) * 32 * f / 50.0 * 100.0, 1e-9);
    EXPECT_EQ(r.game.base_lines_rtp, r.simulation.base_lines_rtp);
    EXPECT_EQ(r.hit_rate, 1.0);
    EXPECT_EQ(r.trigger_rate, 0.0);
    EXPECT_EQ(r.simulation.free_games_rtp, 0.0);
    EXPECT_EQ(r.simulation.free_games_per_bonus, 0.0);
    EXPECT_EQ(r.game.total_rtp, r.simulation.base_lines_rtp);
    EXPECT_NEAR(r.spin_sd, 0.0, 1e-6) << "every spin returns the same";
    const Outcome o = generate_grid_outcome(m.pools, false, Combo{0, 95});
    EXPECT_NEAR(evaluate_1024_ways_total(o.grid, o.wild_mults, false, Combo{0, 95}, 50, false).total_payout,
                r.simulation.base_lines_rtp / 100.0 * 50.0, 1e-9);
}

// A scatter on every reel every time: each free game awards 20 more, so the bonus never ends.
TEST(ExactComboRtp, AnEndlessBonusIsInfiniteNotNegative) {
    Machine m{{}, 2, 95};
    for (auto& p : m.pools) p = {S::GOLD_BALL, S::GOLD_BALL, S::GOLD_BALL, S::GOLD_BALL, S::COIN};
    const ExactComboResult r = exact_combo_rtp(exact_reels(m.pools), Combo{2, 95});
    EXPECT_DOUBLE_EQ(r.trigger_rate, 1.0);
    EXPECT_DOUBLE_EQ(r.free_game_award, 20.0);
    for (const ExactCounting* c : {&r.simulation, &r.game}) {
        EXPECT_EQ(c->free_games_per_bonus, std::numeric_limits<double>::infinity());
        EXPECT_EQ(c->free_games_rtp, std::numeric_limits<double>::infinity());
        EXPECT_EQ(c->total_rtp, std::numeric_limits<double>::infinity());
    }
    EXPECT_EQ(r.spin_sd, std::numeric_limits<double>::infinity());
    // No scatter at all: no bonus, and nothing undefined from its endless worth.
    for (auto& p : m.pools) p = {S::COIN, S::TABLE, S::NET, S::BARRIER};
    const ExactComboResult none = exact_combo_rtp(exact_reels(m.pools), Combo{2, 95});
    EXPECT_EQ(none.trigger_rate, 0.0);
    EXPECT_EQ(none.simulation.free_games_rtp, 0.0);
    EXPECT_EQ(none.game.free_games_per_bonus, 0.0);
    EXPECT_FALSE(std::isnan(none.game.total_rtp));
    EXPECT_TRUE(std::isfinite(none.spin_sd));
}

TEST(ExactRtpTable, WalksTheChosenCombosInOrder) {
    const auto all = exact_rtp_table();
    ASSERT_EQ(all.size(), 36u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].mode, VOLATILITY_MODES[i / 12]);
        EXPECT_EQ(all[i].target_rtp, RTP_OPTIONS[i % 12]);
        // Calibrated within a few tenths of the target; pays grow with the target.
        EXPECT_NEAR(all[i].simulation.total_rtp, all[i].target_rtp, 0.5);
        if (i % 12 > 0) {
            EXPECT_GT(all[i].game.total_rtp, all[i - 1].game.total_rtp);
        }
        // The game keeps retriggering games, which outweighs the dropped lines of a trigger.
        EXPECT_GT(all[i].game.total_rtp, all[i].simulation.total_rtp);
        EXPECT_GT(all[i].game.free_games_per_bonus, all[i].simulation.free_games_per_bonus);
        // The pay table's figure beside the price, from first moments alone: the same to the bit.
        EXPECT_EQ(bought_bonus_return(Combo{all[i].vol_idx, all[i].target_rtp}), all[i].bought_bonus_rtp) << i;
    }
    EXPECT_EQ(fixed_text(bought_bonus_return(Combo{0, 95}), 2), "99.31");
    EXPECT_EQ(fixed_text(bought_bonus_return(Combo{2, 95}), 2), "78.19");
    const auto some = exact_rtp_table({2, 0}, {99, 88});
    ASSERT_EQ(some.size(), 4u);
    EXPECT_EQ(some[0].mode, "CLASSIC");
    EXPECT_EQ(some[0].target_rtp, 88);
    EXPECT_EQ(some[3].mode, "EXTREME");
    EXPECT_EQ(some[3].target_rtp, 99);
    EXPECT_EQ(some[3].game.total_rtp, all[35].game.total_rtp);
    EXPECT_THROW(exact_rtp_table({3}), std::invalid_argument);
    EXPECT_THROW(exact_rtp_table({}, {87}), std::invalid_argument);
    EXPECT_THROW(exact_rtp_table({}, {100}), std::invalid_argument);
}

// ---- Agreement with seeded simulation runs ----

struct Tally {
    std::int64_t spins = 0;
    double sum = 0.0, sum_sq = 0.0;  // per base spin, its free games included
    std::int64_t triggers = 0, hits = 0;
    double games = 0.0, games_sq = 0.0;  // free games played per bonus
    void add(double spin) {
        ++spins;
        sum += spin;
        sum_sq += spin * spin;
    }
    void add_bonus(std::int64_t played) {
        games += static_cast<double>(played);
        games_sq += static_cast<double>(played) * static_cast<double>(played);
    }
    double mean() const { return sum / static_cast<double>(spins); }
    double std_error() const { return mean_std_error(sum, sum_sq, static_cast<double>(spins)); }
    static double mean_std_error(double s, double sq, double n) {
        const double m = s / n;
        return std::sqrt((sq / n - m * m) / (n - 1.0));
    }
};

// The simulation's own counting loop on the run's own stream, noting each base spin's return.
Tally replay_simulation(const ReelPools& pools, int mode, int rtp, std::int64_t spins, Rng rng, double& coin_out) {
    Tally t;
    double spin = 0.0;
    std::int64_t bonus_games = -1;  // free games of the current base spin's bonus, -1 without one
    bool started = false;
    const auto close_spin = [&] {
        if (!started) return;
        t.add(spin);
        if (bonus_games >= 0) t.add_bonus(bonus_games);
    };
    const auto play = [&](bool is_bonus) {
        if (!is_bonus) {
            close_spin();
            started = true;
            spin = 0.0;
            bonus_games = -1;
        } else {
            ++bonus_games;
        }
        const Outcome o = generate_grid_outcome(pools, is_bonus, Combo{mode, rtp}, rng);
        const WaysTotal w = evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, Combo{mode, rtp}, SIM_BET, false);
        if (!is_bonus) {
            t.hits += w.total_payout > 0;
            if (w.awarded_spins > 0) {
                ++t.triggers;
                bonus_games = 0;
            }
        }
        spin += w.total_payout;
        return w;
    };
    coin_out = *sim_play_combo(spins, play, [] { return false; });
    close_spin();
    return t;
}

// The game's counting: a triggering spin pays its scatter pay only, a free game that retriggers
// is not taken away.
Tally replay_game(const ReelPools& pools, int mode, int rtp, std::int64_t spins, Rng rng) {
    Tally t;
    for (std::int64_t i = 0; i < spins; ++i) {
        const Outcome o = generate_grid_outcome(pools, false, Combo{mode, rtp}, rng);
        const WaysTotal w = evaluate_1024_ways_total(o.grid, o.wild_mults, false, Combo{mode, rtp}, SIM_BET, false);
        double spin = w.total_payout;
        t.hits += w.total_payout > 0;
        if (w.awarded_spins > 0) {
            ++t.triggers;
            spin = evaluate_1024_ways_core(o.grid, o.wild_mults, false, Combo{mode, rtp}, SIM_BET, false).scatter_pay;
            std::int64_t left = w.awarded_spins;
            std::int64_t played = 0;
            while (left > 0) {
                ++played;
                const Outcome fo = generate_grid_outcome(pools, true, Combo{mode, rtp}, rng);
                const WaysTotal fw = evaluate_1024_ways_total(fo.grid, fo.wild_mults, true, Combo{mode, rtp}, SIM_BET, false);
                spin += fw.total_payout;
                if (fw.awarded_spins > 0) left += fw.awarded_spins;
                else --left;
            }
            t.add_bonus(played);
        }
        t.add(spin);
    }
    return t;
}

void expect_agreement(const Tally& t, const ExactCounting& exact, const ExactComboResult& r, const char* counting) {
    SCOPED_TRACE(::testing::Message() << r.mode << " " << r.target_rtp << ", " << counting << " counting");
    const double n = static_cast<double>(t.spins);
    const double rtp = t.mean() / SIM_BET * 100.0;
    const double se = t.std_error() / SIM_BET * 100.0;
    EXPECT_LT(std::abs(rtp - exact.total_rtp), 4.0 * se) << "actual " << rtp << "% exact " << exact.total_rtp << "% se "
                                                         << se;
    const auto binomial_close = [&](std::int64_t count, double p, const char* what) {
        const double se_rate = std::sqrt(p * (1.0 - p) / n);
        EXPECT_LT(std::abs(static_cast<double>(count) / n - p), 4.0 * se_rate) << what;
    };
    binomial_close(t.triggers, r.trigger_rate, "trigger rate");
    binomial_close(t.hits, r.hit_rate, "hit rate");
    ASSERT_GT(t.triggers, 1);
    const double bonuses = static_cast<double>(t.triggers);
    EXPECT_LT(std::abs(t.games / bonuses - exact.free_games_per_bonus),
              4.0 * Tally::mean_std_error(t.games, t.games_sq, bonuses))
        << "free games per bonus " << t.games / bonuses << " exact " << exact.free_games_per_bonus;
}

// A seeded run of the simulation for one combo per mode, replayed on the run's own stream (the
// same coin out to the last bit) to take each base spin's return for the standard error; and the
// game's counting played on the engine's draw and evaluation for the same combos.
TEST(ExactComboRtp, AgreesWithSeededSimulationRuns) {
    const std::int64_t spins = 3'000'000 / SLOT_EXACT_SPIN_DIVISOR;
    const std::uint64_t seed = 0xA6EE;
    for (const auto& [mode, rtp] : {std::pair{0, 88}, std::pair{1, 95}, std::pair{2, 99}}) {
        SimOptions opt;
        opt.seed = seed;
        opt.modes = {mode};
        opt.rtps = {rtp};
        std::vector<ComboResult> runs;
        const std::atomic<bool> stop{false};
        run_rtp_simulation(
            spins, [](int, int, std::string_view, int) {}, [&](const ComboResult& c) { runs.push_back(c); }, stop, opt);
        ASSERT_EQ(runs.size(), 1u);
        const ReelPools pools = get_calibrated_reel_pools(mode);
        const ExactComboResult exact = exact_combo_rtp(exact_reels(pools), Combo{mode, rtp});
        double coin_out = 0.0;
        const Tally sim = replay_simulation(pools, mode, rtp, spins, sim_combo_rng(seed, sim_combo_index(mode, rtp)),
                                            coin_out);
        EXPECT_EQ(coin_out, runs[0].coin_out) << "the replay is the run itself";
        EXPECT_NEAR(sim.mean() / SIM_BET * 100.0, runs[0].act_rtp, 1e-9);
        expect_agreement(sim, exact.simulation, exact, "simulation");
        const Tally game = replay_game(pools, mode, rtp, spins, Rng(seed + 1 + static_cast<std::uint64_t>(mode)));
        expect_agreement(game, exact.game, exact, "game");
    }
}

}  // namespace
}  // namespace slot
