#include "engine/ways.h"

#include <algorithm>
#include <bit>

#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "engine/symbol_counts.h"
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
    bool paid = false;
};

// Scatter pay before rounding and free games awarded, for the true scatter count; `paid` when
// the count has a pay.
inline ScatterRule scatter_rule(const GameDefinition& game, int count, bool is_bonus, double scale, double f) {
    const ScatterTable& t = is_bonus ? game.free_games : game.base_game;
    const int pay = t.pay(count);
    return {pay > 0 ? pay * scale * f : 0.0, t.award(count), pay > 0};
}

inline double settle(double raw, bool round_to_int) {
    return round_to_int ? static_cast<double>(round_half_even(raw)) : raw;
}


}  // namespace

EvalResult evaluate_1024_ways_core(const Grid& grid, const WildMults& wild_mults, bool is_bonus, Combo combo,
                                   int bet_amount, bool round_to_int) {
    return evaluate_1024_ways_core(shipped_game(), grid, wild_mults, is_bonus, combo, bet_amount, round_to_int);
}

EvalResult evaluate_1024_ways_core(const GameDefinition& game, const Grid& grid, const WildMults& wild_mults,
                                   bool is_bonus, Combo combo, int bet_amount, bool round_to_int) {
    const double scale = bet_amount / 50.0;
    const double f = effective_factor(game, combo);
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
        if (length < game.min_run_length(target)) continue;
        const double raw = game.line_pay(target, length) * scale * ways * static_cast<double>(group_mult) * f;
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
    const ScatterRule rule = scatter_rule(game, res.scatter_count, is_bonus, scale, f);
    res.awarded_spins = rule.award;
    res.scatter_pay = rule.paid ? settle(rule.raw_pay, round_to_int) : 0.0;
    res.total_payout += res.scatter_pay;
    return res;
}

namespace {

// A column as a count vector (engine/symbol_counts.h): one word holds a reel's counts of all
// thirteen symbols, so all eleven targets are followed at once.
constexpr std::uint64_t REGULAR_ONES = 0x11111111111ull;  // the low bit of each regular nibble
constexpr int WILD_SHIFT = 4 * static_cast<int>(Symbol::WILD);
constexpr int SCATTER_SHIFT = 4 * static_cast<int>(Symbol::GOLD_BALL);
// Targets that pay from two reels on (the others need three), as one bit per nibble.
inline std::uint64_t two_reel_payers(const GameDefinition& game) {
    std::uint64_t m = 0;
    for (int s = 0; s < REGULAR_COUNT; ++s)
        if (game.line_pays[static_cast<std::size_t>(s)][2] > 0) m |= 1ull << (4 * s);
    return m;
}

inline std::uint64_t count_vector(const Grid& g, int c) {
    using detail::count_one;
    return count_one(at(g, 0, c)) + count_one(at(g, 1, c)) + count_one(at(g, 2, c)) + count_one(at(g, 3, c));
}

// Low bit of each nibble set where the nibble is not zero (nibbles hold 0..4).
inline std::uint64_t nonzero_nibbles(std::uint64_t v) { return (v | (v >> 1) | (v >> 2)) & REGULAR_ONES; }

}  // namespace

WaysTotal evaluate_1024_ways_total(const Grid& grid, const WildMults& wild_mults, bool is_bonus, Combo combo,
                                   int bet_amount, bool round_to_int) {
    return evaluate_1024_ways_total(shipped_game(), grid, wild_mults, is_bonus, combo, bet_amount, round_to_int);
}

WaysTotal evaluate_1024_ways_total(const GameDefinition& game, const Grid& grid, const WildMults& wild_mults,
                                   bool is_bonus, Combo combo, int bet_amount, bool round_to_int) {
    const double scale = bet_amount / 50.0;
    const double f = effective_factor(game, combo);

    // Per reel: the matches of every regular target at once (its own cells plus the wilds), and
    // the column multiplier (1 where the column has no wild, which leaves a group unchanged).
    std::array<std::uint64_t, COLS> matches{};
    std::array<std::int64_t, COLS> col_mult{1, 1, 1, 1, 1};
    int scatters = 0;
    // alive[k]: targets whose run covers reels 1..k+1.
    std::array<std::uint64_t, COLS> alive{};
    std::uint64_t run = REGULAR_ONES;
    for (int c = 0; c < COLS; ++c) {
        const std::uint64_t v = count_vector(grid, c);
        const auto wilds = static_cast<std::uint64_t>((v >> WILD_SHIFT) & 0xF);
        scatters += static_cast<int>((v >> SCATTER_SHIFT) & 0xF);
        const std::uint64_t m = (v & (REGULAR_ONES * 0xF)) + wilds * REGULAR_ONES;
        matches[static_cast<std::size_t>(c)] = m;
        run &= nonzero_nibbles(m);
        alive[static_cast<std::size_t>(c)] = run;
        if (wilds != 0) {
            std::int64_t sum = 0;
            for (int r = 0; r < ROWS; ++r) {
                if (at(grid, r, c) == Symbol::WILD) sum += wild_mult_at(wild_mults, r, c);
            }
            col_mult[static_cast<std::size_t>(c)] = sum;
        }
    }

    // Winning targets, taken in pay-table order so the total adds up exactly as in the full
    // evaluation; mostly there are none or one.
    WaysTotal out;
    std::uint64_t winners = (alive[1] & two_reel_payers(game)) | alive[2];
    while (winners != 0) {
        const int shift = std::countr_zero(winners) & ~3;
        winners &= winners - 1;
        const auto t = static_cast<std::size_t>(shift / 4);
        int length = 0;
        int ways = 1;
        std::int64_t group_mult = 1;
        for (int c = 0; c < COLS && ((alive[static_cast<std::size_t>(c)] >> shift) & 1); ++c) {
            ++length;
            ways *= static_cast<int>((matches[static_cast<std::size_t>(c)] >> shift) & 0xF);
            group_mult *= col_mult[static_cast<std::size_t>(c)];
        }
        const double raw = static_cast<double>(game.line_pays[t][static_cast<std::size_t>(length)]) * scale * ways *
                           static_cast<double>(group_mult) * f;
        out.total_payout += settle(raw, round_to_int);
    }

    out.scatter_count = scatters;
    const ScatterRule rule = scatter_rule(game, scatters, is_bonus, scale, f);
    out.awarded_spins = rule.award;
    if (rule.paid) out.total_payout += settle(rule.raw_pay, round_to_int);
    return out;
}

}  // namespace slot
