/*
 * Maps Symbol values to their text ids and back through one fixed table, and reads display titles
 * from the shipped game definition by the same index. It also derives per-column stack limits from
 * a definition's clean-up passes and throws the out_of_range errors for a bad mode or combo.
 */
#include "engine/symbols.h"

#include "engine/combo.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace slot {

namespace {

// The program's symbol ids, indexed by the Symbol enum; the titles come from the game definition.
constexpr std::array<std::string_view, SYMBOL_COUNT> SYMBOL_IDS{
    "BLACK_PADDLE", "RED_PADDLE", "TABLE",   "NET",  "SCOREBOARD", "BALL_3STAR", "BALL_2STAR",
    "BALL_1STAR",   "BARRIER",    "COIN",    "RED_CARD", "WILD",   "GOLD_BALL",
};

}  // namespace

std::string_view symbol_id(Symbol s) {
    // A value past the table gives an empty id.
    const auto i = static_cast<std::size_t>(s);
    return i < SYMBOL_IDS.size() ? SYMBOL_IDS[i] : std::string_view{};
}

std::optional<Symbol> symbol_from_id(std::string_view id) {
    for (std::size_t i = 0; i < SYMBOL_IDS.size(); ++i) {
        if (SYMBOL_IDS[i] == id) return static_cast<Symbol>(i);
    }
    return std::nullopt;
}

std::string_view symbol_title(std::string_view id) {
    const auto s = symbol_from_id(id);
    // An id that names no symbol is shown as itself.
    return s ? symbol_title(*s) : id;
}

std::string_view symbol_title(Symbol s) {
    const auto i = static_cast<std::size_t>(s);
    return i < SYMBOL_IDS.size() ? std::string_view(shipped_game().titles[i]) : std::string_view{};
}

std::array<int, COLS> stack_limits(const GameDefinition& game, Symbol s) {
    std::array<int, COLS> limits;
    // Starting at ROWS means no limit; each matching pass can only lower a column, so passes of 3
    // and 2 leave 2.
    limits.fill(ROWS);
    for (const CleanupPass& p : game.cleanup) {
        if (p.symbol != s) continue;
        for (std::size_t c = 0; c < COLS; ++c) limits[c] = std::min(limits[c], p.limits[c]);
    }
    return limits;
}

void check_mode(int vol_idx) {
    if (!valid_mode(vol_idx)) {
        throw std::out_of_range("volatility mode index out of range: " + std::to_string(vol_idx));
    }
}

void throw_bad_combo(int mode, int rtp_pct) {
    // A bad mode is reported before the RTP, so the RTP message only comes with a valid mode.
    check_mode(mode);
    throw std::out_of_range("target RTP out of range: " + std::to_string(rtp_pct));
}

}  // namespace slot
