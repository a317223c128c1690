#include "engine/reels.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "engine/symbol_counts.h"
#include "engine/symbols.h"

namespace slot {

namespace {

// Keeps the topmost `limit` picks of `s`; each one below is replaced, from the top down, by a
// choice from `fill`. A replaced pick is not looked at again in this turn.
template <std::size_t N>
inline void cap_symbol(std::array<Symbol, ROWS>& picks, Symbol s, int limit,
                       const std::array<Symbol, N>& fill, Rng& rng) {
    // Counted without branches first: mostly there is nothing to replace.
    const int count = (picks[0] == s) + (picks[1] == s) + (picks[2] == s) + (picks[3] == s);
    if (count <= limit) return;
    int seen = 0;
    for (auto& p : picks) {
        if (p == s && ++seen > limit) p = fill[rng.below(N)];
    }
}

}  // namespace

ReelPools get_calibrated_reel_pools(int vol_mode_idx) {
    check_mode(vol_mode_idx);
    const double s = POOL_SCALES[static_cast<std::size_t>(vol_mode_idx)];
    const auto scaled = [s](int base, int floor) {
        return static_cast<int>(std::max<std::int64_t>(floor, round_half_even(base * s)));
    };
    const std::array<std::pair<Symbol, int>, 12> weights{{
        {Symbol::BLACK_PADDLE, scaled(2, 2)},
        {Symbol::RED_PADDLE, scaled(3, 2)},
        {Symbol::TABLE, scaled(5, 3)},
        {Symbol::NET, scaled(5, 3)},
        {Symbol::SCOREBOARD, 10},
        {Symbol::BALL_3STAR, 12},
        {Symbol::BALL_2STAR, 14},
        {Symbol::BALL_1STAR, 16},
        {Symbol::BARRIER, 18},
        {Symbol::COIN, 20},
        {Symbol::RED_CARD, 18},
        {Symbol::GOLD_BALL, 1},
    }};

    ReelPools pools;
    for (int c = 0; c < COLS; ++c) {
        ReelPool& pool = pools[static_cast<std::size_t>(c)];
        for (const auto& [sym, w] : weights) pool.insert(pool.end(), static_cast<std::size_t>(w), sym);
        if (c >= 1 && c <= 3) pool.insert(pool.end(), 2, Symbol::WILD);
        if (c <= 2) pool.insert(pool.end(), 2, Symbol::GOLD_BALL);
    }
    return pools;
}

std::array<double, 4> multiplier_odds(Combo combo) {
    const double scale = combo.rtp() / 95.0;
    double p10 = 0.0, p5 = 0.0, p3 = 0.0;
    switch (combo.mode()) {
        case 0: p3 = 0.45 * scale; break;
        case 1: p5 = 0.12 * scale; p3 = 0.35 * scale; break;
        default: p10 = 0.05 * scale; p5 = 0.15 * scale; p3 = 0.3 * scale; break;
    }
    return {p10, p5, p3, 1.0 - p10 - p5 - p3};
}

int multiplier_for(double u, Combo combo) {
    const double scale = combo.rtp() / 95.0;
    switch (combo.mode()) {
        case 0:
            return u < 0.45 * scale ? 3 : 2;
        case 1: {
            const double p5 = 0.12 * scale, p3 = 0.35 * scale;
            if (u < p5) return 5;
            return u < p5 + p3 ? 3 : 2;
        }
        default: {
            const double p10 = 0.05 * scale, p5 = 0.15 * scale, p3 = 0.3 * scale;
            if (u < p10) return 10;
            if (u < p10 + p5) return 5;
            return u < p10 + p5 + p3 ? 3 : 2;
        }
    }
}

namespace {

// A pass acts only on two or more scatters or on three or more of one symbol (every other limit
// is at least 2): a few word operations on the column's symbol counts; mostly nothing to do.
inline bool needs_passes(const std::array<Symbol, ROWS>& picks) {
    using detail::count_one;
    const std::uint64_t counts = count_one(picks[0]) + count_one(picks[1]) + count_one(picks[2]) + count_one(picks[3]);
    constexpr std::uint64_t NIBBLE_LOW_BITS = 0x1111111111111111ull;
    constexpr std::uint64_t WILD_NIBBLE = std::uint64_t{0xF} << detail::nibble_shift(Symbol::WILD);
    // A nibble of 3 or 4 has bit 2 set or bits 0 and 1 both set.
    const std::uint64_t three_or_more = ((counts >> 2) | (counts & (counts >> 1))) & NIBBLE_LOW_BITS & ~WILD_NIBBLE;
    const std::uint64_t scatters = (counts >> detail::nibble_shift(Symbol::GOLD_BALL)) & 0xF;
    return (three_or_more != 0) | (scatters >= 2);
}

// What needs_passes looks for: the scatter keeps one, every other pass at least two, the wild has none.
static_assert([] {
    for (const CleanupPass& p : CLEANUP_PASSES) {
        for (int c = 0; c < COLS; ++c) {
            if (p.symbol == Symbol::WILD || (p.symbol == Symbol::GOLD_BALL ? p.limit(c) != 1 : p.limit(c) < 2)) return false;
        }
    }
    return true;
}());

// Every pass written out on its own, with its symbol and fill list as constants.
template <std::size_t... I>
inline void run_passes(std::array<Symbol, ROWS>& picks, int col, Rng& rng, std::index_sequence<I...>) {
    (cap_symbol(picks, CLEANUP_PASSES[I].symbol, CLEANUP_PASSES[I].limit(col), fill_list<CLEANUP_PASSES[I].fill>(), rng),
     ...);
}

void run_passes(std::array<Symbol, ROWS>& picks, int col, Rng& rng) {
    run_passes(picks, col, rng, std::make_index_sequence<CLEANUP_PASSES.size()>{});
}

// The generator goes in and out by value so that the draw loop can keep its state in registers.
[[gnu::noinline]] Rng run_passes_by_value(std::array<Symbol, ROWS>& picks, int col, Rng rng) {
    run_passes(picks, col, rng);
    return rng;
}

}  // namespace

void clean_column(std::array<Symbol, ROWS>& picks, int col, Rng& rng) {
    if (needs_passes(picks)) run_passes(picks, col, rng);
}

Outcome generate_grid_outcome(const ReelPools& pools, bool is_bonus, Combo combo, Rng& rng) {
    for (const ReelPool& pool : pools) {
        if (pool.size() < ROWS) throw std::invalid_argument("reel pool with fewer than 4 entries");
    }
    // A local copy of the generator: stores of symbols (bytes) could otherwise alias its state
    // and force it through memory on every draw.
    Rng local = rng;
    Outcome out{Grid{}, ALL_ONES_MULTS};  // a block copy, cheaper than filling cell by cell
    for (int c = 0; c < COLS; ++c) {
        const ReelPool& pool = pools[static_cast<std::size_t>(c)];
        const auto pos = local.sample_small<ROWS>(static_cast<std::uint32_t>(pool.size()));
        std::array<Symbol, ROWS> picks{pool[pos[0]], pool[pos[1]], pool[pos[2]], pool[pos[3]]};
        if (needs_passes(picks)) local = run_passes_by_value(picks, c, local);
        for (int r = 0; r < ROWS; ++r) {
            out.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = picks[static_cast<std::size_t>(r)];
        }
        if (is_bonus && c >= 1 && c <= 3) {
            // The topmost wild of the reel carries the multiplier.
            for (int r = 0; r < ROWS; ++r) {
                if (picks[static_cast<std::size_t>(r)] == Symbol::WILD) {
                    out.wild_mults[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                        multiplier_for(local.uniform(), combo);
                    break;
                }
            }
        }
    }
    rng = local;
    return out;
}

}  // namespace slot
