// The commands of the settings and the stats: mode, RTP, bet, speed, sound, brightness, top-up, resets.
#include "engine/reels.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "store/stats_store.h"

namespace slot {

using play_parts::Machine;
using play_parts::Saving;

void PlayController::toggle_volatility() {
    Machine& m = *m_;
    if (!bet_and_mode_open(m.phase())) return;
    m.state.settings.cycle_mode();
    m.refresh_subtitle_line();
    m.reel_pools = get_calibrated_reel_pools(m.state.settings.mode());
    m.bonus.reset_buy_bonus_lock(msg::ModeSet{m.state.settings.mode()});
}

void PlayController::increase_rtp() {
    Machine& m = *m_;
    if (in_motion(m.phase())) return;
    if (!m.state.settings.step_rtp_up()) return;
    m.refresh_subtitle_line();
    m.bonus.reset_buy_bonus_lock(msg::RtpStepped{true, m.state.settings.rtp()});
}

void PlayController::decrease_rtp() {
    Machine& m = *m_;
    if (in_motion(m.phase())) return;
    if (!m.state.settings.step_rtp_down()) return;
    m.refresh_subtitle_line();
    m.bonus.reset_buy_bonus_lock(msg::RtpStepped{false, m.state.settings.rtp()});
}

void PlayController::increase_bet() {
    Machine& m = *m_;
    if (!bet_and_mode_open(m.phase())) return;
    if (m.state.bet_amount >= MAX_BET) return;
    m.state.bet_amount += BET_STEP;
    m.bonus.reset_buy_bonus_lock(msg::BetStepped{true, m.state.bet_amount});
}

void PlayController::decrease_bet() {
    Machine& m = *m_;
    if (!bet_and_mode_open(m.phase())) return;
    if (m.state.bet_amount <= MIN_BET) return;
    m.state.bet_amount -= BET_STEP;
    m.bonus.reset_buy_bonus_lock(msg::BetStepped{false, m.state.bet_amount});
}

void PlayController::toggle_speed() {
    m_->state.settings.cycle_speed();
    m_->refresh_top_row();
}

void PlayController::toggle_sound() {
    Machine& m = *m_;
    m.state.settings.cycle_sound();
    m.sounds().set_level(m.state.settings.sound());
    m.refresh_top_row();
    if (m.state.settings.sound() == 0) {
        m.sounds().stop_audio();
        m.sounds().stop_spin_tune();
    }
}

void PlayController::toggle_brightness() {
    Machine& m = *m_;
    m.state.settings.cycle_theme();
    m.refresh_top_row();
    m.view.apply_theme(m.state.settings.theme());
}

void PlayController::top_up_credits() {
    Machine& m = *m_;
    // The same rule that enables the button: a top-up in the middle of a spin or a roll-up would
    // be overwritten by the balance that the spin or roll-up then shows and writes.
    if (m.phase() != Phase::idle || m.state.credits >= m.state.bet_amount) return;
    Saving::Step save(m);
    m.state.credits = TOP_UP_BALANCE;
    m.state.display_credits = static_cast<double>(TOP_UP_BALANCE);
    m.saving.write_balance();
    m.update_stats();
    m.say(msg::ToppedUp{TOP_UP_BALANCE});
}

void PlayController::reset_current_combo_stats() {
    Machine& m = *m_;
    if (in_motion(m.phase())) return;
    const int mode = m.state.settings.mode();
    const int target_rtp = m.state.settings.rtp();
    const bool yes = m.dialogs().ask_yes_no(Question{Question::Kind::reset_combo, mode, target_rtp});
    // The question box lets timers run: a free game may have started meanwhile, and an audit
    // cleared in the middle of a spin would keep only half of that spin.
    if (!yes || in_motion(m.phase())) return;
    Saving::Step save(m);
    m.saving.write_combo_reset(mode, target_rtp);
    m.refresh_subtitle_line();
    m.say(msg::ComboReset{mode, target_rtp});
}

void PlayController::reset_all_stats() {
    Machine& m = *m_;
    if (in_motion(m.phase())) return;
    const bool yes = m.dialogs().ask_yes_no(Question{Question::Kind::reset_all, 0, 0});
    if (!yes || in_motion(m.phase())) return;
    Saving::Step save(m);
    m.saving.write_all_reset();
    m.refresh_subtitle_line();
    m.say(msg::AllReset{});
}

}  // namespace slot
