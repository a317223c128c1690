// The bonus feature: the lock, the bought bonus, the trigger and summary panels and their buttons.
#include "play/play_controller.h"
#include "play/step_save.h"

#include "engine/draw_rules.h"
#include "engine/money.h"
#include "engine/pricing.h"
#include "engine/symbols.h"
#include "play/format.h"

namespace slot {

// ---- Bonus feature --------------------------------------------------------------------------------

void PlayController::reset_buy_bonus_lock(const std::string& reason_msg) {
    // A setting changed at a panel or between free games changes the record with the lock.
    StepSave save(*this);
    state_.spins_without_bonus = 0;
    write_lock_counter();
    update_stats();
    if (!reason_msg.empty()) view_.set_status(reason_msg);
}

void PlayController::buy_bonus_feature() {
    if (phase() != Phase::idle) return;
    const std::int64_t cost = calculate_bonus_cost();
    if (state_.credits < cost) {
        view_.set_status("INSUFFICIENT CREDITS TO BUY BONUS! NEED " + with_commas(cost) + " CR.");
        return;
    }
    // The price, the lock and the forced spin reach the file in one save.
    StepSave save(*this);
    game_log_.bonus_bought(state_.settings.combo(), state_.bet_amount, cost);
    state_.credits -= cost;
    state_.display_credits = static_cast<double>(state_.credits);
    write_balance();
    write_audit(cost, 0);
    refresh_subtitle_line();
    reset_buy_bonus_lock();
    view_.set_status("BONUS PURCHASED FOR " + with_commas(cost) + " CR! PREPARING FREE SPINS...");

    Outcome drawn = grids().draw_outcome(reel_pools_, false, state_.settings.combo());
    // Three forced scatters; a wild drawn there is replaced, its multiplier entry left as drawn.
    for (const Cell& c : BOUGHT_BONUS_SCATTERS)
        drawn.grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, false, state_.settings.combo(), state_.bet_amount, true);
    hold_buy_bonus_offer();
    state_.is_spinning = true;
    update_stats();
    begin_reels(drawn, eval, false);
}

void PlayController::show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                                  std::int64_t scatter_pay) {
    state_.is_spinning = false;
    spin_in_play_.reset();  // the panel holds the award and the scatter pay from here
    const std::int64_t jackpot = max_jackpot(state_.bet_amount, state_.settings.combo());
    for (const Cell& c : scatter_cells) view_.render_cell(c.row, c.col, Symbol::GOLD_BALL, 1, true);

    BonusPanel p;
    p.kind = BonusPanel::Kind::trigger;
    p.title = "🏆 GRAND SLAM BONUS! 🏆";
    p.lines = {
        "YOU HIT " + std::to_string(scatter_cells.size()) + " GOLD BONUS BALLS!",
        "SCATTER PAY: " + std::to_string(scatter_pay) + " CREDITS",
        "AWARDED: " + std::to_string(bonus_spins) + " FREE GAMES",
        "",
        "• Mode: " + std::string(state_.settings.mode_name()) + " (Wild Multipliers: " + std::string(wild_desc(state_.settings.mode())) +
            ")",
        "• Free Games run at 0.5x speed without music interference!",
        "• 5-Second celebratory jingle plays on any hit of 20x bet or more!",
        "• Max 1 Multiplier Wild per reel on reels 2, 3, 4!",
        "• 2 Gold Balls in bonus awards +5 Free Games & 40 CR pay!",
        "• Maximum Jackpot: " + with_commas(jackpot) + " Credits!",
    };
    p.button_text = "PRESS TO START FREE SPINS 🏓";
    p.bonus_spins = bonus_spins;
    p.scatter_pay = scatter_pay;
    // One panel at a time: the busy rule keeps a second trigger out, this keeps the screen right
    // even so.
    if (state_.bonus_overlay) view_.destroy_bonus_panel();
    state_.bonus_overlay = p;
    view_.show_bonus_panel(p);
    // The bonus is played at the stake that won it: the bet buttons go off with the panel, as
    // they are during the free games.
    update_stats();
    // Autoplay ends here (the player starts the free games), or ended at the trigger.
    if (const auto stop = autoplay_.at_trigger_panel()) {
        show_autoplay_stop(stop);
    } else if (autoplay_note_) {
        view_.set_status(*autoplay_note_);
        autoplay_note_.reset();
    }
}

void PlayController::on_press_start() {
    if (phase() != Phase::trigger_panel) return;
    // The bank and the first free game's grid reach the file together.
    StepSave save(*this);
    const BonusPanel p = *state_.bonus_overlay;
    state_.bonus_overlay.reset();
    view_.destroy_bonus_panel();
    state_.free_spins_left = p.bonus_spins;
    state_.accumulated_bonus_bank = p.scatter_pay;
    write_bonus_bank();
    state_.is_spinning = false;
    update_stats();
    view_.set_status("CHAMPIONSHIP BONUS ACTIVE! " + std::to_string(p.bonus_spins) + " FREE SPINS REMAINING.");
    start_spin();
}

void PlayController::show_in_window_bonus_summary() {
    // The total in the audit and the panel that pays it are saved as one.
    StepSave save(*this);
    state_.is_spinning = false;
    const std::int64_t total_payout = state_.accumulated_bonus_bank;
    if (total_payout > 0) write_audit(0, total_payout);
    if (total_payout > 0) refresh_subtitle_line();
    show_summary_panel(total_payout);
}

void PlayController::show_summary_panel(std::int64_t total_payout) {
    BonusPanel p;
    p.kind = BonusPanel::Kind::summary;
    p.title = "🎉 CHAMPIONSHIP COMPLETE! 🎉";
    p.lines = {"ALL FREE SPINS PLAYED!", "", "TOTAL ACCUMULATED WIN:", std::to_string(total_payout) + " CREDITS"};
    p.button_text = "COLLECT BONUS PAYOUT 💰";
    p.total_payout = total_payout;
    if (state_.bonus_overlay) view_.destroy_bonus_panel();
    state_.bonus_overlay = p;
    view_.show_bonus_panel(p);
}

void PlayController::on_collect() {
    if (phase() != Phase::summary_panel) return;
    // The bank emptied and the payout counting up are saved as one: the record carries the payout
    // until the roll-up writes the balance.
    StepSave save(*this);
    const std::int64_t total_payout = state_.bonus_overlay->total_payout;
    state_.bonus_overlay.reset();
    view_.destroy_bonus_panel();
    state_.accumulated_bonus_bank = 0;
    write_bonus_bank();
    game_log_.bonus_collected(total_payout, saturating_add(state_.credits, total_payout));
    update_stats();
    hold_buy_bonus_offer();
    const int duration = rollup_duration_ms(total_payout, state_.bet_amount);
    const std::int64_t start = state_.credits;
    const std::int64_t end = saturating_add(state_.credits, total_payout);
    state_.credits = end;
    view_.set_status("ROLLING OVER " + std::to_string(total_payout) + " BONUS CREDITS! (CLICK TO SKIP)");
    animate_countup(start, end, duration, total_payout, [this] { continue_game(); });
}

}  // namespace slot
