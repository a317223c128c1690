// What a refresh shows: the texts of the top row and the stats-file boxes, the dashboard, the audit line.
#include "play/play_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/symbols.h"
#include "play/format.h"
#include "play/speed.h"
#include "store/stats_store.h"

namespace slot {

std::string not_saved_text(const std::string& reason) {
    return "Your progress is not being saved.\n\n" + reason +
           "\n\nThe game plays on; what happens from now on is lost when it closes.";
}

std::string capped_numbers_text() {
    return std::string("Some numbers in ") + INI_FILE +
           " are beyond what the game can hold and are read as the nearest it can hold "
           "(9,223,372,036,854,775,807 at most). The file as it was is kept as " +
           INI_FILE + ".bak before the game first changes it.";
}

std::string sound_button_text(int sound_setting) {
    return sound_setting == 0 ? std::string("VOL: OFF") : "VOL: " + std::to_string(sound_setting);
}

std::string bright_button_text(int brightness_setting) {
    static constexpr const char* names[] = {"LOW", "MED", "HIGH"};
    return std::string("BRIGHT: ") + names[std::clamp(brightness_setting, 0, 2)];
}

std::string mode_button_text(int volatility_index) {
    return "MODE: " + std::string(VOLATILITY_MODES[static_cast<std::size_t>(std::clamp(volatility_index, 0, MODE_COUNT - 1))]);
}

std::string speed_button_text(int speed_index) {
    const int i = std::clamp(speed_index, 0, static_cast<int>(SPEED_OPTIONS.size()) - 1);
    return "SPEED: " + std::to_string(SPEED_OPTIONS[static_cast<std::size_t>(i)]) + "x";
}

std::string rtp_display_text(int rtp_index) {
    const int i = std::clamp(rtp_index, 0, static_cast<int>(RTP_OPTIONS.size()) - 1);
    return "RTP: " + std::to_string(RTP_OPTIONS[static_cast<std::size_t>(i)]) + "%";
}

TopRowTexts top_row_texts(const MachineSettings& settings) {
    return TopRowTexts{sound_button_text(settings.sound()), bright_button_text(settings.theme()),
                       mode_button_text(settings.mode()), speed_button_text(settings.speed()),
                       rtp_display_text(settings.rtp_index())};
}

std::int64_t PlayController::calculate_bonus_cost() const {
    return bonus_price(state_.bet_amount, state_.settings.combo());
}

BuyBonusOffer PlayController::buy_bonus_offer() const {
    // The price is computed on every call, whatever the state.
    return BuyBonusOffer{state_.spins_without_bonus, state_.credits, calculate_bonus_cost()};
}

namespace {

// The buy button of an idle machine for an offer; the comparison uses the true balance.
ButtonLook buy_bonus_look(const BuyBonusOffer& o) {
    if (o.spins_without_bonus < BUY_BONUS_LOCK_SPINS)
        return {"LOCKED (" + std::to_string(BUY_BONUS_LOCK_SPINS - o.spins_without_bonus) + ")", "#212121", "#757575"};
    if (o.credits < o.cost) return {"NEED " + with_commas(o.cost) + " CR", "#37474F", "#FF8A80"};
    return {"BUY BONUS\n(" + with_commas(o.cost) + " CR)", "#E65100", "#FFFFFF"};
}

bool can_buy(const BuyBonusOffer& o) { return o.spins_without_bonus >= BUY_BONUS_LOCK_SPINS && o.credits >= o.cost; }

}  // namespace

DashboardView PlayController::dashboard_view() const {
    DashboardView v;
    v.top_row = top_row_texts(state_.settings);
    v.credits_text = shown_credits_text();
    v.bet_text = std::to_string(state_.bet_amount) + " CR";
    v.win_text = rounded_text(state_.display_win);
    v.bonus_text = std::to_string(state_.accumulated_bonus_bank);

    // A bonus panel on the screen counts as busy: its bonus is still to be played or paid. Busy,
    // the button shows the offer the play left idle with, so the lock a bonus was won from stays
    // on it until the bonus is paid.
    const Phase phase = this->phase();
    const BuyBonusOffer now = buy_bonus_offer();
    const BuyBonusOffer offer = phase == Phase::idle ? now : state_.offer_when_left_idle.value_or(now);
    v.buy_bonus_look = buy_bonus_look(offer);
    v.buy_bonus_enabled = phase == Phase::idle && can_buy(offer);

    const bool free_games = phase == Phase::free_spinning || phase == Phase::free_game;
    const std::string n = std::to_string(state_.free_spins_left);
    // Wins count up only in the base game (free-game wins go to the bank).
    v.mode_look = free_games ? LabelLook{"FREE (" + n + ")", "#FFD700"} : LabelLook{"BASE GAME", "#40C4FF"};

    if (counting_up(phase)) {
        v.spin_text = "SKIP / CLAIM ⏩";
        v.spin_background = "#FFA000";
        v.spin_enabled = true;
    } else if (free_games) {
        v.spin_text = "FREE SPIN (" + n + ")";
        v.spin_background = "#FFD700";
        v.spin_enabled = phase == Phase::free_game;
    } else {
        v.spin_text = "SPIN (" + std::to_string(state_.bet_amount) + " CR)";
        v.spin_background = "#00E676";
        v.spin_enabled = phase == Phase::idle;
    }

    // The bet moves by its buttons only where it may change. A base spin shows them as the idle
    // machine it started from had them (the bet cannot change under it and its commands refuse);
    // from the trigger panel on, the bonus is played at the stake that won it.
    const bool bet_shown_open = bet_and_mode_open(phase) || phase == Phase::spinning;
    v.bet_dec_enabled = bet_shown_open && state_.bet_amount > MIN_BET;
    v.bet_inc_enabled = bet_shown_open && state_.bet_amount < MAX_BET;

    if (autoplay_.running()) {
        v.spin_text = autoplay_.button_text();
        v.spin_enabled = true;
    }

    if (state_.credits < state_.bet_amount && phase == Phase::idle) {
        v.topup_enabled = true;
        v.topup_background = "#00897B";
        v.topup_foreground = "#FFFFFF";
    } else {
        v.topup_enabled = false;
        v.topup_background = "#1C2E24";
        v.topup_foreground = "#526E60";
    }
    return v;
}

void PlayController::hold_buy_bonus_offer() { state_.offer_when_left_idle = buy_bonus_offer(); }

std::string PlayController::shown_credits_text() const {
    // A double holds every whole number up to 2^53 and the rounding rule works on it as it is.
    // Beyond that it skips whole numbers, so the shown value comes from the integers instead:
    // the stored balance, or during a roll-up the roll-up's own exact count.
    if (std::fabs(state_.display_credits) < static_cast<double>(EXACT_DOUBLE_LIMIT)) return rounded_text(state_.display_credits);
    if (state_.is_rolling_up && rollup_shown_credits_) return integer_text(*rollup_shown_credits_);
    return integer_text(state_.credits);
}

void PlayController::update_stats() { view_.show_dashboard(dashboard_view()); }

void PlayController::refresh_top_row() { view_.show_top_row(top_row_texts(state_.settings)); }

std::string PlayController::subtitle_text() const {
    const std::string_view mode = state_.settings.mode_name();
    const int target_rtp = state_.settings.rtp();
    const ComboStats s = store().get_stats_for_combo(mode, target_rtp);
    return "1024 WAYS • " + std::string(mode) + " MODE (" + std::to_string(target_rtp) + "% TARGET) [IN: " +
           with_commas(s.money_in) + " | OUT: " + with_commas(s.money_out) + " | RTP: " + fixed2(s.actual_rtp) + "%]";
}

void PlayController::refresh_subtitle_line() { view_.show_subtitle(subtitle_text()); }

}  // namespace slot
