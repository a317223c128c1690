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
#include <span>
#include <string_view>
#include <vector>

#include "engine/game_definition.h"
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

// The distribution of reel `col`'s final content for this pool under the definition's clean-up
// passes. Throws std::invalid_argument for a pool of fewer than 4 or more than EXACT_MAX_POOL
// entries or a column outside 0..4. The weights are whole numbers: each replacement branch's share
// of EXACT_BRANCH_SCALE per ordered draw, or, for clean-up passes whose branches do not divide it,
// of a larger scale (the denominator says which).
ExactColumn exact_column_distribution(const GameDefinition& game, const ReelPool& pool, int col);
ExactColumn exact_column_distribution(const ReelPool& pool, int col);

// Chance of each multiplier of a multiplier wild, in the definition's order, exactly as the draw
// turns its uniform real (53 random bits) into a multiplier.
MultiplierOdds exact_multiplier_odds(const GameDefinition& game, Combo combo);
// The shipped definition's as {10x, 5x, 3x, 2x}.
std::array<double, 4> exact_multiplier_odds(Combo combo);

struct ExactReels {
    std::array<ExactColumn, COLS> columns;
    // Chance that a base spin pays anything: it depends on the reels alone, and needs them jointly.
    double hit_rate = 0.0;
};
// The five reel distributions of a set of pools (one mode's; they serve all its target RTPs).
ExactReels exact_reels(const GameDefinition& game, const ReelPools& pools);
ExactReels exact_reels(const ReelPools& pools);

// One way of counting the return. Every RTP figure is per cent of the base bet.
struct ExactCounting {
    double base_lines_rtp = 0.0;    // line pays of base spins
    double base_scatter_rtp = 0.0;  // scatter pays of base spins (all of them trigger)
    double free_games_rtp = 0.0;    // everything the free games pay
    double total_rtp = 0.0;
    double free_games_per_bonus = 0.0;  // expected free games played per trigger
};

// Joint moments E[Y^a A^b] (a + b up to 4) of one grid's total payout Y (credits at bet 50,
// unrounded) and its award A of free games: what the spread and shape of a whole bonus are built from.
struct ExactGridMoments {
    static constexpr int ORDER = 4;
    std::array<std::array<double, ORDER + 1>, ORDER + 1> joint{};  // joint[a][b]; a + b > ORDER unused
    double pay() const { return joint[1][0]; }    // E[Y]
    double award() const { return joint[0][1]; }  // E[A]
};

// A return X as its raw moments E[X^k], k = 0 to 4 (in bets unless said otherwise); infinite when
// the bonus never ends.
struct ExactMoments {
    std::array<double, 5> raw{1.0, 0.0, 0.0, 0.0, 0.0};
    double mean() const { return raw[1]; }
    double central(int k) const;  // E[(X - mean)^k], k = 0 to 4
    double sd() const;
    double skewness() const;  // E[(X - mean)^3] / SD^3; 0 when the SD is 0
    double kurtosis() const;  // E[(X - mean)^4] / SD^4, 3 for a normal law; 0 when the SD is 0
    ExactMoments scaled(double by) const;  // the moments of X * by
};

// One regular symbol winning with a run of exactly some length (2 to 5 reels), per grid.
struct ExactSymbolRun {
    double hit_rate = 0.0;   // chance per grid (the reels are drawn alike in base and free games)
    double base_rtp = 0.0;   // per cent of the bet: what it pays in base spins
    double base_wild_rtp = 0.0;  // the part of base_rtp paid by runs with a wild on one of their reels
    // Per cent of the bet, per base spin: what it pays in the free games (as the simulation counts
    // them), and what it would pay there if every multiplier wild counted 1 like a plain one.
    double free_rtp = 0.0;
    double free_plain_rtp = 0.0;
};

// How the number of free games one bonus plays is distributed: chance[k] = P(exactly k games).
struct ExactGamesPlayed {
    std::vector<double> chance;
    double beyond = 0.0;  // the chance of more games than chance covers (below 1e-13)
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
    // bonus never ends. The same as spin.sd().
    double spin_sd = 0.0;
    // One base spin's return with all its free games, in bets: as the simulation counts it, and as
    // the game pays it (a triggering spin pays its scatter pay only, a retriggering free game is
    // not counted down).
    ExactMoments spin;
    ExactMoments game_spin;
    // One natural bonus: the total its free games pay, in bets, as the simulation plays them (its
    // triggering spin's own pay not included), and how many free games it plays.
    ExactMoments bonus;
    ExactGamesPlayed bonus_games;
    // One bought bonus as the game plays it: its pay-out in bets (scatter pay of the seeded grid and
    // the free games), its price in bets, and how many free games it plays.
    ExactMoments bought;
    double bought_price_bets = 0.0;
    ExactGamesPlayed bought_games;
    // Per regular symbol (REGULAR_SYMBOLS order) and run length (index 2 to 5; 0 and 1 unused).
    std::array<std::array<ExactSymbolRun, COLS + 1>, REGULAR_COUNT> symbol_runs{};
    // Chance that a grid shows n scatters, n = 0 to 5 (the same in base and free games).
    std::array<double, COLS + 1> scatter_counts{};
};

// Exact figures of one combo. The free games are a renewal process: the simulation plays
// award / (1 - E[award of a free game]) free games per trigger, the game award / (P(no award) -
// E[award]). When a free game awards as much as it uses up on average, the bonus never ends:
// the free-game figures are then infinite (never with the machine's own pools).
ExactComboResult exact_combo_rtp(const GameDefinition& game, const ExactReels& reels, Combo combo);
ExactComboResult exact_combo_rtp(const ExactReels& reels, Combo combo);

// The exact tail of a base spin's own return (its line pays and scatter pay, without the free games
// it may start): P(return >= x bets) for each x asked for, P(return = 0), and the largest return
// any grid gives with its chance. A walk over the reels that follows the runs still alive, once per
// mode: seconds of work, not milliseconds.
struct ExactBaseTail {
    std::vector<double> edges_bets;  // the x asked for
    std::vector<double> at_least;    // P(return >= x)
    double nothing = 0.0;
    double largest_bets = 0.0;
    double largest_chance = 0.0;
};
// One tail per combo of `combos` (any order), for the edges `edges_bets` (rising).
std::vector<ExactBaseTail> exact_base_tails(const GameDefinition& game, std::span<const ExactComboResult> combos,
                                           std::span<const double> edges_bets);
std::vector<ExactBaseTail> exact_base_tails(std::span<const ExactComboResult> combos, std::span<const double> edges_bets);

// P(a base spin's own return >= `bets` bets) for each combo of `combos` (any order): the same walk,
// held at that amount (it stops telling returns apart once they reach it), so a fraction of a
// second a mode for an amount of a few bets.
std::vector<double> exact_base_wins_at_least(const GameDefinition& game, std::span<const ExactComboResult> combos, double bets);
std::vector<double> exact_base_wins_at_least(std::span<const ExactComboResult> combos, double bets);

// The bought bonus's expected pay-out as the game plays it (the seeded grid's scatter pay, then its
// free games, a retriggering one not counted down; pays unrounded), in per cent of its price: the
// same at every bet. The exact_combo_rtp figure to the last bit, from first moments only
// (milliseconds), for the pay table beside the price.
double bought_bonus_return(const GameDefinition& game, Combo combo);
double bought_bonus_return(Combo combo);

// Every chosen combo in walk order (modes outer, RTPs inner); empty filters mean all. Throws
// std::invalid_argument for a mode index outside 0..2 or a target RTP outside 88..99.
std::vector<ExactComboResult> exact_rtp_table(const GameDefinition& game, const std::vector<int>& modes,
                                             const std::vector<int>& rtps);
std::vector<ExactComboResult> exact_rtp_table(const std::vector<int>& modes = {}, const std::vector<int>& rtps = {});

}  // namespace slot
