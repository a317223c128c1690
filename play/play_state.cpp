/*
 * Compares two play states field by field, with every member of each win group, and reads where a
 * play stands from its flags, with a name for each phase.
 */
#include "play/play_state.h"

namespace slot {

namespace {

// Groups are equal only at the same size and, position by position, with every member equal, so
// the same groups in another order compare unequal.
bool same_groups(const std::vector<WinGroup>& a, const std::vector<WinGroup>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const WinGroup& x = a[i];
        const WinGroup& y = b[i];
        if (x.symbol != y.symbol || x.length != y.length || x.ways != y.ways || x.wild_mult != y.wild_mult ||
            x.subtotal != y.subtotal || x.cells != y.cells)
            return false;
    }
    return true;
}

}  // namespace

// The display values are doubles compared exactly, so two states that differ only in a roll-up's
// fractional progress are unequal.
bool operator==(const PlayState& a, const PlayState& b) {
    return a.credits == b.credits && a.accumulated_bonus_bank == b.accumulated_bonus_bank &&
           a.spins_without_bonus == b.spins_without_bonus && a.bet_amount == b.bet_amount &&
           a.is_spinning == b.is_spinning && a.display_credits == b.display_credits &&
           a.display_win == b.display_win && a.is_rolling_up == b.is_rolling_up &&
           a._just_interrupted == b._just_interrupted && a.free_spins_left == b.free_spins_left &&
           same_groups(a.win_details, b.win_details) && a.win_cycle_idx == b.win_cycle_idx &&
           a.last_grid == b.last_grid && a.last_wild_mults == b.last_wild_mults && a.settings == b.settings &&
           a.bonus_overlay == b.bonus_overlay && a.offer_when_left_idle == b.offer_when_left_idle;
}

// The order of the tests decides the phase: a roll-up counts first, and it is a base win's roll-up
// while is_spinning still holds, else the collected bonus's payout. A spin comes next and is a
// free game's when free games are left. A panel comes only after both, so is_spinning with an
// overlay set reads as spinning. With no roll-up, spin or panel, any free games left give
// free_game.
Phase phase_of(const PlayState& s) {
    if (s.is_rolling_up) return s.is_spinning ? Phase::rolling_up : Phase::payout;
    if (s.is_spinning) return s.free_spins_left > 0 ? Phase::free_spinning : Phase::spinning;
    if (s.bonus_overlay)
        return s.bonus_overlay->kind == BonusPanel::Kind::trigger ? Phase::trigger_panel : Phase::summary_panel;
    if (s.free_spins_left > 0) return Phase::free_game;
    return Phase::idle;
}

const char* phase_name(Phase p) {
    switch (p) {
        case Phase::idle: return "idle";
        case Phase::spinning: return "spinning";
        case Phase::rolling_up: return "rolling up";
        case Phase::trigger_panel: return "trigger panel";
        case Phase::free_spinning: return "free spinning";
        case Phase::free_game: return "free game";
        case Phase::summary_panel: return "summary panel";
        case Phase::payout: return "payout";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

}  // namespace slot
