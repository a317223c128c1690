// What the play shows, as meanings: numbers, roles and enabled states. No word and no colour is
// chosen here; the window turns each meaning into its text and its look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "engine/types.h"
#include "play/autoplay.h"
#include "play/machine_settings.h"
#include "play/resume_record.h"

namespace slot {

// ---- The dashboard ------------------------------------------------------------------------------

// What SPIN stands for now; its caption and colour follow from it.
enum class SpinRole { spin, skip, free_spin };
struct SpinButton {
    SpinRole role = SpinRole::spin;
    std::int64_t count = 0;            // spin: the bet; free_spin: free games left
    std::optional<int> autoplay_left;  // autoplay runs: the button stops it (spins not yet settled)
    bool enabled = false;
    friend bool operator==(const SpinButton&, const SpinButton&) = default;
};

// What the buy-bonus button offers.
enum class BuyRole { locked, need, offer };
struct BuyButton {
    BuyRole role = BuyRole::locked;
    std::int64_t count = 0;  // locked: paid spins still to go; need and offer: the price
    bool enabled = false;
    friend bool operator==(const BuyButton&, const BuyButton&) = default;
};

enum class GameStateRole { base_game, free_games };
struct GameStateBox {
    GameStateRole role = GameStateRole::base_game;
    int free_games = 0;  // free games left
    friend bool operator==(const GameStateBox&, const GameStateBox&) = default;
};

// One refresh: the stat boxes, the managed controls and the top row's settings.
struct Dashboard {
    MachineSettings top_row;
    std::int64_t credits = 0;  // the shown balance, rounded
    int bet = 0;
    std::int64_t win = 0;  // the shown TOTAL WIN, rounded
    std::int64_t bonus_bank = 0;
    GameStateBox game_state;
    BuyButton buy_bonus;
    SpinButton spin;
    bool bet_dec_enabled = false;
    bool bet_inc_enabled = false;
    bool topup_enabled = false;  // offered: the balance is below the bet and nothing runs
    friend bool operator==(const Dashboard&, const Dashboard&) = default;
};

// The dashboard of a play state. Every field follows from the state, the autoplay run (its spins
// not yet settled) and, beyond 2^53 credits, the roll-up's own exact count of the balance.
struct PlayState;
Dashboard dashboard_of(const PlayState& state, std::optional<int> autoplay_left = std::nullopt,
                       std::optional<std::int64_t> rollup_credits = std::nullopt);

// The audit line: the current combo and its money.
struct AuditLine {
    int mode = 0;
    int target_rtp = 0;
    std::int64_t money_in = 0;
    std::int64_t money_out = 0;
    double actual_rtp = 0.0;  // percent; 0 without money in
    friend bool operator==(const AuditLine&, const AuditLine&) = default;
};

// ---- The status line ----------------------------------------------------------------------------

// One win group as the game pays it; the game and the history say it in the same words.
struct WinLine {
    Symbol symbol = Symbol::BLACK_PADDLE;
    int length = 0;
    std::int64_t ways = 0;
    std::int64_t wild_mult = 1;
    std::int64_t pay = 0;
    friend bool operator==(const WinLine&, const WinLine&) = default;
};

namespace msg {
// The spin cycle: a paid spin refused, a trigger, a free game's result (win 0: none), a base win
// (win 0: none; massive from 25 bets on, its claim worded for autoplay when it runs), a retrigger,
// and one win group of the highlight cycle.
struct OutOfCredits { bool operator==(const OutOfCredits&) const = default; };
struct BonusTriggered {
    int scatters = 0;
    std::int64_t scatter_pay = 0;
    bool operator==(const BonusTriggered&) const = default;
};
struct BigHit {  // a free game of 20 bets or more
    std::int64_t win = 0;
    std::int64_t stake_multiple = 0;
    bool operator==(const BigHit&) const = default;
};
struct FreeSpinWin { std::int64_t win = 0; bool operator==(const FreeSpinWin&) const = default; };
struct MassiveWin {
    std::int64_t win = 0;
    bool autoplay = false;  // a press stops autoplay first, so a second one claims
    bool operator==(const MassiveWin&) const = default;
};
struct Win { std::int64_t win = 0; bool operator==(const Win&) const = default; };
struct Retrigger {
    int scatters = 0;
    int free_games = 0;
    std::int64_t scatter_pay = 0;
    bool operator==(const Retrigger&) const = default;
};
struct LineWin { WinLine line; bool operator==(const LineWin&) const = default; };
// The bonus: bought or not for lack of credits, its free games begun, its total paid out.
struct CannotBuyBonus { std::int64_t price = 0; bool operator==(const CannotBuyBonus&) const = default; };
struct BonusBought { std::int64_t price = 0; bool operator==(const BonusBought&) const = default; };
struct BonusStarted { int free_games = 0; bool operator==(const BonusStarted&) const = default; };
struct BonusPayout { std::int64_t total = 0; bool operator==(const BonusPayout&) const = default; };
// The settings: a change of mode, target RTP or bet (each restarts the buy-bonus lock), the
// top-up, and the resets of the audit.
struct ModeSet { int mode = 0; bool operator==(const ModeSet&) const = default; };
struct RtpStepped {
    bool up = true;
    int rtp = 0;
    bool operator==(const RtpStepped&) const = default;
};
struct BetStepped {
    bool up = true;
    int bet = 0;
    bool operator==(const BetStepped&) const = default;
};
struct ToppedUp { std::int64_t balance = 0; bool operator==(const ToppedUp&) const = default; };
struct ComboReset {
    int mode = 0;
    int rtp = 0;
    bool operator==(const ComboReset&) const = default;
};
struct AllReset { bool operator==(const AllReset&) const = default; };
struct AutoplayStopped {
    AutoplayStop stop;
    bool claim_hint = false;  // a win still counts up: the next press claims it
    bool operator==(const AutoplayStopped&) const = default;
};
// A game a close or a crash interrupted is taken up again.
struct Resuming {
    ResumeRecord::Kind kind = ResumeRecord::Kind::spin;
    bool bonus = false;       // win: the payout of a bonus
    std::int64_t amount = 0;  // win: credits to add; summary: the total to collect
    int free_games = 0;       // trigger: awarded; free_games: left
    bool operator==(const Resuming&) const = default;
};
// The game history's own one-line notice (off, or repaired), as the history words it.
struct HistoryNotice { std::string text; bool operator==(const HistoryNotice&) const = default; };
}  // namespace msg

using StatusMessage =
    std::variant<msg::OutOfCredits, msg::BonusTriggered, msg::BigHit, msg::FreeSpinWin, msg::MassiveWin, msg::Win,
                 msg::Retrigger, msg::LineWin, msg::CannotBuyBonus, msg::BonusBought, msg::BonusStarted,
                 msg::BonusPayout, msg::ModeSet, msg::RtpStepped, msg::BetStepped, msg::ToppedUp, msg::ComboReset,
                 msg::AllReset, msg::AutoplayStopped, msg::Resuming, msg::HistoryNotice>;

// ---- Message boxes ------------------------------------------------------------------------------

// A yes/no question over the main window.
struct Question {
    enum class Kind { reset_combo, reset_all };
    Kind kind = Kind::reset_combo;
    int mode = 0;  // reset_combo: the combo
    int rtp = 0;
    friend bool operator==(const Question&, const Question&) = default;
};

namespace notice {
// The stats file is not being saved, with the store's own reason.
struct NotSaved {
    std::string reason;
    friend bool operator==(const NotSaved&, const NotSaved&) = default;
};
// The stats file held numbers beyond what the game can hold.
struct NumbersCapped {
    friend bool operator==(const NumbersCapped&, const NumbersCapped&) = default;
};
// A record of an interrupted game was not trusted; what was settled of it.
struct ResumeRefused {
    std::string file_name;
    Settled settled;
    friend bool operator==(const ResumeRefused&, const ResumeRefused&) = default;
};
// The simulator's Copy button without results, and with.
struct NothingToCopy {
    friend bool operator==(const NothingToCopy&, const NothingToCopy&) = default;
};
struct ResultsCopied {
    friend bool operator==(const ResultsCopied&, const ResultsCopied&) = default;
};
}  // namespace notice

using Notice = std::variant<notice::NotSaved, notice::NumbersCapped, notice::ResumeRefused, notice::NothingToCopy,
                            notice::ResultsCopied>;

}  // namespace slot
