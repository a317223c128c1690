// Rules of a drawn spin that the draw, the ways evaluation, the exact figures and the play all
// follow; written here once so they cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

#include "engine/symbols.h"
#include "engine/types.h"

namespace slot {

// Scatters that award free games: three in the base game, two in free games.
constexpr int scatters_for_award(bool in_free_games) { return in_free_games ? 2 : 3; }

// Free games awarded for a spin's scatter count: from three scatters in the base game; from two
// in free games, where exactly two retrigger RETRIGGER_TWO_SCATTER_AWARD.
constexpr int free_games_award(int scatters, bool in_free_games) {
    if (in_free_games && scatters == 2) return RETRIGGER_TWO_SCATTER_AWARD;
    if (scatters >= scatters_for_award(in_free_games)) return bonus_games_award(scatters);
    return 0;
}

// The bought bonus's scatters, forced onto its drawn grid: one on each of the first three reels
// (row 1 of reel 1, row 2 of reel 2, row 1 of reel 3, rows counted from 0), in reel order.
inline constexpr std::array<Cell, 3> BOUGHT_BONUS_SCATTERS{{{1, 0}, {2, 1}, {1, 2}}};

// The clean-up passes of a drawn column (four picks, top row first), in the order they run. Each
// keeps the topmost picks of its symbol, as many as its limit on that reel, and replaces every
// lower one, from the top down, by a uniform choice from its fill list; a pick replaced in a pass is not looked at again in
// that pass. The scatter keeps one, each paddle its column's stack limit, every other regular
// symbol two; the wild has no pass.
inline constexpr std::array<Symbol, 3> SCATTER_PADDLE_FILL{Symbol::BALL_1STAR, Symbol::RED_CARD, Symbol::COIN};
inline constexpr std::array<Symbol, 2> REGULAR_FILL{Symbol::BALL_1STAR, Symbol::COIN};
enum class CleanupFill : std::uint8_t { scatter_paddle, regular };

struct CleanupPass {
    Symbol symbol;
    CleanupFill fill;
    std::array<int, COLS> limits;  // picks kept, by column
    constexpr int limit(int col) const { return limits[static_cast<std::size_t>(col)]; }
};

inline constexpr std::array<CleanupPass, 12> CLEANUP_PASSES = [] {
    constexpr CleanupFill SP = CleanupFill::scatter_paddle, REG = CleanupFill::regular;
    constexpr std::array<int, COLS> ONE{1, 1, 1, 1, 1}, TWO{2, 2, 2, 2, 2};
    return std::array<CleanupPass, 12>{{
        {Symbol::GOLD_BALL, SP, ONE},
        {Symbol::BLACK_PADDLE, SP, PADDLE_STACK_LIMITS},
        {Symbol::RED_PADDLE, SP, PADDLE_STACK_LIMITS},
        {Symbol::TABLE, REG, TWO},
        {Symbol::NET, REG, TWO},
        {Symbol::SCOREBOARD, REG, TWO},
        {Symbol::BALL_3STAR, REG, TWO},
        {Symbol::BALL_2STAR, REG, TWO},
        {Symbol::BALL_1STAR, REG, TWO},
        {Symbol::BARRIER, REG, TWO},
        {Symbol::COIN, REG, TWO},
        {Symbol::RED_CARD, REG, TWO},
    }};
}();

// A fill list as an array of its own type, so that its size is a constant.
template <CleanupFill F>
constexpr const auto& fill_list() {
    if constexpr (F == CleanupFill::scatter_paddle) return SCATTER_PADDLE_FILL;
    else return REGULAR_FILL;
}
// Calls f with the fill list `fill` names, as fill_list gives it.
template <class F>
constexpr decltype(auto) with_fill_list(CleanupFill fill, F&& f) {
    return fill == CleanupFill::scatter_paddle ? f(fill_list<CleanupFill::scatter_paddle>())
                                               : f(fill_list<CleanupFill::regular>());
}

// Multiplier 1 in every cell: the multipliers of a base-game grid.
inline constexpr WildMults ALL_ONES_MULTS = [] {
    WildMults m{};
    for (auto& row : m) row.fill(1);
    return m;
}();

}  // namespace slot
