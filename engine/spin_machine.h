// One combo's spins at the simulation's bet, precomputed from a game definition: what a run plays
// millions of times. play() gives bit for bit what generate_grid_outcome followed by
// evaluate_1024_ways_total (bet 50, rounding off) gives, from the same draws of the generator in
// the same order; it only does the work differently: each pool entry is kept as its symbol-count
// word, so a reel's counts are four loads and three additions, the grid is never written out, and
// the pays, the pay factor and the multiplier thresholds are computed once per combo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/combo.h"
#include "engine/game_definition.h"
#include "engine/random.h"
#include "engine/types.h"
#include "engine/ways.h"

namespace slot {

class SpinMachine {
public:
    // `game` must outlive the machine; `pools` are copied. Throws std::invalid_argument for a pool
    // of fewer than 4 entries or of 65,536 or more.
    SpinMachine(const GameDefinition& game, const ReelPools& pools, Combo combo, int bet = 50);

    // One base-game grid (is_bonus false) or free game, drawn from rng and evaluated unrounded.
    WaysTotal play(bool is_bonus, Rng& rng) const { return is_bonus ? play_grid<true>(rng) : play_grid<false>(rng); }

private:
    template <bool Bonus>
    WaysTotal play_grid(Rng& rng) const;
    // The picks of a column that needs the clean-up or a multiplier: the slow way, rarely taken.
    // A column's counts and multiplier after the clean-up and the multiplier draw. The generator
    // goes in and out by value, so that the draw loop keeps its state in registers.
    struct Settled {
        Rng rng;
        std::uint64_t counts;
        std::int64_t col_mult;
    };
    // `pos`: the four positions as 16-bit pieces, top row lowest.
    Settled settle_column(int c, std::uint64_t pos, bool is_bonus, Rng rng) const;
    int multiplier(double u) const;

    const GameDefinition* game_;
    std::array<std::vector<Symbol>, COLS> symbols_;       // each pool's entries
    std::array<std::vector<std::uint64_t>, COLS> counts_;  // the same, as count words
    std::array<std::uint32_t, COLS> sizes_{};
    std::array<std::uint64_t, COLS> cleanup_trigger_{};
    // Per symbol, its clean-up pass as a bit at the pass's place; nothing when a symbol has two.
    std::optional<std::array<std::uint32_t, SYMBOL_COUNT>> pass_of_symbol_;
    std::array<std::array<double, COLS + 1>, REGULAR_COUNT> pay_{};  // table value x bet scale
    std::uint64_t two_reel_payers_ = 0;
    double f_ = 0.0;
    std::array<double, COLS + 1> base_scatter_raw_{}, free_scatter_raw_{};
    std::array<bool, COLS + 1> base_scatter_paid_{}, free_scatter_paid_{};
    std::array<int, COLS + 1> base_award_{}, free_award_{};
    std::vector<double> multiplier_below_;  // running sums of the chances, all but the last
    std::vector<int> multiplier_times_;
};

}  // namespace slot
