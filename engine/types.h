// Shared value types of the machine: symbols, grids, wild multipliers, win records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace slot {

// Order is pay-table order: the first eleven are REGULAR_SYMBOLS.
enum class Symbol : std::uint8_t {
    BLACK_PADDLE,
    RED_PADDLE,
    TABLE,
    NET,
    SCOREBOARD,
    BALL_3STAR,
    BALL_2STAR,
    BALL_1STAR,
    BARRIER,
    COIN,
    RED_CARD,
    WILD,
    GOLD_BALL,
};

inline constexpr int SYMBOL_COUNT = 13;
inline constexpr int REGULAR_COUNT = 11;
inline constexpr int ROWS = 4;
inline constexpr int COLS = 5;
// Volatility modes: CLASSIC, VOLATILE, EXTREME.
inline constexpr int MODE_COUNT = 3;

// grid[row][col]; row 0 is the top row, col 0 is reel 1.
using Grid = std::array<std::array<Symbol, COLS>, ROWS>;
// Multiplier of every cell; 1 wherever no multiplier wild stands (a missing entry reads as 1).
using WildMults = std::array<std::array<int, COLS>, ROWS>;

struct Cell {
    int row = 0;
    int col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct WinGroup {
    Symbol symbol = Symbol::BLACK_PADDLE;
    int length = 0;            // 2..5 adjacent reels from reel 1
    int ways = 0;              // product of matching cells per reel
    std::int64_t wild_mult = 1;
    double subtotal = 0.0;     // whole credits when rounding is on
    std::vector<Cell> cells;   // column by column, top row down
};

struct EvalResult {
    double total_payout = 0.0;
    std::vector<WinGroup> win_groups;  // in REGULAR_SYMBOLS order
    int awarded_spins = 0;
    int scatter_count = 0;
    std::vector<Cell> scatter_cells;
    double scatter_pay = 0.0;
};

// Reel pool: a list of symbol ids, a symbol once per unit of its weight; one per reel.
using ReelPool = std::vector<Symbol>;
using ReelPools = std::array<ReelPool, COLS>;

struct Outcome {
    Grid grid{};
    WildMults wild_mults{};
};

}  // namespace slot
