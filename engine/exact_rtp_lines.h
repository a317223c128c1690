// Joint moments of one grid's line pays and its scatter count, from the five reel distributions;
// what the exact spread, skewness and kurtosis of a spin are built from. Used by exact_rtp.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/exact_rtp.h"

namespace slot::exact_lines {

// Highest power of the line pays computed.
inline constexpr int MOMENT_ORDER = 4;

// moments[j][n] = E[L^j ; N = n], where L is a grid's line pays before the pay factor (table value
// x ways x group multiplier, summed over the winning symbols) and N the number of reels that show a
// scatter (each reel shows at most one); j = 0..MOMENT_ORDER, n = 0..COLS.
using LineMoments = std::array<std::array<double, COLS + 1>, MOMENT_ORDER + 1>;

struct LineMomentSet {
    LineMoments base{};             // a base-game grid: every wild counts 1
    std::vector<LineMoments> free;  // a free game for each of the multiplier odds asked for
};

// `free_odds` holds multiplier odds as exact_multiplier_odds gives them.
//
// A symbol's pay is P_s = sum over run lengths L of table(s, L) x g_1(s) ... g_L(s) x [reel L+1
// does not match s], where g_c(s) is reel c's matching cells times its column multiplier. Powers
// of the line total expand into products P_s1 ... P_sj over symbol multisets; for each multiset
// the reels are walked left to right with the set of symbols whose runs are still alive as the
// state, so each reel contributes its joint law of the matching cells of those few symbols (and of
// its multiplier, shared by all of them) once: an exact sum, not a sample.
LineMomentSet line_moments(const GameDefinition& game, const std::array<ExactColumn, COLS>& columns,
                           std::span<const MultiplierOdds> free_odds);

// How a base spin's own return (its line pays and scatter pay, without the free games it may
// start) is distributed, in units of the pay factor at bet 50 (whole numbers: table value x ways x
// wilds, plus the scatter pay's table value): the return is units x effective factor credits.
struct BaseReturnTail {
    std::vector<double> at_least;  // P(units >= thresholds[i])
    double nothing = 0.0;          // P(units == 0)
    std::int64_t largest = 0;      // the largest return any grid gives, and its chance
    double largest_chance = 0.0;
};
// `thresholds` in rising order. The walk follows, reel by reel, the symbols of reel 1 whose runs
// are still alive with the products of their matching cells and wilds, the pays of the runs that
// ended, and the scatters.
// With `saturate`, the walk stops telling returns apart once they reach the last threshold: the
// pays of ended runs and each run's product are held at what that takes, and a grid that has paid
// it is settled at once. at_least and nothing stay exact; largest and largest_chance are not
// computed (0). Far fewer states: a fraction of a second for thresholds of a few bets.
BaseReturnTail base_return_tail(const GameDefinition& game, const std::array<ExactColumn, COLS>& columns,
                                std::span<const std::int64_t> thresholds, bool saturate = false);
BaseReturnTail base_return_tail(const std::array<ExactColumn, COLS>& columns, std::span<const std::int64_t> thresholds,
                                bool saturate = false);

}  // namespace slot::exact_lines
