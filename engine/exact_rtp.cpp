#include "engine/exact_rtp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <future>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/combo_filter.h"
#include "engine/draw_rules.h"
#include "engine/exact_rtp_lines.h"
#include "engine/multiplier_slots.h"
#include "engine/pricing.h"
#include "engine/symbols.h"

namespace slot {

namespace {

// A final content as one index into a dense table: the rank of its multiset of four symbols,
// times the five places of the scatter (none, rows 0 to 3).
constexpr std::size_t BASE13 = 13 * 13 * 13 * 13;
constexpr std::size_t MULTISETS = 1820;  // multisets of 4 out of 13: binomial(16, 4)
constexpr std::size_t CONTENTS = MULTISETS * (ROWS + 1);
static_assert(SYMBOL_COUNT == 13);

using Counts = std::array<int, SYMBOL_COUNT>;

// Rank of each sorted four-symbol sequence (written in base 13), and the counts of each rank.
struct MultisetTables {
    std::array<std::uint16_t, BASE13> rank{};
    std::array<std::array<std::uint8_t, SYMBOL_COUNT>, MULTISETS> counts{};
};
constexpr MultisetTables MULTISET_TABLES = [] {
    MultisetTables t{};
    std::size_t next = 0;
    for (std::size_t a = 0; a < 13; ++a)
        for (std::size_t b = a; b < 13; ++b)
            for (std::size_t c = b; c < 13; ++c)
                for (std::size_t d = c; d < 13; ++d) {
                    t.rank[((a * 13 + b) * 13 + c) * 13 + d] = static_cast<std::uint16_t>(next);
                    ++t.counts[next][a];
                    ++t.counts[next][b];
                    ++t.counts[next][c];
                    ++t.counts[next][d];
                    ++next;
                }
    return t;
}();

std::size_t multiset_index(const Counts& counts) {
    std::size_t index = 0;
    for (std::size_t s = 0; s < counts.size(); ++s)
        for (int k = 0; k < counts[s]; ++k) index = index * 13 + s;
    return MULTISET_TABLES.rank[index];
}

constexpr std::int64_t falling(std::int64_t n, int k) {
    std::int64_t r = 1;
    for (int i = 0; i < k; ++i) r *= n - i;
    return r;
}
constexpr std::int64_t factorial(int k) { return falling(k, k); }
constexpr std::int64_t binomial(int n, int k) { return k < 0 || k > n ? 0 : falling(n, k) / factorial(k); }

// The draw works on rows, but what it leaves depends on the order of the picks only through the
// scatter's row: each turn of the passes keeps the topmost `limit` of its symbol and replaces the
// others, so how many are replaced, and with what chances, follows from the counts alone, and the
// scatter that stays is the topmost one drawn (no fill is a scatter). So the enumeration runs over
// the drawn multisets (weighted by their ordered draws) and places the scatter afterwards: every
// arrangement of a multiset is equally likely, whatever the fill choices.
// A replacement branch finer than the weight scale allows: the enumeration starts again with the
// scale multiplied by `by`.
struct FinerScale {
    std::int64_t by;
};

class ColumnEnumerator {
public:
    ColumnEnumerator(const GameDefinition& game, const ReelPool& pool, int col, std::int64_t scale)
        : passes_(game.cleanup), col_(col), scale_(scale), weights_(CONTENTS, 0) {
        for (Symbol s : pool) ++entries_[static_cast<std::size_t>(index_of(s))];
        Counts drawn{};
        choose(0, ROWS, drawn);
    }
    // Weight of each content index (the scale per ordered draw).
    const std::vector<std::int64_t>& weights() const { return weights_; }

private:
    // Every multiset of four entries, symbol by symbol.
    void choose(std::size_t sym, int left, Counts& drawn) {
        if (sym == drawn.size()) {
            if (left == 0) settle(drawn);
            return;
        }
        const int most = static_cast<int>(std::min<std::int64_t>(left, entries_[sym]));
        for (int k = 0; k <= most; ++k) {
            drawn[sym] = k;
            choose(sym + 1, left - k, drawn);
        }
        drawn[sym] = 0;
    }

    void settle(const Counts& drawn) {
        // Ordered draws of this multiset: entries chosen per symbol, times the arrangements of
        // the symbols other than the scatter in the rows the scatters leave.
        const int scatters = drawn[static_cast<std::size_t>(index_of(Symbol::GOLD_BALL))];
        std::int64_t ordered = factorial(ROWS - scatters);
        for (std::size_t s = 0; s < drawn.size(); ++s) {
            ordered *= falling(entries_[s], drawn[s]);
            if (static_cast<int>(s) != index_of(Symbol::GOLD_BALL)) ordered /= factorial(drawn[s]);
        }
        // Of the binomial(4, j) places of j scatters, binomial(3 - r, j - 1) have the topmost at row r.
        std::array<std::int64_t, ROWS + 1> by_place{};
        if (scatters == 0) {
            by_place[0] = ordered;
        } else {
            for (int r = 0; r < ROWS; ++r) by_place[static_cast<std::size_t>(r + 1)] = ordered * binomial(ROWS - 1 - r, scatters - 1);
        }
        place_ = &by_place;
        Counts counts = drawn;
        pass(0, counts, scale_);
    }

    void pass(std::size_t turn, Counts& counts, std::int64_t share) {
        if (turn == passes_.size()) {
            const std::size_t multiset = multiset_index(counts);
            for (std::size_t place = 0; place <= ROWS; ++place) {
                if ((*place_)[place] != 0) weights_[multiset + MULTISETS * place] += (*place_)[place] * share;
            }
            return;
        }
        const CleanupPass& t = passes_[turn];
        const auto sym = static_cast<std::size_t>(index_of(t.symbol));
        const int replaced = std::max(0, counts[sym] - t.limit(col_));
        counts[sym] -= replaced;
        replace(turn, counts, share, replaced);
        counts[sym] += replaced;
    }

    // One fill choice after the other for the picks replaced in this turn.
    void replace(std::size_t turn, Counts& counts, std::int64_t share, int replaced) {
        if (replaced == 0) {
            pass(turn + 1, counts, share);
            return;
        }
        const std::vector<Symbol>& fill = passes_[turn].fill;
        const auto n = static_cast<std::int64_t>(fill.size());
        if (share % n != 0) throw FinerScale{n / std::gcd(n, share)};
        for (Symbol f : fill) {
            ++counts[static_cast<std::size_t>(index_of(f))];
            replace(turn, counts, share / n, replaced - 1);
            --counts[static_cast<std::size_t>(index_of(f))];
        }
    }

    const std::vector<CleanupPass>& passes_;
    int col_;
    std::int64_t scale_;
    std::array<std::int64_t, SYMBOL_COUNT> entries_{};
    const std::array<std::int64_t, ROWS + 1>* place_ = nullptr;
    std::vector<std::int64_t> weights_;
};

constexpr unsigned ALL_REGULAR = (1u << REGULAR_COUNT) - 1;
unsigned two_reel_payers(const GameDefinition& game) {
    unsigned m = 0;
    for (int s = 0; s < REGULAR_COUNT; ++s)
        if (game.has_line_pay(static_cast<Symbol>(s), 2)) m |= 1u << s;
    return m;
}

int wilds_of(const ExactColumnState& st) { return st.counts[static_cast<std::size_t>(index_of(Symbol::WILD))]; }

// Regular symbols that a reel matches: those it shows, or all of them when it shows a wild.
unsigned match_mask(const ExactColumnState& st) {
    if (wilds_of(st) > 0) return ALL_REGULAR;
    unsigned m = 0;
    for (int s = 0; s < REGULAR_COUNT; ++s)
        if (st.counts[static_cast<std::size_t>(s)] > 0) m |= 1u << s;
    return m;
}

// Per reel and per "shows a scatter" (index 1) or not (index 0): the chance, and for each regular
// symbol the expected matching factor (matching cells times the column multiplier, 0 without a
// match) in the base game and in free games, and the chance of no match. The free-game factor is
// linear in the mean multiplier: fixed part + mean multiplier x the matches beside a multiplier wild.
struct ColumnFigures {
    std::array<double, 2> p{};
    std::array<std::array<double, 2>, REGULAR_COUNT> g_base{};
    std::array<std::array<double, 2>, REGULAR_COUNT> g_free{};
    std::array<std::array<double, 2>, REGULAR_COUNT> z{};
    std::array<std::array<double, 2>, REGULAR_COUNT> free_fixed{};
    std::array<std::array<double, 2>, REGULAR_COUNT> free_per_mult{};
    std::array<double, REGULAR_COUNT> g_no_wild{};  // E[cells of s; the reel shows no wild]
    std::array<double, REGULAR_COUNT> match{};      // P(the reel matches s)
};

// Everything but the free-game factor, which needs the mean multiplier (with_multiplier).
ColumnFigures column_figures(const ExactColumn& column, int col) {
    ColumnFigures f;
    const bool multiplier_reel = col >= 1 && col <= 3;
    for (const ExactColumnState& st : column.states) {
        const double p = column.probability(st);
        const std::size_t b = st.scatter_row >= 0 ? 1 : 0;
        f.p[b] += p;
        const int wilds = wilds_of(st);
        // In the base game every wild counts 1; in free games the topmost wild of reels 2 to 4
        // carries the drawn multiplier and any other counts 1.
        const double base_mult = wilds > 0 ? wilds : 1.0;
        const bool carries = wilds > 0 && multiplier_reel;
        const double fixed_mult = carries ? wilds - 1 : base_mult;
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
            const int matches = st.counts[s] + wilds;
            if (matches == 0) {
                f.z[s][b] += p;
                continue;
            }
            f.match[s] += p;
            if (wilds == 0) f.g_no_wild[s] += p * matches;
            f.g_base[s][b] += p * matches * base_mult;
            f.free_fixed[s][b] += p * matches * fixed_mult;
            if (carries) f.free_per_mult[s][b] += p * matches;
        }
    }
    return f;
}

void with_multiplier(ColumnFigures& f, double mean_multiplier) {
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
        for (std::size_t b = 0; b < 2; ++b) f.g_free[s][b] = f.free_fixed[s][b] + mean_multiplier * f.free_per_mult[s][b];
}

// Expected line pays (before the pay factor) over the scatter patterns that `allowed` accepts:
// the pay of a run of exactly L reels is its table value times the product of the matching
// factors of reels 1 to L, times the chance that reel L+1 has no match; the reels are independent.
template <class Allowed>
double line_expectation(const GameDefinition& game, const std::array<ColumnFigures, COLS>& figs, bool free_games, Allowed&& allowed) {
    double total = 0.0;
    for (unsigned pattern = 0; pattern < (1u << COLS); ++pattern) {
        if (!allowed(pattern)) continue;
        const auto bit = [pattern](int c) { return static_cast<std::size_t>((pattern >> c) & 1u); };
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
            const Symbol sym = static_cast<Symbol>(s);
            double run = 1.0;  // product of the matching factors of the reels so far
            for (int len = 1; len <= COLS; ++len) {
                const auto& g = free_games ? figs[static_cast<std::size_t>(len - 1)].g_free[s]
                                           : figs[static_cast<std::size_t>(len - 1)].g_base[s];
                run *= g[bit(len - 1)];
                if (run == 0.0) break;
                if (len < game.min_run_length(sym)) continue;
                double term = game.line_pay(sym, len) * run;
                if (len < COLS) term *= figs[static_cast<std::size_t>(len)].z[s][bit(len)];
                for (int c = len + 1; c < COLS; ++c) term *= figs[static_cast<std::size_t>(c)].p[bit(c)];
                total += term;
            }
        }
    }
    return total;
}

// Distribution of a sum of independent 0/1 variables with these chances of 1.
template <std::size_t N>
std::array<double, N + 1> count_distribution(const std::array<double, N>& ones) {
    std::array<double, N + 1> d{};
    d[0] = 1.0;
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t k = i + 1; k > 0; --k) d[k] = d[k] * (1.0 - ones[i]) + d[k - 1] * ones[i];
        d[0] *= 1.0 - ones[i];
    }
    return d;
}

double scatter_chance(const ExactColumn& col) {
    double p = 0.0;
    for (const ExactColumnState& st : col.states)
        if (st.scatter_row >= 0) p += col.probability(st);
    return p;
}

// Chance that a base spin pays nothing: no regular symbol reaches its shortest paying run and
// fewer than 3 scatters. A symbol wins when reels 1 and 2 match it and, for the symbols that pay
// from three reels on, reel 3 as well; only reels 1 to 3 decide, the scatters of reels 4 and 5
// count only towards the trigger.
double no_pay_chance(const GameDefinition& game, const std::array<ExactColumn, COLS>& cols) {
    constexpr std::size_t MASKS = std::size_t{1} << REGULAR_COUNT;
    using MaskDist = std::array<std::vector<double>, 2>;  // [scatter bit][mask]
    const auto mask_dist = [&](int c, unsigned extra) {
        MaskDist d{std::vector<double>(MASKS, 0.0), std::vector<double>(MASKS, 0.0)};
        const ExactColumn& col = cols[static_cast<std::size_t>(c)];
        for (const ExactColumnState& st : col.states) {
            d[st.scatter_row >= 0 ? 1 : 0][match_mask(st) | extra] += col.probability(st);
        }
        return d;
    };
    const MaskDist d0 = mask_dist(0, 0), d1 = mask_dist(1, 0);
    // Reel 3 as seen by the winners: the two-reel payers have won already when reels 1 and 2 match.
    MaskDist d2 = mask_dist(2, two_reel_payers(game));
    // Subset sums: d2[b][x] becomes the chance that reel 3's mask lies within x.
    for (auto& v : d2) {
        for (std::size_t bit = 1; bit < MASKS; bit <<= 1)
            for (std::size_t x = 0; x < MASKS; ++x)
                if (x & bit) v[x] += v[x ^ bit];
    }
    // Symbols matched by both reels 1 and 2, with the scatters of reels 1 and 2.
    std::array<std::vector<double>, 3> both{std::vector<double>(MASKS, 0.0), std::vector<double>(MASKS, 0.0),
                                            std::vector<double>(MASKS, 0.0)};
    struct Entry {
        std::size_t b, mask;
        double p;
    };
    const auto entries = [](const MaskDist& d) {
        std::vector<Entry> e;
        for (std::size_t b = 0; b < 2; ++b)
            for (std::size_t m = 0; m < MASKS; ++m)
                if (d[b][m] != 0.0) e.push_back({b, m, d[b][m]});
        return e;
    };
    const std::vector<Entry> e1 = entries(d1);
    for (const Entry& x : entries(d0)) {
        for (const Entry& y : e1) both[x.b + y.b][x.mask & y.mask] += x.p * y.p;
    }
    const auto late = count_distribution(std::array<double, 2>{scatter_chance(cols[3]), scatter_chance(cols[4])});
    // Scatter counts that pay nothing and award nothing in the base game.
    const auto quiet = [&](std::size_t n) { return game.base_game.pay(static_cast<int>(n)) == 0 && game.base_game.award(static_cast<int>(n)) == 0; };
    double none = 0.0;
    for (std::size_t k01 = 0; k01 < 3; ++k01) {
        for (std::size_t a = 0; a < MASKS; ++a) {
            const double pa = both[k01][a];
            if (pa == 0.0) continue;
            const std::size_t outside = ~a & (MASKS - 1);
            for (std::size_t b2 = 0; b2 < 2; ++b2) {
                const std::size_t k = k01 + b2;
                bool any = false;
                double fewer = 0.0;  // reels 4 and 5 keep the count quiet
                for (std::size_t k34 = 0; k34 < late.size(); ++k34) {
                    if (!quiet(k + k34)) continue;
                    fewer += late[k34];
                    any = true;
                }
                if (any) none += pa * d2[b2][outside] * fewer;
            }
        }
    }
    return none;
}

// Expected free games played from an award of one, for a bonus that takes `used` games away and
// adds `added` on average per game played; infinite when it never ends.
double games_per_award(double used, double added) {
    const double net = used - added;
    return net > 0.0 ? 1.0 / net : std::numeric_limits<double>::infinity();
}

// inf * 0 would be NaN; no trigger means no free games, whatever they would be worth.
double times(double rate, double amount) { return rate == 0.0 ? 0.0 : rate * amount; }

}  // namespace

ExactColumn exact_column_distribution(const ReelPool& pool, int col) {
    return exact_column_distribution(shipped_game(), pool, col);
}

ExactColumn exact_column_distribution(const GameDefinition& game, const ReelPool& pool, int col) {
    if (col < 0 || col >= COLS) throw std::invalid_argument("exact draw: column " + std::to_string(col));
    if (pool.size() < ROWS || pool.size() > EXACT_MAX_POOL) {
        throw std::invalid_argument("exact draw: pool of " + std::to_string(pool.size()) + " entries");
    }
    const auto n = static_cast<std::int64_t>(pool.size());
    const std::int64_t draws = n * (n - 1) * (n - 2) * (n - 3);
    // Every branch's share must be a whole number: a finer branch than the scale allows makes the
    // enumeration start again on a scale as much larger as it needs.
    std::int64_t scale = EXACT_BRANCH_SCALE;
    std::optional<ColumnEnumerator> e;
    while (!e) {
        try {
            e.emplace(game, pool, col, scale);
        } catch (const FinerScale& finer) {
            if (scale > std::numeric_limits<std::int64_t>::max() / 4 / draws / finer.by) {
                throw std::invalid_argument("exact draw: the clean-up's replacement branches are too fine for exact weights");
            }
            scale *= finer.by;
        }
    }
    ExactColumn out;
    const std::vector<std::int64_t>& w = e->weights();
    for (std::size_t i = 0; i < CONTENTS; ++i) {
        if (w[i] == 0) continue;
        ExactColumnState st;
        st.counts = MULTISET_TABLES.counts[i % MULTISETS];
        st.scatter_row = static_cast<int>(i / MULTISETS) - 1;
        st.weight = w[i];
        out.states.push_back(st);
    }
    out.denominator = draws * scale;
    return out;
}

MultiplierOdds exact_multiplier_odds(const GameDefinition& game, Combo combo) {
    // The draw's real is k / 2^53 for a uniform whole k; the place of the multiplier in the list
    // rises with k, so a bisection over k finds how many k give a place up to i.
    const auto& list = game.wild_multipliers[static_cast<std::size_t>(combo.mode())];
    const auto place_of = [&](double u) {
        const double scale = combo.rtp() / 95.0;
        double below = 0.0;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            below += list[i].chance * scale;
            if (u < below) return i;
        }
        return list.size() - 1;
    };
    constexpr std::uint64_t SPAN = std::uint64_t{1} << 53;
    const auto up_to = [&](std::size_t i) {
        std::uint64_t lo = 0, hi = SPAN;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (place_of(static_cast<double>(mid) * 0x1.0p-53) <= i) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    const auto share = [](std::uint64_t k) { return static_cast<double>(k) * 0x1.0p-53; };
    MultiplierOdds out;
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t upto = i + 1 == list.size() ? SPAN : up_to(i);
        out.push_back({list[i].times, share(upto - before)});
        before = upto;
    }
    return out;
}

std::array<double, 4> exact_multiplier_odds(Combo combo) {
    return detail::multiplier_slots(exact_multiplier_odds(shipped_game(), combo));
}

ExactReels exact_reels(const ReelPools& pools) { return exact_reels(shipped_game(), pools); }

ExactReels exact_reels(const GameDefinition& game, const ReelPools& pools) {
    ExactReels r;
    for (int c = 0; c < COLS; ++c) {
        r.columns[static_cast<std::size_t>(c)] = exact_column_distribution(game, pools[static_cast<std::size_t>(c)], c);
    }
    r.hit_rate = 1.0 - no_pay_chance(game, r.columns);
    return r;
}


double ExactMoments::central(int k) const {
    const double m = raw[1];
    switch (k) {
        case 0: return 1.0;
        case 1: return 0.0;
        case 2: return raw[2] - m * m;
        case 3: return raw[3] - 3.0 * m * raw[2] + 2.0 * m * m * m;
        case 4: return raw[4] - 4.0 * m * raw[3] + 6.0 * m * m * raw[2] - 3.0 * m * m * m * m;
        default: throw std::invalid_argument("exact moments: order " + std::to_string(k));
    }
}

double ExactMoments::sd() const {
    if (!std::isfinite(raw[2])) return raw[2];
    return std::sqrt(std::max(0.0, central(2)));
}

double ExactMoments::skewness() const {
    const double s = sd();
    if (!std::isfinite(s)) return s;
    return s > 0.0 ? central(3) / (s * s * s) : 0.0;
}

double ExactMoments::kurtosis() const {
    const double s = sd();
    if (!std::isfinite(s)) return s;
    return s > 0.0 ? central(4) / (s * s * s * s) : 0.0;
}

ExactMoments ExactMoments::scaled(double by) const {
    ExactMoments out;
    double x = 1.0;
    for (std::size_t k = 0; k < raw.size(); ++k, x *= by) out.raw[k] = raw[k] * x;
    return out;
}

namespace {

constexpr int ORDER = ExactGridMoments::ORDER;
using Raw = std::array<double, ORDER + 1>;

constexpr double choose(int n, int k) {
    double r = 1.0;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

// Coefficients of the falling factorial a(a-1)...(a-r+1) as a polynomial in a (signed Stirling
// numbers of the first kind), r = 0 to 4.
constexpr std::array<std::array<double, ORDER + 1>, ORDER + 1> FALLING{{
    {1, 0, 0, 0, 0},
    {0, 1, 0, 0, 0},
    {0, -1, 1, 0, 0},
    {0, 2, -3, 1, 0},
    {0, -6, 11, -6, 1},
}};

// E[Y^i A(A-1)...(A-r+1)] from the joint moments.
double falling_moment(const ExactGridMoments& g, int i, int r) {
    double x = 0.0;
    for (int b = 0; b <= r; ++b) {
        const double c = FALLING[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)];
        if (c != 0.0) x += c * g.joint[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)];
    }
    return x;
}

// The k-th moment of a sum of a independent copies of G, as sum over r of a(a-1)...(a-r+1) c[k][r]:
// each set partition of the k factors into r blocks picks r distinct copies.
std::array<std::array<double, ORDER + 1>, ORDER + 1> sum_coefficients(const Raw& mu) {
    std::array<std::array<double, ORDER + 1>, ORDER + 1> c{};
    c[0][0] = 1.0;
    c[1][1] = mu[1];
    c[2][1] = mu[2];
    c[2][2] = mu[1] * mu[1];
    c[3][1] = mu[3];
    c[3][2] = 3.0 * mu[2] * mu[1];
    c[3][3] = mu[1] * mu[1] * mu[1];
    c[4][1] = mu[4];
    c[4][2] = 4.0 * mu[3] * mu[1] + 3.0 * mu[2] * mu[2];
    c[4][3] = 6.0 * mu[2] * mu[1] * mu[1];
    c[4][4] = mu[1] * mu[1] * mu[1] * mu[1];
    return c;
}

// E[(Y + G_1 + ... + G_A)^k] for a grid (Y, A) and independent copies G_i with raw moments mu; the
// part that holds mu[k] itself (a single copy carrying all k factors) is left out when `skip_own`.
double moment_with_copies(const ExactGridMoments& g, const Raw& mu, int k, bool skip_own) {
    const auto c = sum_coefficients(mu);
    double x = 0.0;
    for (int j = 0; j <= k; ++j) {
        for (int r = 0; r <= j; ++r) {
            if (skip_own && j == k && r == 1) continue;
            const double coef = c[static_cast<std::size_t>(j)][static_cast<std::size_t>(r)];
            if (coef == 0.0) continue;
            x += choose(k, j) * coef * falling_moment(g, k - j, r);
        }
    }
    return x;
}

// Raw moments of the total G of an awarded free game's subtree: it pays Y and awards A games, each
// of which does the same independently, so G = Y + G_1 + ... + G_A and each E[G^k] is linear in
// itself, E[G^k] = (the rest) / (1 - E[A]); infinite when the bonus never ends.
Raw subtree_moments(const ExactGridMoments& free) {
    Raw mu{1.0, 0.0, 0.0, 0.0, 0.0};
    const double used = 1.0 - free.award();
    if (!(used > 0.0)) {
        mu.fill(std::numeric_limits<double>::infinity());
        mu[0] = 1.0;
        return mu;
    }
    for (int k = 1; k <= ORDER; ++k) mu[static_cast<std::size_t>(k)] = moment_with_copies(free, mu, k, true) / used;
    return mu;
}

// Raw moments of B + G_1 + ... + G_A0 for a grid (B, A0) starting subtrees with moments mu.
ExactMoments with_subtrees(const ExactGridMoments& grid, const Raw& mu) {
    ExactMoments m;
    const bool awards = grid.award() > 0.0;
    for (int k = 1; k <= ORDER; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (awards && !std::isfinite(mu[i])) m.raw[i] = std::numeric_limits<double>::infinity();
        else m.raw[i] = awards ? moment_with_copies(grid, mu, k, false) : grid.joint[i][0];
    }
    return m;
}

// The joint moments of a grid whose total is f x (line pays, when `lines_paid` says so for its
// scatter count) + pay[n] and whose award is award[n], from the line moments split by scatter count.
ExactGridMoments grid_moments(const exact_lines::LineMoments& lines, double f, const std::array<double, COLS + 1>& pay,
                              const std::array<double, COLS + 1>& award, const std::array<bool, COLS + 1>& lines_paid) {
    ExactGridMoments g;
    for (int a = 0; a <= ORDER; ++a) {
        for (int b = 0; a + b <= ORDER; ++b) {
            double x = 0.0;
            for (std::size_t n = 0; n <= COLS; ++n) {
                const double pn = lines[0][n];
                if (pn == 0.0) continue;
                double y = 0.0;  // E[Y^a; N = n]
                for (int i = 0; i <= (lines_paid[n] ? a : 0); ++i) {
                    y += choose(a, i) * std::pow(f, i) * lines[static_cast<std::size_t>(i)][n] * std::pow(pay[n], a - i);
                }
                x += y * std::pow(award[n], b);
            }
            g.joint[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = x;
        }
    }
    return g;
}

// The number of free games a bonus plays: it starts with `start` games (value, chance) and each game
// played takes one away and adds its award (value, chance).
ExactGamesPlayed games_played(const std::vector<std::pair<int, double>>& start,
                              const std::vector<std::pair<int, double>>& offspring) {
    constexpr double DONE = 1e-13;
    constexpr int MOST_GAMES = 2000;
    ExactGamesPlayed out;
    double added = 0.0;
    for (const auto& [a, p] : offspring) added += a * p;
    if (!(added < 1.0)) {  // a bonus that adds a game or more per game played may never end
        out.beyond = 1.0;
        return out;
    }
    std::vector<double> left(1, 0.0);  // left[r]: chance of r games still to play
    double open = 0.0;
    for (const auto& [games, p] : start) {
        if (static_cast<std::size_t>(games) >= left.size()) left.resize(static_cast<std::size_t>(games) + 1, 0.0);
        left[static_cast<std::size_t>(games)] += p;
        open += games > 0 ? p : 0.0;
    }
    out.chance.push_back(left[0]);
    left[0] = 0.0;
    int most_added = 0;
    for (const auto& [a, p] : offspring) most_added = std::max(most_added, a);
    std::vector<double> next;
    for (int k = 1; k <= MOST_GAMES && open > DONE; ++k) {
        next.assign(left.size() + static_cast<std::size_t>(most_added), 0.0);
        for (std::size_t r = 1; r < left.size(); ++r) {
            if (left[r] == 0.0) continue;
            for (const auto& [a, p] : offspring) next[r - 1 + static_cast<std::size_t>(a)] += left[r] * p;
        }
        // Drop the far end of many games still to play once it holds next to nothing.
        double dropped = 0.0;
        while (next.size() > 1 && dropped + next.back() < 1e-16) {
            dropped += next.back();
            next.pop_back();
        }
        out.beyond += dropped;
        open -= dropped;
        out.chance.push_back(next[0]);
        open -= next[0];
        next[0] = 0.0;
        left.swap(next);
    }
    out.beyond += std::max(0.0, open);
    return out;
}

// Figures of one mode's reels that serve every target RTP.
struct ReelFigures {
    std::array<ColumnFigures, COLS> columns;
};

ReelFigures reel_figures(const ExactReels& reels) {
    ReelFigures figs;
    for (int c = 0; c < COLS; ++c) {
        const auto i = static_cast<std::size_t>(c);
        figs.columns[i] = column_figures(reels.columns[i], c);
    }
    return figs;
}

// What one free game pays and awards on average, at the combo's pay factor (credits at bet 50).
struct FreeGameFirst {
    double pay = 0.0;        // lines and scatter pay
    double award = 0.0;      // free games awarded
    double retrigger = 0.0;  // chance that it awards any
};

// `figs` carry the combo's mean multiplier (with_multiplier); `k` is the law of the scatter count.
FreeGameFirst free_game_first(const GameDefinition& game, const std::array<ColumnFigures, COLS>& figs,
                              const std::array<double, COLS + 1>& k, double f) {
    FreeGameFirst out;
    double scatter = 0.0;
    for (int n = 0; n <= COLS; ++n) {
        const double pn = k[static_cast<std::size_t>(n)];
        if (game.free_games.pay(n) > 0) scatter += pn * game.free_games.pay(n) * f;
        if (game.free_games.award(n) > 0) {
            out.award += pn * game.free_games.award(n);
            out.retrigger += pn;
        }
    }
    out.pay = line_expectation(game, figs, true, [](unsigned) { return true; }) * f + scatter;
    return out;
}

// The bought bonus's grid: BOUGHT_BONUS_SCATTERS seeds one scatter on each of the first reels; a
// scatter the draw put elsewhere on those reels adds one. The law of the scatters beyond the three.
std::array<double, COLS + 1> bought_extra_scatters(const ExactReels& reels, const std::array<double, COLS>& scatter_chance) {
    static_assert([] {
        for (std::size_t i = 0; i < BOUGHT_BONUS_SCATTERS.size(); ++i)
            if (BOUGHT_BONUS_SCATTERS[i].col != static_cast<int>(i)) return false;
        return true;
    }());
    std::array<double, COLS> extra{};
    for (std::size_t c = 0; c < COLS; ++c) {
        if (c < BOUGHT_BONUS_SCATTERS.size()) {
            const int forced_row = BOUGHT_BONUS_SCATTERS[c].row;
            const ExactColumn& col = reels.columns[c];
            for (const ExactColumnState& st : col.states)
                if (st.scatter_row >= 0 && st.scatter_row != forced_row) extra[c] += col.probability(st);
        } else {
            extra[c] = scatter_chance[c];
        }
    }
    return count_distribution(extra);
}

// The bought bonus's expected pay-out (credits at bet 50) and free games, as the game plays it:
// the seeded grid's scatter pay, then its awarded games at the game's count (`game_games` per game
// awarded), each paying `free_pay`.
struct BoughtFirst {
    double pay = 0.0;
    double free_games = 0.0;
};
BoughtFirst bought_first(const GameDefinition& game, const std::array<double, COLS + 1>& bought, double f, double game_games,
                         double free_pay) {
    double award = 0.0;
    BoughtFirst out;
    for (std::size_t n = 0; n < bought.size(); ++n) {
        const int count = 3 + static_cast<int>(n);
        out.pay += bought[n] * game.base_game.pay(count) * f;
        award += bought[n] * game.base_game.award(count);
    }
    out.free_games = award * game_games;
    out.pay += times(out.free_games, free_pay);
    return out;
}

// One combo from the reels, their figures (which serve every target RTP of the reels) and the
// line moments of its base game and its free games.
ExactComboResult combo_rtp(const GameDefinition& game, const ExactReels& reels, const ReelFigures& reel_figs,
                           const exact_lines::LineMoments& base_lm, const exact_lines::LineMoments& free_lm, Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    std::array<ColumnFigures, COLS> figs = reel_figs.columns;
    const double f = effective_factor(game, combo);
    const double bet = 50.0;  // the reference bet: table values are credits at this bet
    const double pct = 100.0 / bet;

    double mean_multiplier = 0.0;
    for (const MultiplierChance& m : exact_multiplier_odds(game, combo)) mean_multiplier += m.times * m.chance;
    for (ColumnFigures& f : figs) with_multiplier(f, mean_multiplier);

    std::array<double, COLS> scatter_chance{};
    for (std::size_t c = 0; c < COLS; ++c) scatter_chance[c] = figs[c].p[1];
    const auto k = count_distribution(scatter_chance);  // at most one scatter per reel

    const auto everything = [](unsigned) { return true; };
    const auto no_trigger = [&](unsigned pattern) { return game.base_game.award(std::popcount(pattern)) == 0; };
    const double base_lines = line_expectation(game, figs, false, everything) * f;
    const double base_lines_untriggered = line_expectation(game, figs, false, no_trigger) * f;
    double base_scatter = 0.0, trigger = 0.0, trigger_award = 0.0;
    for (int n = 0; n <= COLS; ++n) {
        const double pn = k[static_cast<std::size_t>(n)];
        if (game.base_game.pay(n) > 0) base_scatter += pn * game.base_game.pay(n) * f;
        if (game.base_game.award(n) > 0) {
            trigger += pn;
            trigger_award += pn * game.base_game.award(n);
        }
    }
    const FreeGameFirst free_first = free_game_first(game, figs, k, f);
    const double free_pay = free_first.pay, free_award = free_first.award, free_retrigger = free_first.retrigger;

    ExactComboResult r;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(vol_idx)];
    r.vol_idx = vol_idx;
    r.target_rtp = rtp_pct;
    r.trigger_rate = trigger;
    r.hit_rate = reels.hit_rate;
    r.free_game_pay = free_pay;
    r.free_game_award = free_award;
    r.free_game_retrigger_rate = free_retrigger;
    r.scatter_counts = k;

    // Wald's identity: the free games of a bonus are a stopping time of an i.i.d. sequence, so the
    // bonus pays (expected games played) x (expected pay of one game).
    const double sim_games = games_per_award(1.0, free_award);
    const double game_games = games_per_award(1.0 - free_retrigger, free_award);
    const auto fill = [&](ExactCounting& c, double lines, double games_per_award_unit) {
        c.base_lines_rtp = lines * pct;
        c.base_scatter_rtp = base_scatter * pct;
        c.free_games_rtp = times(trigger_award, games_per_award_unit * free_pay) * pct;
        c.total_rtp = c.base_lines_rtp + c.base_scatter_rtp + c.free_games_rtp;
        c.free_games_per_bonus = trigger > 0.0 ? trigger_award / trigger * games_per_award_unit : 0.0;
    };
    fill(r.simulation, base_lines, sim_games);
    fill(r.game, base_lines_untriggered, game_games);

    // Per symbol and run length: a run of exactly L reels needs reels 1 to L to match and reel L+1
    // not to; its pay factors over those reels (the reels are independent).
    const double free_games_per_spin = times(trigger_award, sim_games);
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
        const Symbol sym = static_cast<Symbol>(s);
        double hit = 1.0, g_base = 1.0, g_no_wild = 1.0, g_free = 1.0;
        for (int len = 1; len <= COLS; ++len) {
            const ColumnFigures& cf = figs[static_cast<std::size_t>(len - 1)];
            hit *= cf.match[s];
            g_base *= cf.g_base[s][0] + cf.g_base[s][1];
            g_no_wild *= cf.g_no_wild[s];
            g_free *= cf.g_free[s][0] + cf.g_free[s][1];
            if (len < min_run_length(sym)) continue;
            const double ends = len < COLS ? 1.0 - figs[static_cast<std::size_t>(len)].match[s] : 1.0;
            const double value = line_pay(sym, len) * f * ends * pct;
            ExactSymbolRun& run = r.symbol_runs[s][static_cast<std::size_t>(len)];
            run.hit_rate = hit * ends;
            run.base_rtp = value * g_base;
            run.base_wild_rtp = value * (g_base - g_no_wild);
            run.free_rtp = times(free_games_per_spin, value * g_free);
            run.free_plain_rtp = times(free_games_per_spin, value * g_base);
        }
    }

    // Moments up to the fourth. The scatter pay and the award are functions of the scatter count,
    // so they join the line moments split by it.
    std::array<double, COLS + 1> base_pay{}, base_award{}, free_pay_n{}, free_award_n{}, game_award_n{};
    std::array<bool, COLS + 1> all_lines{}, untriggered_lines{};
    for (int n = 0; n <= COLS; ++n) {
        const auto i = static_cast<std::size_t>(n);
        base_award[i] = game.base_game.award(n);
        base_pay[i] = game.base_game.pay(n) > 0 ? game.base_game.pay(n) * f : 0.0;
        free_award_n[i] = game.free_games.award(n);
        free_pay_n[i] = game.free_games.pay(n) > 0 ? game.free_games.pay(n) * f : 0.0;
        // The game does not count down a free game that retriggers: one more game played.
        game_award_n[i] = free_award_n[i] > 0 ? free_award_n[i] + 1 : 0.0;
        all_lines[i] = true;
        untriggered_lines[i] = base_award[i] == 0;  // a triggering spin pays its scatter pay only
    }
    r.base_grid = grid_moments(base_lm, f, base_pay, base_award, all_lines);
    r.free_grid = grid_moments(free_lm, f, free_pay_n, free_award_n, all_lines);
    const Raw sim_subtree = subtree_moments(r.free_grid);
    const Raw game_subtree = subtree_moments(grid_moments(free_lm, f, free_pay_n, game_award_n, all_lines));
    const double per_bet = 1.0 / bet;
    r.spin = with_subtrees(r.base_grid, sim_subtree).scaled(per_bet);
    r.spin_sd = r.spin.sd();
    r.game_spin = with_subtrees(grid_moments(base_lm, f, base_pay, base_award, untriggered_lines), game_subtree)
                      .scaled(per_bet);

    // A natural bonus: the awarded games of a triggering spin, without that spin's own pay.
    std::vector<std::pair<int, double>> sim_offspring, game_offspring;
    for (int n = 0; n <= COLS; ++n) {
        const double pn = k[static_cast<std::size_t>(n)];
        sim_offspring.emplace_back(game.free_games.award(n), pn);
        game_offspring.emplace_back(static_cast<int>(game_award_n[static_cast<std::size_t>(n)]), pn);
    }
    if (trigger > 0.0) {
        ExactGridMoments awarded;
        std::vector<std::pair<int, double>> start;
        for (int n = 0; n <= COLS; ++n) {
            if (game.base_game.award(n) == 0) continue;
            const double pn = k[static_cast<std::size_t>(n)] / trigger;
            double a = 1.0;
            for (std::size_t b = 0; b <= ORDER; ++b, a *= base_award[static_cast<std::size_t>(n)]) awarded.joint[0][b] += pn * a;
            start.emplace_back(game.base_game.award(n), pn);
        }
        r.bonus = with_subtrees(awarded, sim_subtree).scaled(per_bet);
        r.bonus_games = games_played(start, sim_offspring);
    }

    // The bought bonus: the seeded grid's line wins are dropped.
    const auto bought = bought_extra_scatters(reels, scatter_chance);
    ExactGridMoments bought_grid;
    std::vector<std::pair<int, double>> bought_start;
    for (std::size_t n = 0; n < bought.size(); ++n) {
        const int count = 3 + static_cast<int>(n);
        const double pay = game.base_game.pay(count) * f;
        const double award = game.base_game.award(count);
        for (int a = 0; a <= ORDER; ++a)
            for (int b = 0; a + b <= ORDER; ++b)
                bought_grid.joint[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] +=
                    bought[n] * std::pow(pay, a) * std::pow(award, b);
        bought_start.emplace_back(static_cast<int>(award), bought[n]);
    }
    const BoughtFirst bought_mean = bought_first(game, bought, f, game_games, free_pay);
    r.bought_bonus_free_games = bought_mean.free_games;
    const auto price = static_cast<double>(bonus_price(game, static_cast<int>(bet), combo));
    r.bought_bonus_rtp = bought_mean.pay / price * 100.0;
    r.bought_price_bets = price / bet;
    r.bought = with_subtrees(bought_grid, game_subtree).scaled(per_bet);
    r.bought_games = games_played(bought_start, game_offspring);
    return r;
}

}  // namespace

double bought_bonus_return(Combo combo) { return bought_bonus_return(shipped_game(), combo); }

double bought_bonus_return(const GameDefinition& game, Combo combo) {
    ExactReels reels;
    for (int c = 0; c < COLS; ++c) {
        const auto i = static_cast<std::size_t>(c);
        reels.columns[i] = exact_column_distribution(game, get_calibrated_reel_pools(game, combo.mode())[i], c);
    }
    std::array<ColumnFigures, COLS> figs = reel_figures(reels).columns;
    double mean_multiplier = 0.0;
    for (const MultiplierChance& m : exact_multiplier_odds(game, combo)) mean_multiplier += m.times * m.chance;
    std::array<double, COLS> scatter_chance{};
    for (std::size_t c = 0; c < COLS; ++c) {
        with_multiplier(figs[c], mean_multiplier);
        scatter_chance[c] = figs[c].p[1];
    }
    const double f = effective_factor(game, combo);
    const FreeGameFirst free_first = free_game_first(game, figs, count_distribution(scatter_chance), f);
    const double game_games = games_per_award(1.0 - free_first.retrigger, free_first.award);
    const BoughtFirst b = bought_first(game, bought_extra_scatters(reels, scatter_chance), f, game_games, free_first.pay);
    const auto price = static_cast<double>(bonus_price(game, 50, combo));  // at the reference bet; the ratio is the same at any
    return b.pay / price * 100.0;
}

ExactComboResult exact_combo_rtp(const ExactReels& reels, Combo combo) { return exact_combo_rtp(shipped_game(), reels, combo); }

ExactComboResult exact_combo_rtp(const GameDefinition& game, const ExactReels& reels, Combo combo) {
    const std::array<MultiplierOdds, 1> odds{exact_multiplier_odds(game, combo)};
    const auto lm = exact_lines::line_moments(game, reels.columns, odds);
    return combo_rtp(game, reels, reel_figures(reels), lm.base, lm.free[0], combo);
}

std::vector<ExactComboResult> exact_rtp_table(const std::vector<int>& modes, const std::vector<int>& rtps) {
    return exact_rtp_table(shipped_game(), modes, rtps);
}

std::vector<ExactComboResult> exact_rtp_table(const GameDefinition& game, const std::vector<int>& modes, const std::vector<int>& rtps) {
    check_combo_filter("exact RTP", modes, rtps);
    std::vector<ExactComboResult> out;
    for (int v = 0; v < MODE_COUNT; ++v) {
        if (!chosen_by(modes, v)) continue;
        const ExactReels reels = exact_reels(game, get_calibrated_reel_pools(game, v));
        const auto figs = reel_figures(reels);
        std::vector<int> chosen;
        std::vector<MultiplierOdds> odds;
        for (int rtp : RTP_OPTIONS) {
            if (!chosen_by(rtps, rtp)) continue;
            chosen.push_back(rtp);
            odds.push_back(exact_multiplier_odds(game, Combo{v, rtp}));
        }
        const auto lm = exact_lines::line_moments(game, reels.columns, odds);
        for (std::size_t i = 0; i < chosen.size(); ++i) out.push_back(combo_rtp(game, reels, figs, lm.base, lm.free[i], Combo{v, chosen[i]}));
    }
    return out;
}

std::vector<ExactBaseTail> exact_base_tails(std::span<const ExactComboResult> combos, std::span<const double> edges_bets) {
    return exact_base_tails(shipped_game(), combos, edges_bets);
}

namespace {

// A return is units x f credits at bet 50; its threshold for x bets is the fewest units whose
// return, computed as the evaluation computes it, reaches x.
std::int64_t units_for(double bets, double f) {
    auto u = static_cast<std::int64_t>(std::ceil(bets * 50.0 / f));
    while (u > 0 && static_cast<double>(u - 1) * f / 50.0 >= bets) --u;
    while (static_cast<double>(u) * f / 50.0 < bets) ++u;
    return u;
}

// The walk over one mode's reels for the combos of that mode among `combos` (their places), with
// the thresholds of every edge at each one's pay factor; calls `use(place, walk, thresholds)`.
// Walks held at their last threshold run side by side, one thread a mode; the full walks, which
// need hundreds of megabytes each, one after the other.
template <class Use>
void walk_each_mode(const GameDefinition& game, std::span<const ExactComboResult> combos, std::span<const double> edges_bets,
                    bool saturate, Use&& use) {
    if (!std::is_sorted(edges_bets.begin(), edges_bets.end())) throw std::invalid_argument("exact tail: edges out of order");
    struct ModeWalk {
        std::vector<std::size_t> of_mode;
        std::vector<std::int64_t> thresholds;
        exact_lines::BaseReturnTail tail;
    };
    std::array<ModeWalk, MODE_COUNT> walks;
    const auto walk = [&](int v) {
        ModeWalk& w = walks[static_cast<std::size_t>(v)];
        const ExactReels reels = exact_reels(game, get_calibrated_reel_pools(game, v));
        w.tail = exact_lines::base_return_tail(game, reels.columns, w.thresholds, saturate);
    };
    std::vector<std::future<void>> running;
    for (int v = 0; v < MODE_COUNT; ++v) {
        ModeWalk& w = walks[static_cast<std::size_t>(v)];
        for (std::size_t i = 0; i < combos.size(); ++i)
            if (combos[i].vol_idx == v) w.of_mode.push_back(i);
        if (w.of_mode.empty()) continue;
        for (std::size_t i : w.of_mode) {
            const double f = effective_factor(game, Combo{v, combos[i].target_rtp});
            for (double x : edges_bets) w.thresholds.push_back(units_for(x, f));
        }
        std::sort(w.thresholds.begin(), w.thresholds.end());
        w.thresholds.erase(std::unique(w.thresholds.begin(), w.thresholds.end()), w.thresholds.end());
        if (saturate) running.push_back(std::async(std::launch::async, walk, v));
        else walk(v);
    }
    for (std::future<void>& r : running) r.get();
    for (const ModeWalk& w : walks)
        for (std::size_t i : w.of_mode) use(i, w.tail, w.thresholds);
}

}  // namespace

std::vector<double> exact_base_wins_at_least(std::span<const ExactComboResult> combos, double bets) {
    return exact_base_wins_at_least(shipped_game(), combos, bets);
}

std::vector<double> exact_base_wins_at_least(const GameDefinition& game, std::span<const ExactComboResult> combos, double bets) {
    std::vector<double> out(combos.size(), 0.0);
    const std::array<double, 1> edge{bets};
    walk_each_mode(game, combos, edge, true, [&](std::size_t i, const exact_lines::BaseReturnTail& t, const std::vector<std::int64_t>& thresholds) {
        const double f = effective_factor(game, Combo{combos[i].vol_idx, combos[i].target_rtp});
        const auto at = std::lower_bound(thresholds.begin(), thresholds.end(), units_for(bets, f));
        out[i] = t.at_least[static_cast<std::size_t>(at - thresholds.begin())];
    });
    return out;
}

std::vector<ExactBaseTail> exact_base_tails(const GameDefinition& game, std::span<const ExactComboResult> combos,
                                           std::span<const double> edges_bets) {
    std::vector<ExactBaseTail> out(combos.size());
    walk_each_mode(game, combos, edges_bets, false, [&](std::size_t i, const exact_lines::BaseReturnTail& t, const std::vector<std::int64_t>& thresholds) {
        const double f = effective_factor(game, Combo{combos[i].vol_idx, combos[i].target_rtp});
        ExactBaseTail& e = out[i];
        e.edges_bets.assign(edges_bets.begin(), edges_bets.end());
        for (double x : edges_bets) {
            const auto at = std::lower_bound(thresholds.begin(), thresholds.end(), units_for(x, f));
            e.at_least.push_back(t.at_least[static_cast<std::size_t>(at - thresholds.begin())]);
        }
        e.nothing = t.nothing;
        e.largest_bets = static_cast<double>(t.largest) * f / 50.0;
        e.largest_chance = t.largest_chance;
    });
    return out;
}

}  // namespace slot
