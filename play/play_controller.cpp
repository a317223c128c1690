// The controller itself: its stand-ins, timers, the state set-up and restore, the stats writes and the close.
#include "play/play_controller.h"
#include "play/step_save.h"

#include <algorithm>
#include <cassert>

#include "engine/draw_rules.h"
#include "engine/money.h"
#include "store/game_history.h"
#include "store/stats_store.h"

#include <chrono>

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


}  // namespace


PlayController::PlayController(PlayView& view, Platform platform)
    : view_(view),
      platform_(std::move(platform)),
      game_log_([this](const GameRecord& g) { record_game(g); },
                [] {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                        .count();
                }) {
    if (!platform_.scheduler) platform_.scheduler = std::make_shared<VirtualClock>();
    if (!platform_.grids) platform_.grids = std::make_shared<EngineGridSource>();
    if (!platform_.dialogs) platform_.dialogs = std::make_shared<SilentDialogs>();
    if (!platform_.clipboard) platform_.clipboard = std::make_shared<SilentClipboard>();
    if (!platform_.browser) platform_.browser = std::make_shared<SilentBrowser>();
    if (!platform_.sounds) platform_.sounds = std::make_shared<SystemSoundCues>();
    if (!platform_.store) {
        platform_.store = std::make_shared<StatsStore>(INI_FILE);
        platform_.store->load_or_init_ini();
    }
    platform_.sounds->set_level(state_.settings.sound());
}

PlayController::~PlayController() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
}


void PlayController::restore(const PlayState& state) {
    forget_running();
    state_ = state;
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    sounds().set_level(state_.settings.sound());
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

void PlayController::cancel_all_timers() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
    live_timers_.clear();
    countup_job_.reset();
    cycle_job_.reset();
    auto_spin_job_.reset();
}

void PlayController::forget_running() {
    cancel_all_timers();
    skip_rollup_callback_ = nullptr;
    rollup_shown_credits_.reset();
    spin_in_play_.reset();
    rollup_unsaved_ = 0;
}

void PlayController::cancel_timer(std::optional<TimerId>& job) {
    if (!job) return;
    platform_.scheduler->cancel(*job);
    std::erase(live_timers_, *job);
    job.reset();
}

void PlayController::init_play_state() {
    // A tick or a frame still pending would write into the fresh state.
    forget_running();
    state_.credits = store().get_banked_balance();
    state_.accumulated_bonus_bank = store().get_saved_bonus_bank();
    state_.spins_without_bonus = store().get_saved_spins_without_bonus();
    state_.bet_amount = START_BET;
    state_.is_spinning = false;
    state_.display_credits = static_cast<double>(state_.credits);
    state_.display_win = 0.0;
    state_.is_rolling_up = false;
    state_._just_interrupted = false;
    state_.free_spins_left = 0;
    state_.win_details.clear();
    state_.win_cycle_idx = 0;
    state_.last_grid.reset();
    state_.last_wild_mults = ALL_ONES_MULTS;
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    state_.bonus_overlay.reset();
    state_.offer_when_left_idle.reset();
    tell_store_status();
}

bool PlayController::start() {
    init_play_state();
    refresh_subtitle_line();
    update_stats();
    draw_first_grid();
    const bool resumed = resume_interrupted_game();
    // Told at once; after a resume, once its own text has been read.
    tell_history_notice(resumed ? HISTORY_NOTICE_AFTER_RESUME_MS : -1);
    return resumed;
}

void PlayController::close_machine() {
    cancel_all_timers();
    autoplay_.stop_by_player();
    StepSave save(*this);
    if (phase() == Phase::summary_panel) {
        // Its audit out is written already: the bank goes into the balance, as the collect would.
        const std::int64_t total = state_.bonus_overlay->total_payout;
        state_.credits = saturating_add(state_.credits, total);
        state_.display_credits = static_cast<double>(state_.credits);
        state_.accumulated_bonus_bank = 0;
        write_bonus_bank();
        state_.bonus_overlay.reset();
        game_log_.bonus_collected(total, state_.credits);
    } else if (counting_up(phase())) {
        // The balance written below holds the whole win: nothing is left to pay at the next start.
        state_.is_rolling_up = false;
        state_.display_credits = static_cast<double>(state_.credits);
        skip_rollup_callback_ = nullptr;
        rollup_unsaved_ = 0;
    }
    // Anything else in progress (a spin's reels, a trigger, free games) keeps its record and
    // goes on at the next start.
    write_balance();
}

// ---- Stats writes ---------------------------------------------------------------------------------

void PlayController::tell_store_status() {
    const StoreStatus& status = store().store_status();
    // The box waits for the step in progress to finish: a modal box in the middle of a spin's
    // writes would run the event loop with the spin half set up.
    if (!status.saving && !told_not_saving_) {
        told_not_saving_ = true;
        schedule_timer(0, [this, text = not_saved_text(status.reason)] { dialogs().show_info(NOT_SAVED_TITLE, text); });
    }
    if (status.numbers_capped && !told_capped_) {
        told_capped_ = true;
        schedule_timer(0, [this] { dialogs().show_info(CAPPED_TITLE, capped_numbers_text()); });
    }
}

void PlayController::write_lock_counter() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    store().set_saved_spins_without_bonus(state_.spins_without_bonus);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::lock_counter, state_.spins_without_bonus, {}, 0, 0});
}

void PlayController::write_balance() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    store().set_banked_balance(state_.credits);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::balance, state_.credits, {}, 0, 0});
}

void PlayController::write_bonus_bank() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    store().set_saved_bonus_bank(state_.accumulated_bonus_bank);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::bonus_bank, state_.accumulated_bonus_bank, {}, 0, 0});
}

void PlayController::write_audit(std::int64_t delta_in, std::int64_t delta_out) {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    const std::string_view mode = state_.settings.mode_name();
    const int rtp = state_.settings.rtp();
    store().add_stats_for_combo(mode, rtp, delta_in, delta_out);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, rtp), delta_in, delta_out});
}

}  // namespace slot
