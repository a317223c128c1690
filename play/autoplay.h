// Autoplay: what it decides, without timers or widgets. The play asks it after every settled paid
// spin whether to press SPIN again; the window words what it says (the SPIN button, the stop).
// Nothing here starts a spin: the caller does that under the normal rules and timings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace slot {

// The numbers of spins the player can choose.
inline constexpr std::array<int, 5> AUTOPLAY_SPIN_CHOICES{10, 25, 50, 100, 250};

// A stop condition with an amount in credits. The amount is kept while the condition is off, so a
// dialog opened again shows what the player typed last.
struct AmountCondition {
    bool on = false;
    std::int64_t amount = 0;  // credits, at least 1 while on
    friend bool operator==(const AmountCondition&, const AmountCondition&) = default;
};

struct AutoplaySettings {
    int spins = AUTOPLAY_SPIN_CHOICES.front();
    bool stop_on_bonus = false;
    AmountCondition stop_on_win{false, 2500};         // one win reaches the amount
    AmountCondition stop_below_balance{false, 1000};  // the balance falls below the amount
    AmountCondition stop_on_loss{false, 1000};        // the loss since autoplay began reaches the amount
    friend bool operator==(const AutoplaySettings&, const AutoplaySettings&) = default;
};

// True when spins is one of AUTOPLAY_SPIN_CHOICES and every condition that is on has an amount
// of at least 1 credit.
bool autoplay_settings_valid(const AutoplaySettings& s);

enum class AutoplayStopReason {
    spins_done,       // every chosen spin was played
    player,           // a click or a key
    bonus,            // "on any bonus" and a spin triggered the bonus
    trigger_panel,    // the bonus panel is up: the player starts the free games
    win_reached,      // one win reached the amount
    balance_below,    // the balance fell below the amount
    loss_reached,     // the loss since the start reached the amount
    cannot_cover_bet, // the balance is below the next bet
    invalid_settings, // refused at start: settings no dialog can make
};

struct AutoplayStop {
    AutoplayStopReason reason = AutoplayStopReason::player;
    std::int64_t value = 0;  // what was seen: the win, the balance, the loss, the bet, spins played
    std::int64_t limit = 0;  // the condition's amount (0 where none applies)
    friend bool operator==(const AutoplayStop&, const AutoplayStop&) = default;
};

class Autoplay {
public:
    // Begins a run of settings.spins paid spins from balance. Returns nothing when the caller
    // should press SPIN now, or the stop when it cannot begin (bad settings, the balance already
    // below its condition's amount, the bet not covered): then no spin is played.
    std::optional<AutoplayStop> start(const AutoplaySettings& settings, std::int64_t balance, std::int64_t bet);

    // A paid spin has settled (its win counted up and written): its win, the balance after it,
    // whether it triggered the bonus, and the bet of the next spin. Returns nothing when the
    // caller should press SPIN again (after the usual wait), else the stop; nothing either when
    // autoplay is not running (and then the caller presses nothing).
    // A triggered bonus without "on any bonus" returns nothing too: the caller presses nothing
    // while its trigger wait runs, and reports the panel through at_trigger_panel().
    std::optional<AutoplayStop> after_spin(std::int64_t win, std::int64_t balance_after, bool bonus_triggered,
                                           std::int64_t next_bet);

    // A click or a key of the player. Returns the stop when autoplay was running.
    std::optional<AutoplayStop> stop_by_player();
    // The bonus trigger panel is shown. Returns the stop when autoplay was running.
    std::optional<AutoplayStop> at_trigger_panel();

    bool running() const { return running_; }
    // Spins of the run not yet settled; 0 when not running.
    int remaining() const { return running_ ? remaining_ : 0; }
    const AutoplaySettings& settings() const { return settings_; }
    std::int64_t start_balance() const { return start_balance_; }
    // The last stop, for whoever shows it later.
    const std::optional<AutoplayStop>& last_stop() const { return last_stop_; }

private:
    std::optional<AutoplayStop> end(AutoplayStop stop);

    AutoplaySettings settings_;
    std::int64_t start_balance_ = 0;
    int remaining_ = 0;
    bool running_ = false;
    bool waiting_for_panel_ = false;
    std::optional<AutoplayStop> last_stop_;
};

}  // namespace slot
