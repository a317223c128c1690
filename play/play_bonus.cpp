// The bonus feature: the lock, the bought bonus, the trigger and summary panels and their buttons.
#include "engine/draw_rules.h"
#include "engine/money.h"
#include "engine/pricing.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "play/play_rules.h"

namespace slot {

namespace play_parts {

void BonusFeature::reset_buy_bonus_lock(const std::optional<StatusMessage>& reason) {
    // A setting changed at a panel or between free games changes the record with the lock.
    Saving::Step save(m_);
    m_.state.spins_without_bonus = 0;
    m_.saving.write_lock_counter();
    m_.update_stats();
    if (reason) m_.say(*reason);
}

void BonusFeature::buy_bonus_feature() {
    PlayState& s = m_.state;
    if (m_.phase() != Phase::idle) return;
    const std::int64_t cost = m_.calculate_bonus_cost();
    if (s.credits < cost) {
        m_.say(msg::CannotBuyBonus{cost});
        return;
    }
    // The price, the lock and the forced spin reach the file in one save.
    Saving::Step save(m_);
    m_.game_log.bonus_bought(s.settings.combo(), s.bet_amount, cost);
    s.credits -= cost;
    s.display_credits = static_cast<double>(s.credits);
    m_.saving.write_balance();
    m_.saving.write_audit(cost, 0);
    m_.refresh_subtitle_line();
    reset_buy_bonus_lock();
    m_.say(msg::BonusBought{cost});

    Outcome drawn = m_.grids().draw_outcome(m_.reel_pools, false, s.settings.combo());
    // Three forced scatters; a wild drawn there is replaced, its multiplier entry left as drawn.
    for (const Cell& c : BOUGHT_BONUS_SCATTERS)
        drawn.grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
    const EvalResult eval = evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, false, s.settings.combo(), s.bet_amount, true);
    m_.hold_buy_bonus_offer();
    s.is_spinning = true;
    m_.update_stats();
    m_.spins.begin_reels(drawn, eval, false);
}

void BonusFeature::place_panel(const BonusPanel& p) {
    // One panel at a time: the busy rule keeps a second trigger out, this keeps the screen right
    // even so.
    if (m_.state.bonus_overlay) m_.view.destroy_bonus_panel();
    m_.state.bonus_overlay = p;
    m_.view.show_bonus_panel(p);
}

void BonusFeature::show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                                std::int64_t scatter_pay) {
    PlayState& s = m_.state;
    s.is_spinning = false;
    m_.spins.hand_on();  // the panel holds the award and the scatter pay from here
    for (const Cell& c : scatter_cells) m_.view.render_cell(c.row, c.col, Symbol::GOLD_BALL, 1, true);

    BonusPanel p;
    p.kind = BonusPanel::Kind::trigger;
    p.bonus_spins = bonus_spins;
    p.scatter_count = static_cast<int>(scatter_cells.size());
    p.scatter_pay = scatter_pay;
    p.mode = s.settings.mode();
    p.max_jackpot = max_jackpot(s.bet_amount, s.settings.combo());
    place_panel(p);
    // The bonus is played at the stake that won it: the bet buttons go off with the panel, as
    // they are during the free games.
    m_.update_stats();
    // Autoplay ends here (the player starts the free games), or ended at the trigger.
    if (const auto stop = m_.autoplay.at_trigger_panel()) {
        m_.show_autoplay_stop(stop);
    } else if (m_.autoplay_note) {
        m_.say(*m_.autoplay_note);
        m_.autoplay_note.reset();
    }
}

void BonusFeature::on_press_start() {
    PlayState& s = m_.state;
    if (m_.phase() != Phase::trigger_panel) return;
    // The bank and the first free game's grid reach the file together.
    Saving::Step save(m_);
    const BonusPanel p = *s.bonus_overlay;
    s.bonus_overlay.reset();
    m_.view.destroy_bonus_panel();
    s.free_spins_left = p.bonus_spins;
    s.accumulated_bonus_bank = p.scatter_pay;
    m_.saving.write_bonus_bank();
    s.is_spinning = false;
    m_.update_stats();
    m_.say(msg::BonusStarted{p.bonus_spins});
    m_.spins.start_spin();
}

void BonusFeature::show_in_window_bonus_summary() {
    // The total in the audit and the panel that pays it are saved as one.
    Saving::Step save(m_);
    m_.state.is_spinning = false;
    const std::int64_t total_payout = m_.state.accumulated_bonus_bank;
    if (total_payout > 0) m_.saving.write_audit(0, total_payout);
    if (total_payout > 0) m_.refresh_subtitle_line();
    show_summary_panel(total_payout);
}

void BonusFeature::show_summary_panel(std::int64_t total_payout) {
    BonusPanel p;
    p.kind = BonusPanel::Kind::summary;
    p.total_payout = total_payout;
    place_panel(p);
}

void BonusFeature::on_collect() {
    PlayState& s = m_.state;
    if (m_.phase() != Phase::summary_panel) return;
    // The bank emptied and the payout counting up are saved as one: the record carries the payout
    // until the roll-up writes the balance.
    Saving::Step save(m_);
    const std::int64_t total_payout = s.bonus_overlay->total_payout;
    s.bonus_overlay.reset();
    m_.view.destroy_bonus_panel();
    s.accumulated_bonus_bank = 0;
    m_.saving.write_bonus_bank();
    m_.game_log.bonus_collected(total_payout, saturating_add(s.credits, total_payout));
    m_.update_stats();
    m_.hold_buy_bonus_offer();
    const int duration = rollup_duration_ms(total_payout, s.bet_amount);
    const std::int64_t start = s.credits;
    const std::int64_t end = saturating_add(s.credits, total_payout);
    s.credits = end;
    m_.say(msg::BonusPayout{total_payout});
    m_.rollup.animate_countup(start, end, duration, total_payout, [this] { m_.spins.continue_game(); });
}

}  // namespace play_parts

void PlayController::buy_bonus_feature() { m_->bonus.buy_bonus_feature(); }
void PlayController::on_press_start() { m_->bonus.on_press_start(); }
void PlayController::on_collect() { m_->bonus.on_collect(); }

}  // namespace slot
