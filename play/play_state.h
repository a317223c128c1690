// slot_play: the play state of one player as one plain value. Everything the rules read or change
// between two steps of the play is here, so the state can be copied, compared, saved and put back.
// The running machinery (timers, the skip action of a roll-up, the reel pools of the mode) is not:
// it belongs to the PlayController that runs the play.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/draw_rules.h"
#include "engine/types.h"
#include "play/machine_settings.h"

namespace slot {

inline constexpr int START_BET = 50;
inline constexpr int MIN_BET = 25;
inline constexpr int MAX_BET = 500;
inline constexpr int BET_STEP = 25;
// Paid spins since the last lock restart after which the bonus can be bought.
inline constexpr int BUY_BONUS_LOCK_SPINS = 80;
inline constexpr std::int64_t TOP_UP_BALANCE = 5000;

// A bonus panel over the main container: what it tells and what its button is bound to.
struct BonusPanel {
    enum class Kind { trigger, summary };
    Kind kind = Kind::trigger;
    int bonus_spins = 0;             // trigger: the award
    int scatter_count = 0;           // trigger: the scatters that won it
    std::int64_t scatter_pay = 0;    // trigger: becomes the bonus bank at the start action
    int mode = 0;                    // trigger: the mode it is played in
    std::int64_t max_jackpot = 0;    // trigger: at the bet, mode and target RTP it was shown at
    std::int64_t total_payout = 0;   // summary: what the collect action pays
    friend bool operator==(const BonusPanel&, const BonusPanel&) = default;
};

// What the buy-bonus button's look is computed from: the lock count, the true balance and the
// price at the bet, mode and target RTP of the moment.
struct BuyBonusOffer {
    std::int64_t spins_without_bonus = 0;
    std::int64_t credits = 0;
    std::int64_t cost = 0;
    friend bool operator==(const BuyBonusOffer&, const BuyBonusOffer&) = default;
};

// Every field of the play state, in the order in which it is set up.
struct PlayState {
    std::int64_t credits = 0;
    std::int64_t accumulated_bonus_bank = 0;
    std::int64_t spins_without_bonus = 0;
    int bet_amount = START_BET;
    bool is_spinning = false;
    double display_credits = 0.0;
    double display_win = 0.0;
    bool is_rolling_up = false;
    // A press skipped a roll-up: the SPIN command that follows the same press is swallowed.
    bool _just_interrupted = false;
    int free_spins_left = 0;
    std::vector<WinGroup> win_details;
    int win_cycle_idx = 0;
    std::optional<Grid> last_grid;
    WildMults last_wild_mults = ALL_ONES_MULTS;
    // Mode, target RTP, speed, theme and sound level.
    MachineSettings settings;
    // The bonus panel being shown. While one is shown the machine counts as busy: no spin starts,
    // the bonus cannot be bought and the balance cannot be topped up, so a second panel can never
    // come up over it and no free game can start while another spin runs.
    std::optional<BonusPanel> bonus_overlay;
    // The buy-bonus offer as it stood when the play last left idle (a paid spin, a bought bonus,
    // a collected bonus, a resumed game). While the machine is busy the button shows this offer,
    // disabled: a bonus reads the lock it was won from until it is paid. None (a busy state made up
    // whole, as a test makes one) shows the offer of the state itself.
    std::optional<BuyBonusOffer> offer_when_left_idle;
};

// Field by field (the win groups by their every member).
bool operator==(const PlayState& a, const PlayState& b);

// Where a play stands, read from its state. A panel is shown only with no free game left, and a
// roll-up runs only outside free games (free-game wins go to the bonus bank), so these cover
// every state a play reaches.
enum class Phase {
    idle,           // nothing runs: every command is open
    spinning,       // a base spin, from SPIN until its settlement is done (a trigger's wait too)
    rolling_up,     // a base win counting up (the spin is not over until it ends)
    trigger_panel,  // the bonus trigger panel, waiting for its start button
    free_spinning,  // a free game's reels and settlement
    free_game,      // between two free games
    summary_panel,  // the bonus summary, waiting for its collect button
    payout,         // the collected bonus counting up
};

Phase phase_of(const PlayState& s);
const char* phase_name(Phase p);

// A win counts up: SPIN and a press skip it.
constexpr bool counting_up(Phase p) { return p == Phase::rolling_up || p == Phase::payout; }
// Reels run or a win counts up: the target RTP and the audit stay as they are.
constexpr bool in_motion(Phase p) {
    return p == Phase::spinning || p == Phase::free_spinning || counting_up(p);
}
// Nothing runs and no panel waits: a spin may start (a paid one, or the next free game).
constexpr bool can_start_spin(Phase p) { return p == Phase::idle || p == Phase::free_game; }
// The bet and the mode change only with nothing running and no bonus still to be played: a bonus
// is played at the bet and in the mode of the spin that triggered it, from its trigger panel on.
constexpr bool bet_and_mode_open(Phase p) { return p == Phase::idle || p == Phase::summary_panel; }

}  // namespace slot
