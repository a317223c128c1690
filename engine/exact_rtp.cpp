#include "engine/exact_rtp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/combo_filter.h"
#include "engine/draw_rules.h"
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
class ColumnEnumerator {
public:
    ColumnEnumerator(const ReelPool& pool, int col) : col_(col), weights_(CONTENTS, 0) {
        for (Symbol s : pool) ++entries_[static_cast<std::size_t>(index_of(s))];
        Counts drawn{};
        choose(0, ROWS, drawn);
    }
    // Weight of each content index (EXACT_BRANCH_SCALE per ordered draw).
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
        pass(0, counts, EXACT_BRANCH_SCALE);
    }

    void pass(std::size_t turn, Counts& counts, std::int64_t share) {
        if (turn == CLEANUP_PASSES.size()) {
            const std::size_t multiset = multiset_index(counts);
            for (std::size_t place = 0; place <= ROWS; ++place) {
                if ((*place_)[place] != 0) weights_[multiset + MULTISETS * place] += (*place_)[place] * share;
            }
            return;
        }
        const CleanupPass& t = CLEANUP_PASSES[turn];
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
        const auto each = [&](const auto& fill) {
            const auto n = static_cast<std::int64_t>(fill.size());
            if (share % n != 0) throw std::logic_error("exact draw: replacement branch finer than the weight scale");
            for (Symbol f : fill) {
                ++counts[static_cast<std::size_t>(index_of(f))];
                replace(turn, counts, share / n, replaced - 1);
                --counts[static_cast<std::size_t>(index_of(f))];
            }
        };
        with_fill_list(CLEANUP_PASSES[turn].fill, each);
    }

    int col_;
    std::array<std::int64_t, SYMBOL_COUNT> entries_{};
    const std::array<std::int64_t, ROWS + 1>* place_ = nullptr;
    std::vector<std::int64_t> weights_;
};

constexpr unsigned ALL_REGULAR = (1u << REGULAR_COUNT) - 1;
constexpr unsigned TWO_REEL_PAYERS = [] {
    unsigned m = 0;
    for (int s = 0; s < REGULAR_COUNT; ++s)
        if (has_line_pay(static_cast<Symbol>(s), 2)) m |= 1u << s;
    return m;
}();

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

// Joint per-reel moments of two regular symbols s and t (s = t included), for the square of the
// line pays: g is a reel's matching factor (matching cells times the column multiplier, 0 without a
// match), z says the reel has no match. A reel that shows a wild matches every symbol, so z is 1
// only on reels without a wild, whose multiplier is 1 in both games: of the free-game figures only
// E[g_s g_t] depends on the drawn multiplier m, as c0 + c1 E[m] + c2 E[m^2] (M = m + other wilds).
struct PairFigures {
    using Table = std::array<std::array<double, REGULAR_COUNT>, REGULAR_COUNT>;
    Table gg_base{};
    Table gg_free0{}, gg_free1{}, gg_free2{};
    Table gz{};  // E[g_s z_t]
    Table zz{};  // E[z_s z_t]
};

// A reel shows at most four symbols, so the sums run over the pairs of symbols a content shows and
// the rest follows: with c_s the cells of s and w the wilds, matches are n_s = c_s + w, and
//   E[k n_s n_t] = E[k c_s c_t] + E[k w c_s] + E[k w c_t] + E[k w^2]   (k a per-content weight),
// while on reels without a wild, by inclusion and exclusion over "s shows",
//   E[z_s z_t] = P(none) - P(s) - P(t) + P(s and t),   E[g_s z_t] = E[c_s] - E[c_s; t shows].
PairFigures pair_figures(const ExactColumn& column, int col) {
    using Table = PairFigures::Table;
    using Row = std::array<double, REGULAR_COUNT>;
    // The four weights k of E[g_s g_t]: base game, and the free game's c0, c1, c2.
    struct Moments {
        Table cc{};    // E[k c_s c_t]
        Row wc{};      // E[k w c_s]
        double ww = 0;  // E[k w^2]
        void add(double k, int w, const std::array<std::size_t, ROWS>& shown, const std::array<double, ROWS>& cells,
                 std::size_t n) {
            if (k == 0.0) return;
            for (std::size_t i = 0; i < n; ++i) {
                wc[shown[i]] += k * w * cells[i];
                for (std::size_t j = 0; j < n; ++j) cc[shown[i]][shown[j]] += k * cells[i] * cells[j];
            }
            ww += k * w * w;
        }
        void into(Table& out) const {
            for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
                for (std::size_t t = 0; t < REGULAR_COUNT; ++t) out[s][t] = cc[s][t] + wc[s] + wc[t] + ww;
        }
    };
    std::array<Moments, 4> gg;
    double none = 0.0;  // P(no wild)
    Row shows{}, cells_of{};
    Table both{}, cells_beside{};  // P(s and t show), E[c_s; t shows], on reels without a wild
    const bool multiplier_reel = col >= 1 && col <= 3;
    for (const ExactColumnState& st : column.states) {
        const double p = column.probability(st);
        const int wilds = wilds_of(st);
        std::array<std::size_t, ROWS> shown{};
        std::array<double, ROWS> cells{};
        std::size_t n = 0;
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
            if (st.counts[s] == 0) continue;
            shown[n] = s;
            cells[n++] = st.counts[s];
        }
        if (wilds > 0) {
            const double base_mult = wilds;
            const bool carries = multiplier_reel;
            const double other = carries ? wilds - 1 : base_mult;  // free games: M = m + other, or M = other
            gg[0].add(p * base_mult * base_mult, wilds, shown, cells, n);
            gg[1].add(p * other * other, wilds, shown, cells, n);
            if (carries) {
                gg[2].add(p * 2.0 * other, wilds, shown, cells, n);
                gg[3].add(p, wilds, shown, cells, n);
            }
            continue;
        }
        // No wild: every multiplier is 1.
        gg[0].add(p, 0, shown, cells, n);
        gg[1].add(p, 0, shown, cells, n);
        none += p;
        for (std::size_t i = 0; i < n; ++i) {
            shows[shown[i]] += p;
            cells_of[shown[i]] += p * cells[i];
            for (std::size_t j = 0; j < n; ++j) {
                both[shown[i]][shown[j]] += p;
                cells_beside[shown[i]][shown[j]] += p * cells[i];
            }
        }
    }
    PairFigures f;
    gg[0].into(f.gg_base);
    gg[1].into(f.gg_free0);
    gg[2].into(f.gg_free1);
    gg[3].into(f.gg_free2);
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
        for (std::size_t t = 0; t < REGULAR_COUNT; ++t) {
            f.zz[s][t] = std::max(0.0, none - shows[s] - shows[t] + both[s][t]);
            f.gz[s][t] = std::max(0.0, cells_of[s] - cells_beside[s][t]);
        }
    }
    return f;
}

// E[L^2] of the line pays before the pay factor. A symbol's pay is a sum over run lengths of
// table value x (g of the reels before) x (z of the reel after); the reels are independent, so the
// expectation of a product of two such terms factors into one joint moment per reel.
double line_second_moment(const std::array<ColumnFigures, COLS>& figs, const std::array<PairFigures, COLS>& pairs,
                          bool free_games, double mean_m, double mean_m_sq) {
    struct Reel {
        PairFigures::Table gg;
        std::array<double, REGULAR_COUNT> g, z;
    };
    std::array<Reel, COLS> reels;
    for (std::size_t c = 0; c < COLS; ++c) {
        const PairFigures& pf = pairs[c];
        Reel& r = reels[c];
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
            const auto& g = free_games ? figs[c].g_free[s] : figs[c].g_base[s];
            r.g[s] = g[0] + g[1];
            r.z[s] = figs[c].z[s][0] + figs[c].z[s][1];
            for (std::size_t t = 0; t < REGULAR_COUNT; ++t) {
                r.gg[s][t] = free_games ? pf.gg_free0[s][t] + mean_m * pf.gg_free1[s][t] + mean_m_sq * pf.gg_free2[s][t]
                                        : pf.gg_base[s][t];
            }
        }
    }
    enum Role { G, Z, ONE };
    const auto role = [](std::size_t c, int len) {
        const auto l = static_cast<std::size_t>(len);
        return c < l ? G : c == l ? Z : ONE;
    };
    double total = 0.0;
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
        const Symbol ss = static_cast<Symbol>(s);
        for (std::size_t t = 0; t < REGULAR_COUNT; ++t) {
            const Symbol st = static_cast<Symbol>(t);
            for (int l1 = min_run_length(ss); l1 <= COLS; ++l1) {
                for (int l2 = min_run_length(st); l2 <= COLS; ++l2) {
                    double term = static_cast<double>(line_pay(ss, l1)) * line_pay(st, l2);
                    for (std::size_t c = 0; c < COLS && term != 0.0; ++c) {
                        const Reel& r = reels[c];
                        const Role a = role(c, l1), b = role(c, l2);
                        double m = 1.0;
                        if (a == G && b == G) m = r.gg[s][t];
                        else if (a == G && b == Z) m = pairs[c].gz[s][t];
                        else if (a == Z && b == G) m = pairs[c].gz[t][s];
                        else if (a == Z && b == Z) m = pairs[c].zz[s][t];
                        else if (a == G) m = r.g[s];
                        else if (b == G) m = r.g[t];
                        else if (a == Z) m = r.z[s];
                        else if (b == Z) m = r.z[t];
                        term *= m;
                    }
                    total += term;
                }
            }
        }
    }
    return total;
}

// Expected line pays (before the pay factor) over the scatter patterns that `allowed` accepts:
// the pay of a run of exactly L reels is its table value times the product of the matching
// factors of reels 1 to L, times the chance that reel L+1 has no match; the reels are independent.
template <class Allowed>
double line_expectation(const std::array<ColumnFigures, COLS>& figs, bool free_games, Allowed&& allowed) {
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
                if (len < min_run_length(sym)) continue;
                double term = line_pay(sym, len) * run;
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
double no_pay_chance(const std::array<ExactColumn, COLS>& cols) {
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
    MaskDist d2 = mask_dist(2, TWO_REEL_PAYERS);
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
    double none = 0.0;
    for (std::size_t k01 = 0; k01 < 3; ++k01) {
        for (std::size_t a = 0; a < MASKS; ++a) {
            const double pa = both[k01][a];
            if (pa == 0.0) continue;
            const std::size_t outside = ~a & (MASKS - 1);
            for (std::size_t b2 = 0; b2 < 2; ++b2) {
                const std::size_t k = k01 + b2;
                if (k > 2) continue;
                double fewer = 0.0;  // reels 4 and 5 keep the count below 3
                for (std::size_t k34 = 0; k + k34 <= 2; ++k34) fewer += late[k34];
                none += pa * d2[b2][outside] * fewer;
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
    if (col < 0 || col >= COLS) throw std::invalid_argument("exact draw: column " + std::to_string(col));
    if (pool.size() < ROWS || pool.size() > EXACT_MAX_POOL) {
        throw std::invalid_argument("exact draw: pool of " + std::to_string(pool.size()) + " entries");
    }
    const ColumnEnumerator e(pool, col);
    ExactColumn out;
    const std::vector<std::int64_t>& w = e.weights();
    for (std::size_t i = 0; i < CONTENTS; ++i) {
        if (w[i] == 0) continue;
        ExactColumnState st;
        st.counts = MULTISET_TABLES.counts[i % MULTISETS];
        st.scatter_row = static_cast<int>(i / MULTISETS) - 1;
        st.weight = w[i];
        out.states.push_back(st);
    }
    const auto n = static_cast<std::int64_t>(pool.size());
    out.denominator = n * (n - 1) * (n - 2) * (n - 3) * EXACT_BRANCH_SCALE;
    return out;
}

std::array<double, 4> exact_multiplier_odds(Combo combo) {
    // The draw's real is k / 2^53 for a uniform whole k; the multiplier falls as k rises, so a
    // bisection over k finds how many k give at least m.
    constexpr std::uint64_t SPAN = std::uint64_t{1} << 53;
    const auto at_least = [&](int m) {
        std::uint64_t lo = 0, hi = SPAN;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (multiplier_for(static_cast<double>(mid) * 0x1.0p-53, combo) >= m) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    const std::uint64_t c10 = at_least(10), c5 = at_least(5), c3 = at_least(3);
    const auto share = [](std::uint64_t k) { return static_cast<double>(k) * 0x1.0p-53; };
    return {share(c10), share(c5 - c10), share(c3 - c5), share(SPAN - c3)};
}

ExactReels exact_reels(const ReelPools& pools) {
    ExactReels r;
    for (int c = 0; c < COLS; ++c) {
        r.columns[static_cast<std::size_t>(c)] = exact_column_distribution(pools[static_cast<std::size_t>(c)], c);
    }
    r.hit_rate = 1.0 - no_pay_chance(r.columns);
    return r;
}

namespace {

struct ReelFigures {
    std::array<ColumnFigures, COLS> columns;
    std::array<PairFigures, COLS> pairs;
};

ReelFigures reel_figures(const ExactReels& reels) {
    ReelFigures figs;
    for (int c = 0; c < COLS; ++c) {
        const auto i = static_cast<std::size_t>(c);
        figs.columns[i] = column_figures(reels.columns[i], c);
        figs.pairs[i] = pair_figures(reels.columns[i], c);
    }
    return figs;
}

// Variance of a base spin's return with its free games, as the simulation counts. Every awarded
// free game starts a subtree of a branching process: it pays Y and awards A games, each of which
// does the same independently. Its subtree's total G = Y + G_1 + ... + G_A has
//   E[G] = E[Y] / (1 - E[A]),
//   E[G^2] = (E[Y^2] + 2 E[G] E[YA] + E[G]^2 E[A(A-1)]) / (1 - E[A]),
// and a base spin paying B and awarding A0 returns X = B + G_1 + ... + G_A0, so
//   E[X^2] = E[B^2] + 2 E[G] E[B A0] + E[A0] E[G^2] + E[G]^2 E[A0(A0-1)].
double spin_variance(const ExactGridMoments& base, const ExactGridMoments& free) {
    const double used = 1.0 - free.award;
    if (!(used > 0.0)) return base.award > 0.0 ? std::numeric_limits<double>::infinity() : base.pay_sq - base.pay * base.pay;
    const double g = free.pay / used;
    const double g_sq = (free.pay_sq + 2.0 * g * free.pay_award + g * g * (free.award_sq - free.award)) / used;
    const double mean = base.pay + base.award * g;
    const double mean_sq = base.pay_sq + 2.0 * g * base.pay_award + base.award * g_sq + g * g * (base.award_sq - base.award);
    return std::max(0.0, mean_sq - mean * mean);
}

// One combo from the reels and their figures (which serve every target RTP of the reels).
ExactComboResult combo_rtp(const ExactReels& reels, const ReelFigures& reel_figs, Combo combo) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    std::array<ColumnFigures, COLS> figs = reel_figs.columns;
    const double f = effective_factor(combo);
    const double bet = 50.0;  // the reference bet: table values are credits at this bet
    const double pct = 100.0 / bet;

    const auto odds = exact_multiplier_odds(combo);
    const double mean_multiplier = 10 * odds[0] + 5 * odds[1] + 3 * odds[2] + 2 * odds[3];
    const double mean_multiplier_sq = 100 * odds[0] + 25 * odds[1] + 9 * odds[2] + 4 * odds[3];
    for (ColumnFigures& f : figs) with_multiplier(f, mean_multiplier);

    std::array<double, COLS> scatter_chance{};
    for (std::size_t c = 0; c < COLS; ++c) scatter_chance[c] = figs[c].p[1];
    const auto k = count_distribution(scatter_chance);  // at most one scatter per reel

    const auto everything = [](unsigned) { return true; };
    const auto no_trigger = [](unsigned pattern) { return std::popcount(pattern) < 3; };
    const double base_lines = line_expectation(figs, false, everything) * f;
    const double base_lines_untriggered = line_expectation(figs, false, no_trigger) * f;
    double base_scatter = 0.0, trigger = 0.0, trigger_award = 0.0;
    double free_scatter = 0.0, free_award = 0.0, free_retrigger = 0.0;
    for (int n = 0; n <= COLS; ++n) {
        const double pn = k[static_cast<std::size_t>(n)];
        if (n >= 3) {
            base_scatter += pn * scatter_pay_base(n) * f;
            trigger += pn;
            trigger_award += pn * free_games_award(n, false);
        }
        if (n >= 2) {
            free_scatter += pn * scatter_pay_bonus(n) * f;
            free_award += pn * free_games_award(n, true);
            free_retrigger += pn;
        }
    }
    const double free_pay = line_expectation(figs, true, everything) * f + free_scatter;

    ExactComboResult r;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(vol_idx)];
    r.vol_idx = vol_idx;
    r.target_rtp = rtp_pct;
    r.trigger_rate = trigger;
    r.hit_rate = reels.hit_rate;
    r.free_game_pay = free_pay;
    r.free_game_award = free_award;
    r.free_game_retrigger_rate = free_retrigger;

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

    // Second moments. The scatter pay and the award are functions of the scatter count n, so
    // their cross terms with the lines need the line pays split by n (E[L; n]).
    const auto moments = [&](bool free_games, double lines_sq) {
        ExactGridMoments m;
        m.pay_sq = lines_sq * f * f;
        for (int n = 0; n <= COLS; ++n) {
            const double pn = k[static_cast<std::size_t>(n)];
            const auto exactly_n = [n](unsigned pattern) { return std::popcount(pattern) == n; };
            const double lines_n = line_expectation(figs, free_games, exactly_n) * f;
            double pay = 0.0, award = 0.0;
            if (free_games && n >= 2) {
                pay = scatter_pay_bonus(n) * f;
                award = free_games_award(n, true);
            } else if (!free_games && n >= 3) {
                pay = scatter_pay_base(n) * f;
                award = free_games_award(n, false);
            }
            m.pay += lines_n + pn * pay;
            m.pay_sq += 2.0 * pay * lines_n + pn * pay * pay;
            m.pay_award += award * (lines_n + pn * pay);
            m.award += pn * award;
            m.award_sq += pn * award * award;
        }
        return m;
    };
    r.base_grid = moments(false, line_second_moment(figs, reel_figs.pairs, false, 1.0, 1.0));
    r.free_grid = moments(true, line_second_moment(figs, reel_figs.pairs, true, mean_multiplier, mean_multiplier_sq));
    r.spin_sd = std::sqrt(spin_variance(r.base_grid, r.free_grid)) / bet;

    // The bought bonus: scatters forced into BOUGHT_BONUS_SCATTERS (one on each of the first
    // reels); a scatter the draw put elsewhere on those reels adds one, and its line wins are dropped.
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
    const auto bought = count_distribution(extra);
    double bought_return = 0.0, bought_award = 0.0;
    for (std::size_t n = 0; n < bought.size(); ++n) {
        const int count = 3 + static_cast<int>(n);
        bought_return += bought[n] * scatter_pay_base(count) * f;
        bought_award += bought[n] * free_games_award(count, false);
    }
    r.bought_bonus_free_games = bought_award * game_games;
    bought_return += times(r.bought_bonus_free_games, free_pay);
    r.bought_bonus_rtp = bought_return / static_cast<double>(bonus_price(static_cast<int>(bet), combo)) * 100.0;
    return r;
}

}  // namespace

ExactComboResult exact_combo_rtp(const ExactReels& reels, Combo combo) {
    return combo_rtp(reels, reel_figures(reels), combo);
}

std::vector<ExactComboResult> exact_rtp_table(const std::vector<int>& modes, const std::vector<int>& rtps) {
    check_combo_filter("exact RTP", modes, rtps);
    std::vector<ExactComboResult> out;
    for (int v = 0; v < MODE_COUNT; ++v) {
        if (!chosen_by(modes, v)) continue;
        const ExactReels reels = exact_reels(get_calibrated_reel_pools(v));
        const auto figs = reel_figures(reels);
        for (int rtp : RTP_OPTIONS) {
            if (chosen_by(rtps, rtp)) out.push_back(combo_rtp(reels, figs, Combo{v, rtp}));
        }
    }
    return out;
}

}  // namespace slot
