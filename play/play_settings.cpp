// The commands of the settings and the stats: mode, RTP, bet, speed, sound, brightness, top-up, resets.
#include "play/play_controller.h"
#include "play/step_save.h"

#include "engine/reels.h"
#include "play/format.h"
#include "store/stats_store.h"

namespace slot {

// ---- Machine settings -----------------------------------------------------------------------------

void PlayController::toggle_volatility() {
    if (!bet_and_mode_open(phase())) return;
    state_.settings.cycle_mode();
    const std::string mode(state_.settings.mode_name());
    refresh_subtitle_line();
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    reset_buy_bonus_lock("MACHINE MODE SET TO " + mode + ". BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_rtp() {
    if (in_motion(phase())) return;
    if (!state_.settings.step_rtp_up()) return;
    const int new_rtp = state_.settings.rtp();
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED UP TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_rtp() {
    if (in_motion(phase())) return;
    if (!state_.settings.step_rtp_down()) return;
    const int new_rtp = state_.settings.rtp();
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED DOWN TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_bet() {
    if (!bet_and_mode_open(phase())) return;
    if (state_.bet_amount >= MAX_BET) return;
    state_.bet_amount += BET_STEP;
    reset_buy_bonus_lock("WAGER INCREASED TO " + std::to_string(state_.bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_bet() {
    if (!bet_and_mode_open(phase())) return;
    if (state_.bet_amount <= MIN_BET) return;
    state_.bet_amount -= BET_STEP;
    reset_buy_bonus_lock("WAGER DECREASED TO " + std::to_string(state_.bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::toggle_speed() {
    state_.settings.cycle_speed();
    refresh_top_row();
}

void PlayController::toggle_sound() {
    state_.settings.cycle_sound();
    sounds().set_level(state_.settings.sound());
    refresh_top_row();
    if (state_.settings.sound() == 0) {
        sounds().stop_audio();
        sounds().stop_spin_tune();
    }
}

void PlayController::toggle_brightness() {
    state_.settings.cycle_theme();
    refresh_top_row();
    view_.apply_theme(state_.settings.theme());
}

void PlayController::top_up_credits() {
    // The same rule that enables the button: a top-up in the middle of a spin or a roll-up would
    // be overwritten by the balance that the spin or roll-up then shows and writes.
    if (phase() != Phase::idle || state_.credits >= state_.bet_amount) return;
    StepSave save(*this);
    state_.credits = TOP_UP_BALANCE;
    state_.display_credits = static_cast<double>(TOP_UP_BALANCE);
    write_balance();
    update_stats();
    view_.set_status("REFILLED! +5000 CREDITS BANKED.");
}

void PlayController::reset_current_combo_stats() {
    if (in_motion(phase())) return;
    const std::string mode(state_.settings.mode_name());
    const int target_rtp = state_.settings.rtp();
    const bool yes = dialogs().ask_yes_no("Reset Combo Audit", "Reset Money In / Money Out stats for " + mode + " @ " +
                                                                   std::to_string(target_rtp) + "% RTP to 0?");
    // The question box lets timers run: a free game may have started meanwhile, and an audit
    // cleared in the middle of a spin would keep only half of that spin.
    if (!yes || in_motion(phase())) return;
    StepSave save(*this);
    store().reset_stats_for_combo(mode, target_rtp);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::reset_combo, 0, get_combo_key(mode, target_rtp), 0, 0});
    refresh_subtitle_line();
    view_.set_status("STATS FOR " + mode + " @ " + std::to_string(target_rtp) + "% RTP RESET TO ZERO.");
}

void PlayController::reset_all_stats() {
    if (in_motion(phase())) return;
    const bool yes = dialogs().ask_yes_no("Reset All Stats",
                                          "Are you sure you want to RESET ALL tracking across all Modes and RTPs to 0?");
    if (!yes || in_motion(phase())) return;
    StepSave save(*this);
    store().reset_all_combos();
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::reset_all, 0, {}, 0, 0});
    refresh_subtitle_line();
    view_.set_status("ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO.");
}

}  // namespace slot
