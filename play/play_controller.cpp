#include "play/play_controller.h"

#include <algorithm>

#include "engine/pricing.h"
#include "engine/settings.h"
#include "engine/symbols.h"
#include "play/format.h"
#include "play/speed.h"
#include "store/stats_store.h"

namespace slot {

namespace {

class SilentDialogs final : public Dialogs {
public:
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_info(const std::string&, const std::string&) override {}
};
class SilentClipboard final : public Clipboard {
public:
    void set_text(const std::string&) override {}
};
class SilentBrowser final : public Browser {
public:
    bool open_url(const std::string&) override { return false; }
};

std::string_view current_mode() {
    return VOLATILITY_MODES[static_cast<std::size_t>(std::clamp(VOLATILITY_INDEX, 0, MODE_COUNT - 1))];
}
int current_rtp() {
    return RTP_OPTIONS[static_cast<std::size_t>(std::clamp(RTP_INDEX, 0, static_cast<int>(RTP_OPTIONS.size()) - 1))];
}

}  // namespace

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

PlayController::PlayController(Platform platform) : platform_(std::move(platform)) {
    if (!platform_.scheduler) platform_.scheduler = std::make_shared<VirtualClock>();
    if (!platform_.grids) platform_.grids = std::make_shared<EngineGridSource>();
    if (!platform_.dialogs) platform_.dialogs = std::make_shared<SilentDialogs>();
    if (!platform_.clipboard) platform_.clipboard = std::make_shared<SilentClipboard>();
    if (!platform_.browser) platform_.browser = std::make_shared<SilentBrowser>();
}

PlayController::~PlayController() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
}

WildMults PlayController::all_ones() {
    WildMults m;
    for (auto& row : m) row.fill(1);
    return m;
}

TimerId PlayController::schedule_timer(int delay_ms, std::function<void()> callback) {
    // The id is known only after schedule() returns; the callback finds it through this slot.
    auto self_id = std::make_shared<TimerId>(0);
    const TimerId id = platform_.scheduler->schedule(delay_ms, [this, self_id, cb = std::move(callback)] {
        std::erase(live_timers_, *self_id);
        if (cb) cb();
    });
    *self_id = id;
    live_timers_.push_back(id);
    return id;
}

void PlayController::cancel_timer(std::optional<TimerId>& job) {
    if (!job) return;
    platform_.scheduler->cancel(*job);
    std::erase(live_timers_, *job);
    job.reset();
}

void PlayController::init_play_state() {
    credits = get_banked_balance();
    accumulated_bonus_bank = get_saved_bonus_bank();
    spins_without_bonus = get_saved_spins_without_bonus();
    bet_amount = START_BET;
    is_spinning = false;
    display_credits = static_cast<double>(credits);
    display_win = 0.0;
    countup_job.reset();
    is_rolling_up = false;
    skip_rollup_callback = nullptr;
    _just_interrupted = false;
    free_spins_left = 0;
    win_details.clear();
    win_cycle_idx = 0;
    cycle_job.reset();
    auto_spin_job.reset();
    last_grid.reset();
    last_wild_mults = all_ones();
    reel_pools = get_calibrated_reel_pools(VOLATILITY_INDEX);
}

void PlayController::draw_first_grid() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) render_cell(r, c, grids().draw_regular_symbol(), 1, false);
}

std::int64_t PlayController::calculate_bonus_cost() const {
    return bonus_price(bet_amount, VOLATILITY_INDEX, current_rtp());
}

DashboardView PlayController::dashboard_view() const {
    DashboardView v;
    v.credits_text = rounded_text(display_credits);
    v.bet_text = std::to_string(bet_amount) + " CR";
    v.win_text = rounded_text(display_win);
    v.bonus_text = std::to_string(accumulated_bonus_bank);

    // Computed on every call, whatever the state.
    const std::int64_t cost = calculate_bonus_cost();
    const bool idle = free_spins_left == 0 && !is_spinning && !is_rolling_up;
    if (!idle) {
        v.buy_bonus_enabled = false;  // keeps its last text and colours
    } else if (spins_without_bonus < BUY_BONUS_LOCK_SPINS) {
        v.buy_bonus_look = ButtonLook{"LOCKED (" + std::to_string(BUY_BONUS_LOCK_SPINS - spins_without_bonus) + ")",
                                      "#212121", "#757575"};
        v.buy_bonus_enabled = false;
    } else if (credits < cost) {
        v.buy_bonus_look = ButtonLook{"NEED " + with_commas(cost) + " CR", "#37474F", "#FF8A80"};
        v.buy_bonus_enabled = false;
    } else {
        v.buy_bonus_look = ButtonLook{"BUY BONUS\n(" + with_commas(cost) + " CR)", "#E65100", "#FFFFFF"};
        v.buy_bonus_enabled = true;
    }

    if (is_rolling_up) {
        v.spin_text = "SKIP / CLAIM ⏩";
        v.spin_background = "#FFA000";
        v.spin_enabled = true;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else if (free_spins_left > 0) {
        const std::string n = std::to_string(free_spins_left);
        v.mode_look = LabelLook{"FREE (" + n + ")", "#FFD700"};
        v.spin_text = "FREE SPIN (" + n + ")";
        v.spin_background = "#FFD700";
        v.spin_enabled = !is_spinning;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else {
        v.mode_look = LabelLook{"BASE GAME", "#40C4FF"};
        v.spin_text = "SPIN (" + std::to_string(bet_amount) + " CR)";
        v.spin_background = "#00E676";
        v.spin_enabled = !is_spinning;
        if (!is_spinning) {
            v.bet_dec_enabled = bet_amount > MIN_BET;
            v.bet_inc_enabled = bet_amount < MAX_BET;
        }
    }

    if (credits < bet_amount && idle) {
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

void PlayController::update_stats() { show_dashboard(dashboard_view()); }

std::string PlayController::subtitle_text() const {
    const std::string_view mode = current_mode();
    const int target_rtp = current_rtp();
    const ComboStats s = get_stats_for_combo(mode, target_rtp);
    return "1024 WAYS • " + std::string(mode) + " MODE (" + std::to_string(target_rtp) + "% TARGET) [IN: " +
           with_commas(s.money_in) + " | OUT: " + with_commas(s.money_out) + " | RTP: " + fixed2(s.actual_rtp) + "%]";
}

void PlayController::refresh_subtitle_line() { show_subtitle(subtitle_text()); }

void PlayController::handle_background_click() {
    if (!is_rolling_up) return;
    _just_interrupted = true;
    interrupt_rollup();
}

void PlayController::interrupt_rollup() {
    if (!is_rolling_up || !skip_rollup_callback) return;
    // A copy: the skip action clears the field while it runs.
    auto skip = skip_rollup_callback;
    skip();
}

// The commands arrive with the play itself; until then each does nothing.
void PlayController::on_spin_button_clicked() {}
void PlayController::buy_bonus_feature() {}
void PlayController::increase_bet() {}
void PlayController::decrease_bet() {}
void PlayController::toggle_volatility() {}
void PlayController::toggle_speed() {}
void PlayController::toggle_sound() {}
void PlayController::toggle_brightness() {}
void PlayController::increase_rtp() {}
void PlayController::decrease_rtp() {}
void PlayController::top_up_credits() {}
void PlayController::reset_current_combo_stats() {}
void PlayController::reset_all_stats() {}

}  // namespace slot
