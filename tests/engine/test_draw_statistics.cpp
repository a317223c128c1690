// Symbol frequencies of drawn columns against their exact distribution.
//
// The expected frequencies are not estimated: for each pool they are computed exactly by
// enumerating every ordered draw of four symbols without replacement (with its probability from
// the symbol counts of the pool) and, for each, every branch of the replacement choices of the
// clean-up passes (each branch with probability 1/|choices|). This enumeration is a separate,
// plain transcription of the rules and shares no code with the engine's draw. A fixed-seed run
// of the engine is then tested against it with Pearson's chi-square, per reel and row (symbol
// frequencies) and per reel for the number of COIN and of BALL_1STAR cells (which only the
// passes can push to three or four).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

#include "engine/reels.h"
#include "engine/symbols.h"
#include "stats_util.h"

namespace slot {
namespace {

using S = Symbol;
using Column = std::array<Symbol, 4>;
using ColumnDist = std::map<Column, double>;

struct Turn {
    Symbol symbol;
    std::size_t limit;
    std::vector<Symbol> fill;
};

std::vector<Turn> turns_for(int col) {
    const std::vector<Symbol> fill3{S::BALL_1STAR, S::RED_CARD, S::COIN};
    const std::vector<Symbol> fill2{S::BALL_1STAR, S::COIN};
    const std::size_t paddle = col == 0 ? 2 : col == 4 ? 4 : 3;
    std::vector<Turn> t{{S::GOLD_BALL, 1, fill3}, {S::BLACK_PADDLE, paddle, fill3}, {S::RED_PADDLE, paddle, fill3}};
    for (Symbol s : {S::TABLE, S::NET, S::SCOREBOARD, S::BALL_3STAR, S::BALL_2STAR, S::BALL_1STAR, S::BARRIER,
                     S::COIN, S::RED_CARD})
        t.push_back({s, 2, fill2});
    return t;
}

// keep_bottom: a deliberately wrong pass (the lowest cells stay), to show the test can tell.
class ExactColumn {
public:
    ExactColumn(const ReelPool& pool, int col, bool keep_bottom = false)
        : turns_(turns_for(col)), keep_bottom_(keep_bottom) {
        std::array<int, SYMBOL_COUNT> counts{};
        for (Symbol s : pool) ++counts[static_cast<std::size_t>(s)];
        Column seq{};
        draw(0, seq, 1.0, counts, static_cast<int>(pool.size()));
    }
    const ColumnDist& dist() const { return dist_; }

private:
    void draw(std::size_t depth, Column& seq, double p, std::array<int, SYMBOL_COUNT>& counts, int left) {
        if (depth == 4) {
            apply(0, seq, p);
            return;
        }
        for (std::size_t s = 0; s < counts.size(); ++s) {
            if (counts[s] == 0) continue;
            const double q = p * counts[s] / left;
            --counts[s];
            seq[depth] = static_cast<Symbol>(s);
            draw(depth + 1, seq, q, counts, left - 1);
            ++counts[s];
        }
    }
    void apply(std::size_t turn, Column picks, double p) {
        if (turn == turns_.size()) {
            dist_[picks] += p;
            return;
        }
        const Turn& t = turns_[turn];
        std::vector<std::size_t> idx;
        for (std::size_t r = 0; r < 4; ++r)
            if (picks[r] == t.symbol) idx.push_back(r);
        std::vector<std::size_t> replaced;
        if (idx.size() > t.limit) {
            if (keep_bottom_) replaced.assign(idx.begin(), idx.end() - static_cast<std::ptrdiff_t>(t.limit));
            else replaced.assign(idx.begin() + static_cast<std::ptrdiff_t>(t.limit), idx.end());
        }
        branch(turn, picks, p, replaced, 0);
    }
    void branch(std::size_t turn, Column& picks, double p, const std::vector<std::size_t>& replaced, std::size_t k) {
        if (k == replaced.size()) {
            apply(turn + 1, picks, p);
            return;
        }
        const Turn& t = turns_[turn];
        const Symbol old = picks[replaced[k]];
        for (Symbol f : t.fill) {
            picks[replaced[k]] = f;
            branch(turn, picks, p / static_cast<double>(t.fill.size()), replaced, k + 1);
        }
        picks[replaced[k]] = old;
    }

    std::vector<Turn> turns_;
    bool keep_bottom_;
    ColumnDist dist_;
};

// Per-reel tallies of one kind of category.
struct Tallies {
    // [row][symbol], then [count of COIN 0..4], [count of BALL_1STAR 0..4]
    std::array<std::vector<std::uint64_t>, 4> rows;
    std::vector<std::uint64_t> coins = std::vector<std::uint64_t>(5, 0);
    std::vector<std::uint64_t> practice = std::vector<std::uint64_t>(5, 0);
    Tallies() {
        for (auto& r : rows) r.assign(SYMBOL_COUNT, 0);
    }
};

struct Expected {
    std::array<std::vector<double>, 4> rows;
    std::vector<double> coins = std::vector<double>(5, 0.0);
    std::vector<double> practice = std::vector<double>(5, 0.0);
};

Expected expected_of(const ColumnDist& d) {
    Expected e;
    for (auto& r : e.rows) r.assign(SYMBOL_COUNT, 0.0);
    for (const auto& [col, p] : d) {
        for (std::size_t r = 0; r < 4; ++r) e.rows[r][static_cast<std::size_t>(col[r])] += p;
        e.coins[static_cast<std::size_t>(std::count(col.begin(), col.end(), S::COIN))] += p;
        e.practice[static_cast<std::size_t>(std::count(col.begin(), col.end(), S::BALL_1STAR))] += p;
    }
    return e;
}

// The largest chi-square z over the six tests of one reel.
double worst_z(const Tallies& t, const Expected& e, std::uint64_t n) {
    double z = -INFINITY;
    for (std::size_t r = 0; r < 4; ++r) z = std::max(z, testing::chi_square(t.rows[r], e.rows[r], n).z());
    z = std::max(z, testing::chi_square(t.coins, e.coins, n).z());
    z = std::max(z, testing::chi_square(t.practice, e.practice, n).z());
    return z;
}

TEST(DrawStatistics, ExactEnumerationIsAProbabilityDistribution) {
    const ReelPools pools = get_calibrated_reel_pools(0);
    for (int c = 0; c < COLS; ++c) {
        const ExactColumn exact(pools[static_cast<std::size_t>(c)], c);
        double total = 0.0;
        double three_or_more_tables = 0.0;
        for (const auto& [col, p] : exact.dist()) {
            total += p;
            if (std::count(col.begin(), col.end(), S::TABLE) > 2) three_or_more_tables += p;
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        EXPECT_EQ(three_or_more_tables, 0.0);
    }
}

TEST(DrawStatistics, ColumnFrequenciesMatchTheExactDistribution) {
    constexpr std::uint64_t GRIDS = 300000;
    for (int mode = 0; mode < 3; ++mode) {
        const ReelPools pools = get_calibrated_reel_pools(mode);
        std::array<Tallies, COLS> tallies;
        Rng rng(0x5EED0000u + static_cast<std::uint64_t>(mode));
        for (std::uint64_t i = 0; i < GRIDS; ++i) {
            const Outcome o = generate_grid_outcome(pools, i % 2 == 1, Combo{mode, 95}, rng);
            for (std::size_t c = 0; c < COLS; ++c) {
                int coins = 0, practice = 0;
                for (std::size_t r = 0; r < 4; ++r) {
                    const Symbol s = o.grid[r][c];
                    ++tallies[c].rows[r][static_cast<std::size_t>(s)];
                    coins += s == S::COIN;
                    practice += s == S::BALL_1STAR;
                }
                ++tallies[c].coins[static_cast<std::size_t>(coins)];
                ++tallies[c].practice[static_cast<std::size_t>(practice)];
            }
        }
        for (int c = 0; c < COLS; ++c) {
            const auto& pool = pools[static_cast<std::size_t>(c)];
            const Expected e = expected_of(ExactColumn(pool, c).dist());
            EXPECT_LT(worst_z(tallies[static_cast<std::size_t>(c)], e, GRIDS), 5.0)
                << VOLATILITY_MODES[static_cast<std::size_t>(mode)] << " reel " << c + 1;
            if (mode == 0) {
                // The same statistic rejects a pass that keeps the lowest cells instead.
                const Expected wrong = expected_of(ExactColumn(pool, c, true).dist());
                EXPECT_GT(worst_z(tallies[static_cast<std::size_t>(c)], wrong, GRIDS), 10.0) << "reel " << c + 1;
            }
        }
    }
}

}  // namespace
}  // namespace slot
