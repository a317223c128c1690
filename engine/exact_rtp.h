// Exact game math: the expected return of every combo computed from the reel pools, without play.
//
// The five reels are drawn independently, so the machine's return follows from one distribution
// per reel: every ordered draw of four pool entries (by symbol) with every branch of the clean-up
// passes' replacement choices, summed into the reel's possible final contents. Line pays are
// products over the reels of a run, scatters a convolution over the reels, and the free games a
// renewal process (Wald's identity). All figures are for pays left unrounded, at any bet.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/reels.h"
#include "engine/types.h"

namespace slot {

// One possible final content of a reel after the draw and the clean-up passes.
struct ExactColumnState {
    std::array<std::uint8_t, SYMBOL_COUNT> counts{};  // cells of each symbol; the order is dropped
    int scatter_row = -1;                               // row of the reel's scatter (at most one), -1 for none
    std::int64_t weight = 0;                            // the exact chance is weight / denominator
};

struct ExactColumn {
    std::vector<ExactColumnState> states;  // each content once, in a fixed order
    // n (n-1) (n-2) (n-3) ordered draws of a pool of n entries, times EXACT_BRANCH_SCALE.
    std::int64_t denominator = 0;
    double probability(const ExactColumnState& s) const {
        return static_cast<double>(s.weight) / static_cast<double>(denominator);
    }
};

// Each of rows 1 to 3 can be replaced at most once by a three-way choice (scatter or paddle pass)
// and twice by a two-way one (the BALL_1STAR then the COIN turn), and row 0 never: 12^3 makes
// every branch's share of a draw a whole number.
inline constexpr std::int64_t EXACT_BRANCH_SCALE = 1728;
// Largest pool whose weights stay exact in 64 bits.
inline constexpr std::size_t EXACT_MAX_POOL = 4096;

// The distribution of reel `col`'s final content for this pool. Throws std::invalid_argument for
// a pool of fewer than 4 or more than EXACT_MAX_POOL entries or a column outside 0..4.
ExactColumn exact_column_distribution(const ReelPool& pool, int col);

// Chance of each multiplier of a multiplier wild, {10x, 5x, 3x, 2x}, exactly as the draw turns its
// uniform real (53 random bits) into a multiplier.
std::array<double, 4> exact_multiplier_odds(Combo combo);

struct ExactReels {
    std::array<ExactColumn, COLS> columns;
    // Chance that a base spin pays anything: it depends on the reels alone, and needs them jointly.
    double hit_rate = 0.0;
};
// The five reel distributions of a set of pools (one mode's; they serve all its target RTPs).
ExactReels exact_reels(const ReelPools& pools);

// One way of counting the return. Every RTP figure is per cent of the base bet.
struct ExactCounting {
    double base_lines_rtp = 0.0;    // line pays of base spins
    double base_scatter_rtp = 0.0;  // scatter pays of base spins (all of them trigger)
    double free_games_rtp = 0.0;    // everything the free games pay
    double total_rtp = 0.0;
    double free_games_per_bonus = 0.0;  // expected free games played per trigger
};

// First two moments of one grid's total payout Y (credits at bet 50, unrounded) and its award A
// of free games, with their cross moment: what the spread of a whole bonus is built from.
struct ExactGridMoments {
    double pay = 0.0;        // E[Y]
    double pay_sq = 0.0;     // E[Y^2]
    double pay_award = 0.0;  // E[Y A]
    double award = 0.0;      // E[A]
    double award_sq = 0.0;   // E[A^2]
};

struct ExactComboResult {
    std::string_view mode;  // one of VOLATILITY_MODES
    int vol_idx = 0;
    int target_rtp = 0;
    // As the simulation run counts: a triggering spin counts whole, every free game played is
    // taken away, also one that retriggers.
    ExactCounting simulation;
    // As the game pays: a triggering spin pays only its scatter pay, a retriggering free game is
    // not taken away.
    ExactCounting game;
    double trigger_rate = 0.0;  // chance that a base spin triggers the bonus (3 or more scatters)
    double hit_rate = 0.0;      // chance that a base spin pays anything (a line win or a trigger)
    double free_game_pay = 0.0;             // expected payout of one free game, credits at bet 50
    double free_game_award = 0.0;           // expected free games awarded by one free game
    double free_game_retrigger_rate = 0.0;  // chance that a free game awards free games
    // The bought bonus as the game plays it (scatter pay and free games of the seeded grid):
    // its expected pay-out per cent of its price, and the free games it plays on average.
    double bought_bonus_rtp = 0.0;
    double bought_bonus_free_games = 0.0;
    // Moments of a base spin's own grid (lines and scatter pay) and of one free game.
    ExactGridMoments base_grid;
    ExactGridMoments free_grid;
    // Standard deviation of one base spin's return with all the free games it leads to, in bets,
    // as the simulation counts (the spread around simulation.total_rtp / 100); infinite when the
    // bonus never ends.
    double spin_sd = 0.0;
};

// Exact figures of one combo. The free games are a renewal process: the simulation plays
// award / (1 - E[award of a free game]) free games per trigger, the game award / (P(no award) -
// E[award]). When a free game awards as much as it uses up on average, the bonus never ends:
// the free-game figures are then infinite (never with the machine's own pools).
ExactComboResult exact_combo_rtp(const ExactReels& reels, Combo combo);

// Every chosen combo in walk order (modes outer, RTPs inner); empty filters mean all. Throws
// std::invalid_argument for a mode index outside 0..2 or a target RTP outside 88..99.
std::vector<ExactComboResult> exact_rtp_table(const std::vector<int>& modes = {}, const std::vector<int>& rtps = {});

}  // namespace slot
