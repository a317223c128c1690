#include "engine/symbols.h"

#include "engine/combo.h"

#include <stdexcept>
#include <string>

namespace slot {

namespace {

struct SymbolText {
    std::string_view id;
    std::string_view title;
};

// Indexed by the Symbol enum.
constexpr std::array<SymbolText, SYMBOL_COUNT> SYMBOL_TEXTS{{
    {"BLACK_PADDLE", "Black Paddle"},
    {"RED_PADDLE", "Red Paddle"},
    {"TABLE", "Match Table"},
    {"NET", "Tournament Net"},
    {"SCOREBOARD", "Scoreboard"},
    {"BALL_3STAR", "R40+ Ball"},
    {"BALL_2STAR", "G40+ Ball"},
    {"BALL_1STAR", "Practice Ball"},
    {"BARRIER", "Butterfly Case"},
    {"COIN", "Net Measure"},
    {"RED_CARD", "Red Card"},
    {"WILD", "Gold Medal (Wild)"},
    {"GOLD_BALL", "Gold Bonus Balls"},
}};

}  // namespace

std::string_view symbol_id(Symbol s) {
    const auto i = static_cast<std::size_t>(s);
    return i < SYMBOL_TEXTS.size() ? SYMBOL_TEXTS[i].id : std::string_view{};
}

std::optional<Symbol> symbol_from_id(std::string_view id) {
    for (std::size_t i = 0; i < SYMBOL_TEXTS.size(); ++i) {
        if (SYMBOL_TEXTS[i].id == id) return static_cast<Symbol>(i);
    }
    return std::nullopt;
}

std::string_view symbol_title(std::string_view id) {
    for (const auto& t : SYMBOL_TEXTS) {
        if (t.id == id) return t.title;
    }
    return id;
}

std::string_view symbol_title(Symbol s) {
    const auto i = static_cast<std::size_t>(s);
    return i < SYMBOL_TEXTS.size() ? SYMBOL_TEXTS[i].title : std::string_view{};
}

void check_mode(int vol_idx) {
    if (!valid_mode(vol_idx)) {
        throw std::out_of_range("volatility mode index out of range: " + std::to_string(vol_idx));
    }
}

void throw_bad_combo(int mode, int rtp_pct) {
    check_mode(mode);
    throw std::out_of_range("target RTP out of range: " + std::to_string(rtp_pct));
}

}  // namespace slot
