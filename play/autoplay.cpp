/*
 * Decides, at each step of an autoplay run, whether the caller should press SPIN again or the run
 * ends, and why. start resets the run and checks the settings and the opening balance. after_spin
 * counts a spin down and tests the stop conditions in a fixed order. stop_by_player and
 * at_trigger_panel end a running run from outside. Every stop goes through end, which clears both
 * flags and keeps the stop in last_stop_.
 */
#include "play/autoplay.h"

#include <algorithm>

#include "engine/money.h"

namespace slot {

bool autoplay_settings_valid(const AutoplaySettings& s) {
    const bool count_ok =
        std::find(AUTOPLAY_SPIN_CHOICES.begin(), AUTOPLAY_SPIN_CHOICES.end(), s.spins) != AUTOPLAY_SPIN_CHOICES.end();
    // A condition that is off passes whatever amount it keeps; one that is on needs at least 1
    // credit.
    const auto amount_ok = [](const AmountCondition& c) { return !c.on || c.amount >= 1; };
    return count_ok && amount_ok(s.stop_on_win) && amount_ok(s.stop_below_balance) && amount_ok(s.stop_on_loss);
}

std::optional<AutoplayStop> Autoplay::start(const AutoplaySettings& settings, std::int64_t balance, std::int64_t bet) {
    // The run's state is set before the validity check, so a refused start still keeps this
    // attempt's settings and start balance, and the old stop is cleared before end records the new
    // one.
    settings_ = settings;
    start_balance_ = balance;
    remaining_ = settings.spins;
    running_ = true;
    waiting_for_panel_ = false;
    last_stop_.reset();
    if (!autoplay_settings_valid(settings)) return end({AutoplayStopReason::invalid_settings, 0, 0});
    // A condition already met stops before the first spin, as it would after any other.
    const AmountCondition& b = settings.stop_below_balance;
    if (b.on && balance < b.amount) return end({AutoplayStopReason::balance_below, balance, b.amount});
    // Example: balance 40 and bet 50 end with cannot_cover_bet, value 50.
    if (balance < bet) return end({AutoplayStopReason::cannot_cover_bet, bet, 0});
    return std::nullopt;
}

std::optional<AutoplayStop> Autoplay::after_spin(std::int64_t win, std::int64_t balance_after, bool bonus_triggered,
                                                 std::int64_t next_bet) {
    // While the trigger panel is awaited, further settlements are ignored and remaining_ is not
    // counted down.
    if (!running_ || waiting_for_panel_) return std::nullopt;
    remaining_ = std::max(remaining_ - 1, 0);

    // The player's own conditions come first: they say more than "not enough credits" or "done".
    if (bonus_triggered && settings_.stop_on_bonus) return end({AutoplayStopReason::bonus, 0, 0});
    const AmountCondition& w = settings_.stop_on_win;
    if (w.on && win >= w.amount) return end({AutoplayStopReason::win_reached, win, w.amount});
    const AmountCondition& b = settings_.stop_below_balance;
    if (b.on && balance_after < b.amount) return end({AutoplayStopReason::balance_below, balance_after, b.amount});
    const AmountCondition& l = settings_.stop_on_loss;
    // Example: start 5000 and balance_after 3900 give loss 1100, which stops a condition of 1000
    // with value 1100 and limit 1000. A balance above the start gives a loss below 1, which no
    // valid amount reaches.
    const std::int64_t loss = saturating_sub(start_balance_, balance_after);
    if (l.on && loss >= l.amount) return end({AutoplayStopReason::loss_reached, loss, l.amount});

    // This is checked before spins_done, so even the run's last spin waits for the panel.
    if (bonus_triggered) {
        // The trigger's wait runs and then its panel comes up, where autoplay ends; meanwhile the
        // SPIN button keeps showing the run.
        waiting_for_panel_ = true;
        return std::nullopt;
    }
    // The value reported is the number of spins chosen.
    if (remaining_ == 0) return end({AutoplayStopReason::spins_done, settings_.spins, 0});
    if (balance_after < next_bet) return end({AutoplayStopReason::cannot_cover_bet, next_bet, 0});
    return std::nullopt;
}

std::optional<AutoplayStop> Autoplay::stop_by_player() {
    if (!running_) return std::nullopt;
    return end({AutoplayStopReason::player, 0, 0});
}

std::optional<AutoplayStop> Autoplay::at_trigger_panel() {
    if (!running_) return std::nullopt;
    return end({AutoplayStopReason::trigger_panel, 0, 0});
}

std::optional<AutoplayStop> Autoplay::end(AutoplayStop stop) {
    running_ = false;
    waiting_for_panel_ = false;
    last_stop_ = stop;
    return stop;
}

}  // namespace slot
