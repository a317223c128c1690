// What a refresh shows: the dashboard as a function of the play state, the audit line, the top row,
// the status line, and the screen a view reads.
#include <cmath>

#include "engine/money.h"
#include "engine/pricing.h"
#include "engine/rounding.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "store/stats_store.h"

namespace slot {

namespace {

BuyButton buy_button(const BuyBonusOffer& o) {
    // The comparison with the price uses the true balance.
    if (o.spins_without_bonus < BUY_BONUS_LOCK_SPINS) return {BuyRole::locked, BUY_BONUS_LOCK_SPINS - o.spins_without_bonus, false};
    if (o.credits < o.cost) return {BuyRole::need, o.cost, false};
    return {BuyRole::offer, o.cost, true};
}

// The shown balance rounded. A double holds every whole number up to 2^53 and the rounding rule
// works on it as it is. Beyond that it skips whole numbers, so the shown value comes from the
// integers instead: the stored balance, or during a roll-up the roll-up's own exact count.
std::int64_t shown_credits(const PlayState& s, std::optional<std::int64_t> rollup_credits) {
    if (std::fabs(s.display_credits) < static_cast<double>(EXACT_DOUBLE_LIMIT)) return round_half_even(s.display_credits);
    if (s.is_rolling_up && rollup_credits) return *rollup_credits;
    return s.credits;
}

}  // namespace

Dashboard dashboard_of(const PlayState& s, std::optional<int> autoplay_left, std::optional<std::int64_t> rollup_credits) {
    Dashboard d;
    d.top_row = s.settings;
    d.credits = shown_credits(s, rollup_credits);
    d.bet = s.bet_amount;
    d.win = round_half_even(s.display_win);
    d.bonus_bank = s.accumulated_bonus_bank;

    // A bonus panel on the screen counts as busy: its bonus is still to be played or paid. Busy,
    // the button shows the offer the play left idle with, so the lock a bonus was won from stays
    // on it until the bonus is paid.
    const Phase phase = phase_of(s);
    // The price is computed on every refresh, whatever the state.
    const BuyBonusOffer now{s.spins_without_bonus, s.credits, bonus_price(s.bet_amount, s.settings.combo())};
    const BuyBonusOffer offer = phase == Phase::idle ? now : s.offer_when_left_idle.value_or(now);
    d.buy_bonus = buy_button(offer);
    d.buy_bonus.enabled = phase == Phase::idle && d.buy_bonus.enabled;

    // Wins count up only in the base game (free-game wins go to the bank).
    const bool free_games = phase == Phase::free_spinning || phase == Phase::free_game;
    d.game_state = free_games ? GameStateBox{GameStateRole::free_games, s.free_spins_left} : GameStateBox{};

    if (counting_up(phase)) d.spin = {SpinRole::skip, 0, std::nullopt, true};
    else if (free_games) d.spin = {SpinRole::free_spin, s.free_spins_left, std::nullopt, phase == Phase::free_game};
    else d.spin = {SpinRole::spin, s.bet_amount, std::nullopt, phase == Phase::idle};
    if (autoplay_left) {
        d.spin.autoplay_left = autoplay_left;
        d.spin.enabled = true;
    }

    // The bet moves by its buttons only where it may change. A base spin shows them as the idle
    // machine it started from had them (the bet cannot change under it and its commands refuse);
    // from the trigger panel on, the bonus is played at the stake that won it.
    const bool bet_shown_open = bet_and_mode_open(phase) || phase == Phase::spinning;
    d.bet_dec_enabled = bet_shown_open && s.bet_amount > MIN_BET;
    d.bet_inc_enabled = bet_shown_open && s.bet_amount < MAX_BET;

    d.topup_enabled = s.credits < s.bet_amount && phase == Phase::idle;
    return d;
}

namespace play_parts {

std::int64_t Machine::calculate_bonus_cost() const { return bonus_price(state.bet_amount, state.settings.combo()); }

BuyBonusOffer Machine::buy_bonus_offer() const {
    return BuyBonusOffer{state.spins_without_bonus, state.credits, calculate_bonus_cost()};
}

void Machine::hold_buy_bonus_offer() { state.offer_when_left_idle = buy_bonus_offer(); }

void Machine::update_stats() {
    shown_dashboard = dashboard_of(state, autoplay.running() ? std::optional<int>(autoplay.remaining()) : std::nullopt,
                                   rollup.shown_credits());
    view.show_dashboard(shown_dashboard);
}

void Machine::refresh_top_row() {
    shown_dashboard.top_row = state.settings;
    view.show_top_row(state.settings);
}

void Machine::refresh_subtitle_line() {
    const int mode = state.settings.mode();
    const int target_rtp = state.settings.rtp();
    const ComboStats s = store().get_stats_for_combo(state.settings.mode_name(), target_rtp);
    shown_audit = AuditLine{mode, target_rtp, s.money_in, s.money_out, s.actual_rtp};
    view.show_subtitle(shown_audit);
}

void Machine::say(const StatusMessage& message) {
    shown_status = message;
    view.set_status(message);
}

}  // namespace play_parts

Screen PlayController::screen() const {
    const play_parts::Machine& m = *m_;
    Screen s;
    s.dashboard = m.shown_dashboard;
    s.status = m.shown_status;
    s.audit = m.shown_audit;
    s.panel = m.state.bonus_overlay;
    const Phase phase = m.phase();
    s.autoplay_running = m.autoplay.running();
    s.autoplay_open = phase == Phase::idle && !s.autoplay_running;
    // The panel's button stands in for SPIN while a panel is shown.
    s.spin_open = s.panel.has_value() || s.dashboard.spin.enabled;
    s.bet_up_open = s.dashboard.bet_inc_enabled;
    s.bet_down_open = s.dashboard.bet_dec_enabled;
    s.quiet = phase == Phase::idle && !s.autoplay_running && m.state.win_details.empty();
    return s;
}

}  // namespace slot
