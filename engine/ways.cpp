#include "engine/ways.h"

#include <algorithm>
#include <bit>

#include "engine/pricing.h"
#include "engine/symbols.h"

namespace slot {

namespace {

// A missing multiplier (any entry below 1) reads as a plain wild.
inline std::int64_t wild_mult_at(const WildMults& m, int r, int c) {
    return std::max<std::int64_t>(1, m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
}

inline Symbol at(const Grid& g, int r, int c) {
    return g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

struct ScatterRule {
    double raw_pay = 0.0;
    int award = 0;
};

// Scatter pay before rounding and free games awarded, for the true scatter count.
inline ScatterRule scatter_rule(int count, bool is_bonus, double scale, double f) {
    const int key = std::min(count, 5);
    if (is_bonus && count >= 2) {
        return {BASE_SCATTER_PAYS_BONUS[static_cast<std::size_t>(key)] * scale * f,
                count == 2 ? RETRIGGER_TWO_SCATTER_AWARD : BONUS_GAMES_AWARD[static_cast<std::size_t>(key)]};
    }
    if (!is_bonus && count >= 3) {
        return {BASE_SCATTER_PAYS_BASE[static_cast<std::size_t>(key)] * scale * f,
                BONUS_GAMES_AWARD[static_cast<std::size_t>(key)]};
    }
    return {};
}

inline double settle(double raw, bool round_to_int) {
    return round_to_int ? static_cast<double>(round_half_even(raw)) : raw;
}

// Number of bytes of w equal to b (four rows of a column packed in a word).
inline int count_bytes_equal(std::uint32_t w, std::uint32_t b) {
    const std::uint32_t v = w ^ (b * 0x01010101u);
    const std::uint32_t nonzero = (((v & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | v) & 0x80808080u;
    return 4 - std::popcount(nonzero);
}

}  // namespace

EvalResult evaluate_1024_ways_core(const Grid& grid, const WildMults& wild_mults, bool is_bonus, int vol_idx,
                                   int rtp_pct, int bet_amount, bool round_to_int) {
    const double scale = bet_amount / 50.0;
    const double f = effective_factor(vol_idx, rtp_pct);
    EvalResult res;

    for (Symbol target : REGULAR_SYMBOLS) {
        int ways = 1;
        int length = 0;
        std::int64_t group_mult = 1;
        std::vector<Cell> cells;
        for (int c = 0; c < COLS; ++c) {
            int matches = 0;
            std::int64_t mult_sum = 0;
            const std::size_t before = cells.size();
            for (int r = 0; r < ROWS; ++r) {
                const Symbol s = at(grid, r, c);
                if (s == target) {
                    ++matches;
                    cells.push_back({r, c});
                } else if (s == Symbol::WILD) {
                    ++matches;
                    cells.push_back({r, c});
                    mult_sum += wild_mult_at(wild_mults, r, c);
                }
            }
            if (matches == 0) {
                cells.resize(before);
                break;
            }
            ways *= matches;
            if (mult_sum > 0) group_mult *= mult_sum;
            ++length;
        }
        if (length < min_run_length(target)) continue;
        const double raw = line_pay(target, length) * scale * ways * static_cast<double>(group_mult) * f;
        WinGroup g;
        g.symbol = target;
        g.length = length;
        g.ways = ways;
        g.wild_mult = group_mult;
        g.subtotal = settle(raw, round_to_int);
        g.cells = std::move(cells);
        res.total_payout += g.subtotal;
        res.win_groups.push_back(std::move(g));
    }

    for (int c = 0; c < COLS; ++c) {
        for (int r = 0; r < ROWS; ++r) {
            if (at(grid, r, c) == Symbol::GOLD_BALL) res.scatter_cells.push_back({r, c});
        }
    }
    res.scatter_count = static_cast<int>(res.scatter_cells.size());
    const ScatterRule rule = scatter_rule(res.scatter_count, is_bonus, scale, f);
    res.awarded_spins = rule.award;
    res.scatter_pay = rule.award > 0 ? settle(rule.raw_pay, round_to_int) : 0.0;
    res.total_payout += res.scatter_pay;
    return res;
}

WaysTotal evaluate_1024_ways_total(const Grid& grid, const WildMults& wild_mults, bool is_bonus, int vol_idx,
                                   int rtp_pct, int bet_amount, bool round_to_int) {
    const double scale = bet_amount / 50.0;
    const double f = effective_factor(vol_idx, rtp_pct);

    // Columns as words of four row bytes, with their wild counts and multiplier sums.
    std::array<std::uint32_t, COLS> col{};
    std::array<int, COLS> wilds{};
    std::array<std::int64_t, COLS> mult_sum{};
    int scatters = 0;
    for (int c = 0; c < COLS; ++c) {
        std::uint32_t w = 0;
        for (int r = 0; r < ROWS; ++r) w |= static_cast<std::uint32_t>(at(grid, r, c)) << (8 * r);
        col[static_cast<std::size_t>(c)] = w;
        const int n = count_bytes_equal(w, static_cast<std::uint32_t>(Symbol::WILD));
        wilds[static_cast<std::size_t>(c)] = n;
        if (n > 0) {
            std::int64_t sum = 0;
            for (int r = 0; r < ROWS; ++r) {
                if (at(grid, r, c) == Symbol::WILD) sum += wild_mult_at(wild_mults, r, c);
            }
            mult_sum[static_cast<std::size_t>(c)] = sum;
        }
        scatters += count_bytes_equal(w, static_cast<std::uint32_t>(Symbol::GOLD_BALL));
    }

    // Only symbols on reel 1 (or all of them, if reel 1 holds a wild) can start a run.
    constexpr std::uint32_t REGULAR_MASK = (1u << REGULAR_COUNT) - 1;
    std::uint32_t starters = 0;
    if (wilds[0] > 0) {
        starters = REGULAR_MASK;
    } else {
        for (int r = 0; r < ROWS; ++r) {
            const auto s = static_cast<std::uint32_t>(at(grid, r, 0));
            if (s < REGULAR_COUNT) starters |= 1u << s;
        }
    }

    WaysTotal out;
    while (starters != 0) {
        const auto t = static_cast<std::uint32_t>(std::countr_zero(starters));
        starters &= starters - 1;
        int ways = 1;
        int length = 0;
        std::int64_t group_mult = 1;
        for (int c = 0; c < COLS; ++c) {
            const int n = count_bytes_equal(col[static_cast<std::size_t>(c)], t) + wilds[static_cast<std::size_t>(c)];
            if (n == 0) break;
            ways *= n;
            if (wilds[static_cast<std::size_t>(c)] > 0) group_mult *= mult_sum[static_cast<std::size_t>(c)];
            ++length;
        }
        const auto sym = static_cast<Symbol>(t);
        if (length < min_run_length(sym)) continue;
        const double raw = line_pay(sym, length) * scale * ways * static_cast<double>(group_mult) * f;
        out.total_payout += settle(raw, round_to_int);
    }

    out.scatter_count = scatters;
    const ScatterRule rule = scatter_rule(scatters, is_bonus, scale, f);
    out.awarded_spins = rule.award;
    if (rule.award > 0) out.total_payout += settle(rule.raw_pay, round_to_int);
    return out;
}

}  // namespace slot
