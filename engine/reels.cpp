#include "engine/reels.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/cleanup_pass.h"
#include "engine/draw_rules.h"
#include "engine/multiplier_slots.h"
#include "engine/symbol_counts.h"
#include "engine/symbols.h"

namespace slot {

ReelPools get_calibrated_reel_pools(const GameDefinition& game, int vol_mode_idx) {
    check_mode(vol_mode_idx);
    return game.pools[static_cast<std::size_t>(vol_mode_idx)];
}

ReelPools get_calibrated_reel_pools(int vol_mode_idx) { return get_calibrated_reel_pools(shipped_game(), vol_mode_idx); }

MultiplierOdds multiplier_odds(const GameDefinition& game, Combo combo) {
    const double scale = combo.rtp() / 95.0;
    const auto& list = game.wild_multipliers[static_cast<std::size_t>(combo.mode())];
    MultiplierOdds out;
    double rest = 1.0;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const double p = list[i].chance * scale;
        out.push_back({list[i].times, p});
        rest -= p;
    }
    out.push_back({list.back().times, rest});
    return out;
}

std::array<double, 4> multiplier_odds(Combo combo) { return detail::multiplier_slots(multiplier_odds(shipped_game(), combo)); }

int multiplier_for(const GameDefinition& game, double u, Combo combo) {
    const double scale = combo.rtp() / 95.0;
    const auto& list = game.wild_multipliers[static_cast<std::size_t>(combo.mode())];
    double below = 0.0;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        below += list[i].chance * scale;
        if (u < below) return list[i].times;
    }
    return list.back().times;
}

int multiplier_for(double u, Combo combo) { return multiplier_for(shipped_game(), u, combo); }

namespace detail {

std::array<std::uint64_t, COLS> cleanup_trigger(const GameDefinition& game) {
    std::array<std::uint64_t, COLS> out{};
    for (int c = 0; c < COLS; ++c) {
        std::array<int, SYMBOL_COUNT> keep;
        keep.fill(ROWS);  // a column never holds more than 4 of a symbol
        for (const CleanupPass& p : game.cleanup) {
            auto& k = keep[static_cast<std::size_t>(p.symbol)];
            k = std::min(k, p.limit(c));
        }
        // A nibble holds 0..4 picks; adding 7 - keep (3 to 7) reaches 8 just above the keep, and
        // never carries into the next nibble.
        for (int s = 0; s < SYMBOL_COUNT; ++s) {
            const int k = keep[static_cast<std::size_t>(s)];
            if (k < ROWS) out[static_cast<std::size_t>(c)] |= static_cast<std::uint64_t>(7 - k) << (4 * s);
        }
    }
    return out;
}

void run_cleanup(const GameDefinition& game, std::array<Symbol, ROWS>& picks, int col, Rng& rng) {
    // The column's counts, kept up to date, tell each turn at once whether it has anything to do.
    std::uint64_t counts = count_one(picks[0]) + count_one(picks[1]) + count_one(picks[2]) + count_one(picks[3]);
    for (const CleanupPass& p : game.cleanup) run_pass(p, col, picks, counts, rng);
}

}  // namespace detail

namespace {

inline std::uint64_t column_counts(const std::array<Symbol, ROWS>& picks) {
    using detail::count_one;
    return count_one(picks[0]) + count_one(picks[1]) + count_one(picks[2]) + count_one(picks[3]);
}

// The generator goes in and out by value so that the draw loop can keep its state in registers.
[[gnu::noinline]] Rng run_cleanup_by_value(const GameDefinition& game, std::array<Symbol, ROWS>& picks, int col, Rng rng) {
    detail::run_cleanup(game, picks, col, rng);
    return rng;
}

}  // namespace

void clean_column(const GameDefinition& game, std::array<Symbol, ROWS>& picks, int col, Rng& rng) {
    if ((column_counts(picks) + game.cleanup_trigger[static_cast<std::size_t>(col)]) & detail::CLEANUP_NEEDED) detail::run_cleanup(game, picks, col, rng);
}

void clean_column(std::array<Symbol, ROWS>& picks, int col, Rng& rng) { clean_column(shipped_game(), picks, col, rng); }

Outcome generate_grid_outcome(const GameDefinition& game, const ReelPools& pools, bool is_bonus, Combo combo, Rng& rng) {
    for (const ReelPool& pool : pools) {
        if (pool.size() < ROWS) throw std::invalid_argument("reel pool with fewer than 4 entries");
    }
    const auto& trigger = game.cleanup_trigger;
    // A local copy of the generator: stores of symbols (bytes) could otherwise alias its state
    // and force it through memory on every draw.
    Rng local = rng;
    Outcome out{Grid{}, ALL_ONES_MULTS};  // a block copy, cheaper than filling cell by cell
    for (int c = 0; c < COLS; ++c) {
        const ReelPool& pool = pools[static_cast<std::size_t>(c)];
        const auto pos = local.sample_small<ROWS>(static_cast<std::uint32_t>(pool.size()));
        std::array<Symbol, ROWS> picks{pool[pos[0]], pool[pos[1]], pool[pos[2]], pool[pos[3]]};
        if ((column_counts(picks) + trigger[static_cast<std::size_t>(c)]) & detail::CLEANUP_NEEDED) {
            local = run_cleanup_by_value(game, picks, c, local);
        }
        for (int r = 0; r < ROWS; ++r) {
            out.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = picks[static_cast<std::size_t>(r)];
        }
        if (is_bonus && c >= 1 && c <= 3) {
            // The topmost wild of the reel carries the multiplier.
            for (int r = 0; r < ROWS; ++r) {
                if (picks[static_cast<std::size_t>(r)] == Symbol::WILD) {
                    out.wild_mults[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                        multiplier_for(game, local.uniform(), combo);
                    break;
                }
            }
        }
    }
    rng = local;
    return out;
}

Outcome generate_grid_outcome(const ReelPools& pools, bool is_bonus, Combo combo, Rng& rng) {
    return generate_grid_outcome(shipped_game(), pools, is_bonus, combo, rng);
}

}  // namespace slot
