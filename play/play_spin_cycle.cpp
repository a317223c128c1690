// The spin cycle: the first grid, a spin from SPIN to its settlement, and the highlight cycle.
#include "play/play_controller.h"
#include "play/step_save.h"

#include <algorithm>

#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/rounding.h"
#include "engine/symbols.h"

namespace slot {

void PlayController::draw_first_grid() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) view_.render_cell(r, c, grids().draw_regular_symbol(), 1, false);
}

// ---- Spin cycle -----------------------------------------------------------------------------------

int PlayController::frame_interval_ms() const {
    const int ms = state_.settings.speed_profile().frame_ms;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::highlight_step_ms() const {
    const int ms = state_.settings.speed_profile().line_ms;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::auto_start_delay_ms() const {
    const int ms = state_.settings.speed_profile().auto_delay;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

std::string massive_win_text(std::int64_t win, bool autoplay_running) {
    return "🌟 MASSIVE WIN! " + std::to_string(win) +
           (autoplay_running ? " CREDITS! (CLICK: STOP AUTOPLAY · AGAIN: CLAIM)" : " CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)");
}

void PlayController::on_spin_button_clicked() {
    if (stop_autoplay_by_player()) return;
    if (counting_up(phase())) {
        state_._just_interrupted = true;
        interrupt_rollup();
        return;
    }
    if (state_._just_interrupted) {
        state_._just_interrupted = false;
        return;
    }
    start_spin();
}

void PlayController::start_spin() {
    if (!can_start_spin(phase())) return;
    sounds().stop_audio();
    cancel_timer(cycle_job_);
    cancel_timer(auto_spin_job_);

    if (state_.free_spins_left == 0 && state_.credits < state_.bet_amount) {
        view_.set_status("OUT OF CREDITS! PRESS 'TOP UP' TO REFILL.");
        update_stats();
        return;
    }
    // The bet, the counters and the drawn grid reach the file in one save: a kill can never keep
    // the bet without its spin.
    StepSave save(*this);
    if (state_.free_spins_left == 0) {
        hold_buy_bonus_offer();
        game_log_.paid_spin_started(state_.settings.combo(), state_.bet_amount);
        state_.credits -= state_.bet_amount;
        state_.display_credits = static_cast<double>(state_.credits);
        state_.spins_without_bonus = saturating_add(state_.spins_without_bonus, 1);
        write_lock_counter();
        write_balance();
        write_audit(state_.bet_amount, 0);
        refresh_subtitle_line();
    }

    state_.display_win = 0.0;
    state_.is_spinning = true;
    update_stats();

    const bool is_bonus = state_.free_spins_left > 0;
    const Outcome drawn = grids().draw_outcome(reel_pools_, is_bonus, state_.settings.combo());
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, state_.settings.combo(), state_.bet_amount, true);
    begin_reels(drawn, eval, is_bonus);
}

void PlayController::begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus) {
    auto outcome = std::make_shared<SpinOutcome>();
    outcome->grid = drawn.grid;
    outcome->wild_mults = drawn.wild_mults;
    outcome->win = round_half_even(eval.total_payout);
    outcome->bonus_spins = eval.awarded_spins;
    outcome->scatter_cnt = eval.scatter_count;
    outcome->scatter_cells = eval.scatter_cells;
    outcome->scatter_pay = round_half_even(eval.scatter_pay);

    state_.last_grid = drawn.grid;
    state_.last_wild_mults = drawn.wild_mults;
    state_.win_details = eval.win_groups;
    spin_in_play_ = PlayInProgress::Spin{outcome->bonus_spins, outcome->scatter_pay, outcome->win, false};

    sounds().start_spin_tune(is_bonus);
    run_reel_animation(0, std::move(outcome), 0);
}

void PlayController::run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters) {
    const int interval = frame_interval_ms();
    if (frame >= REEL_FRAMES) {
        sounds().stop_spin_tune();
        finish_spin(*outcome);
        return;
    }
    const int stopped = frame / 3;
    const int landed = static_cast<int>(std::count_if(outcome->scatter_cells.begin(), outcome->scatter_cells.end(),
                                                      [&](const Cell& c) { return c.col <= stopped; }));
    if (landed > landed_scatters) {
        const int needed = state_.free_spins_left > 0 ? 2 : 3;
        const int remaining = 4 - stopped;
        if (landed + remaining >= needed) {
            if (landed == 1) sounds().bell_1();
            else if (landed == 2) sounds().bell_2();
            else sounds().bell_trigger();
        }
        landed_scatters = landed;
    }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (c > stopped) {
                view_.render_cell(r, c, grids().draw_regular_symbol(), 1, false);
            } else {
                const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
                const Symbol sym = outcome->grid[ur][uc];
                view_.render_cell(r, c, sym, std::max(1, outcome->wild_mults[ur][uc]), sym == Symbol::GOLD_BALL);
            }
        }
    schedule_timer(interval, [this, frame, outcome = std::move(outcome), landed_scatters]() mutable {
        run_reel_animation(frame + 1, std::move(outcome), landed_scatters);
    });
}

void PlayController::draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
            const Symbol sym = grid[ur][uc];
            view_.render_cell(r, c, sym, std::max(1, mults[ur][uc]), highlight_scatters && sym == Symbol::GOLD_BALL);
        }
}

void PlayController::finish_spin(const SpinOutcome& o) {
    // The settlement's writes, the history's grid and the record it leaves reach the file as one.
    StepSave save(*this);
    spin_in_play_ = PlayInProgress::Spin{o.bonus_spins, o.scatter_pay, o.win, true};
    draw_grid(o.grid, o.wild_mults, o.bonus_spins > 0);

    if (o.bonus_spins > 0 && state_.free_spins_left == 0) {
        // A base spin (natural or bought) triggers: its line wins are dropped, its scatter pay
        // becomes the bonus bank at the start action.
        reset_buy_bonus_lock();
        game_log_.spin_settled(screen_of_outcome(o), true, state_.credits);
        show_autoplay_stop(autoplay_.after_spin(0, state_.credits, true, state_.bet_amount));
        view_.set_status("🏆 " + std::to_string(o.scatter_cnt) + " GOLD BALLS HIT! BONUS TRIGGERED! (+" +
                   std::to_string(o.scatter_pay) + " SCATTER PAY)");
        sounds().bell_trigger();
        schedule_timer(BONUS_PANEL_WAIT_MS, [this, spins = o.bonus_spins, cells = o.scatter_cells, pay = o.scatter_pay] {
            show_in_window_bonus_trigger(spins, cells, pay);
        });
        return;
    }

    const auto post = [this, spins = o.bonus_spins, cnt = o.scatter_cnt, pay = o.scatter_pay] {
        post_win_processing(spins, cnt, pay);
    };

    if (state_.free_spins_left > 0) {
        state_.accumulated_bonus_bank = saturating_add(state_.accumulated_bonus_bank, o.win);
        write_bonus_bank();
        game_log_.free_game_settled(screen_of_outcome(o));
        state_.display_win = static_cast<double>(o.win);
        update_stats();
        if (o.win >= static_cast<std::int64_t>(BIG_HIT_BETS) * state_.bet_amount) {
            sounds().bonus_20x_jingle();
            view_.set_status("🌟 20x+ BIG HIT! " + std::to_string(o.win) + " CR (" + std::to_string(o.win / state_.bet_amount) +
                       "x STAKE) BANKED!");
            schedule_timer(BIG_HIT_WAIT_MS, post);
        } else {
            view_.set_status(o.win > 0 ? "FREE SPIN WIN: +" + std::to_string(o.win) + " CR (BANKED)"
                                 : std::string("FREE SPIN: NO WIN."));
            post();
        }
        return;
    }

    if (o.win > 0) {
        // The win is in the audit and, until the roll-up writes the balance, in the record.
        write_audit(0, o.win);
        game_log_.spin_settled(screen_of_outcome(o), false, saturating_add(state_.credits, o.win));
        refresh_subtitle_line();
        const int duration = rollup_duration_ms(o.win, state_.bet_amount);
        const bool massive = o.win >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * state_.bet_amount;
        view_.set_status(massive ? massive_win_text(o.win, autoplay_.running())
                                 : "WIN: " + std::to_string(o.win) + " CREDITS!");
        const std::int64_t start = state_.credits;
        const std::int64_t end = saturating_add(state_.credits, o.win);
        state_.credits = end;
        spin_in_play_.reset();  // the roll-up carries the win from here
        animate_countup(start, end, duration, o.win, post);
        return;
    }

    spin_in_play_.reset();
    game_log_.spin_settled(screen_of_outcome(o), false, state_.credits);
    state_.display_win = 0.0;
    update_stats();
    view_.set_status("NO WIN. SERVE AGAIN!");
    post();
}

void PlayController::post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay) {
    // The settled spin's count of free games is applied now: it is no longer in play.
    spin_in_play_.reset();
    if (bonus_spins > 0 && state_.free_spins_left > 0) {
        // The free game just played is not subtracted: the award comes on top of it.
        state_.free_spins_left += bonus_spins;
        sounds().bell_trigger();
        view_.set_status("🔔 RETRIGGER! " + std::to_string(scatter_cnt) + " GOLD BALLS: +" + std::to_string(bonus_spins) +
                   " FREE GAMES & +" + std::to_string(scatter_pay) + " CR SCATTER PAY!");
        update_stats();
        schedule_timer(RETRIGGER_WAIT_MS, [this] { continue_game(); });
        return;
    }
    if (state_.free_spins_left > 0) {
        state_.free_spins_left -= 1;
        if (state_.free_spins_left == 0) {
            show_in_window_bonus_summary();
            return;
        }
    } else if (autoplay_.running()) {
        const std::int64_t win = state_.display_win > 0 ? round_half_even(state_.display_win) : 0;
        show_autoplay_stop(autoplay_.after_spin(win, state_.credits, false, state_.bet_amount));
    }
    continue_game();
}

void PlayController::continue_game() {
    state_.is_spinning = false;
    update_stats();
    // An autoplay stop said during the spin comes after the spin's own texts and stays a while.
    const bool stop_told = autoplay_note_.has_value();
    if (stop_told) {
        view_.set_status(*autoplay_note_);
        autoplay_note_.reset();
    }
    if (!state_.win_details.empty()) {
        state_.win_cycle_idx = 0;
        if (stop_told) hold_win_highlights();
        else cycle_win_highlights();
    } else if (state_.free_spins_left > 0 || autoplay_.running()) {
        cancel_timer(auto_spin_job_);  // never two automatic starts pending
        auto_spin_job_ = schedule_timer(auto_start_delay_ms(), [this] { start_spin(); });
    }
}

void PlayController::cycle_win_highlights() {
    // A step that finds a spin, a roll-up or a panel ends the cycle.
    if (!can_start_spin(phase())) return;
    const int line_ms = highlight_step_ms();
    const int auto_ms = auto_start_delay_ms();
    if (state_.last_grid) draw_grid(*state_.last_grid, state_.last_wild_mults, false);
    if (state_.win_details.empty()) return;

    if (state_.win_cycle_idx < 0 || state_.win_cycle_idx >= static_cast<int>(state_.win_details.size())) state_.win_cycle_idx = 0;
    const WinGroup& g = state_.win_details[static_cast<std::size_t>(state_.win_cycle_idx)];
    if (state_.last_grid) {
        for (const Cell& cell : g.cells) {
            const auto ur = static_cast<std::size_t>(cell.row), uc = static_cast<std::size_t>(cell.col);
            view_.render_cell(cell.row, cell.col, (*state_.last_grid)[ur][uc], std::max(1, state_.last_wild_mults[ur][uc]), true);
        }
    }
    std::string text = "LINE WIN: " + std::string(symbol_title(g.symbol)) + " (" + std::to_string(g.length) +
                       "-in-a-row) × " + std::to_string(g.ways) + " Ways";
    if (g.wild_mult > 1) text += " [Wild " + std::to_string(g.wild_mult) + "x]";
    text += " = " + std::to_string(round_half_even(g.subtotal)) + " CR";
    view_.set_status(text);

    const int next = (state_.win_cycle_idx + 1) % static_cast<int>(state_.win_details.size());
    const bool pass_complete = next == 0;
    state_.win_cycle_idx = next;
    if ((state_.free_spins_left > 0 || autoplay_.running()) && pass_complete) {
        cancel_timer(auto_spin_job_);
        auto_spin_job_ = schedule_timer(auto_ms, [this] { start_spin(); });
    } else {
        cancel_timer(cycle_job_);
        cycle_job_ = schedule_timer(line_ms, [this] { cycle_win_highlights(); });
    }
}

}  // namespace slot
