// The spin cycle: the first grid, a spin from SPIN to its settlement, and the highlight cycle.
#include <algorithm>

#include "engine/draw_rules.h"
#include "engine/money.h"
#include "engine/rounding.h"
#include "engine/symbols.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "play/play_rules.h"

namespace slot {

namespace play_parts {

// Rounds the evaluated total payout and scatter pay half to even into whole credits and keeps the
// grid, the multipliers and the scatter data, so the reels, a resume and the settlement all work
// from the same figures.
SpinOutcome outcome_of(const Outcome& drawn, const EvalResult& eval) {
    SpinOutcome o;
    o.grid = drawn.grid;
    o.wild_mults = drawn.wild_mults;
    o.win = round_half_even(eval.total_payout);
    o.bonus_spins = eval.awarded_spins;
    o.scatter_cnt = eval.scatter_count;
    o.scatter_cells = eval.scatter_cells;
    o.scatter_pay = round_half_even(eval.scatter_pay);
    return o;
}

// Each cell gets a random regular symbol at multiplier 1 with no highlight, so the screen is
// filled before any spin has a grid.
void SpinCycle::draw_first_grid() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) m_.view.render_cell(r, c, m_.grids().draw_regular_symbol(), 1, false);
}

// Doubled while free games are left: a speed profile of 40 ms per frame gives 80 ms in a free
// game.
int SpinCycle::frame_interval_ms() const {
    const int ms = m_.state.settings.speed_profile().frame_ms;
    return m_.state.free_spins_left > 0 ? ms * 2 : ms;
}

// Doubled while free games are left, like the reel frames.
int SpinCycle::highlight_step_ms() const {
    const int ms = m_.state.settings.speed_profile().line_ms;
    return m_.state.free_spins_left > 0 ? ms * 2 : ms;
}

// Doubled while free games are left, which slows the chain of automatic free-game starts.
int SpinCycle::auto_start_delay_ms() const {
    const int ms = m_.state.settings.speed_profile().auto_delay;
    return m_.state.free_spins_left > 0 ? ms * 2 : ms;
}

// Cancels the pending highlight step and automatic start first, so neither fires into the new
// spin.
void SpinCycle::start_spin() {
    PlayState& s = m_.state;
    if (!can_start_spin(m_.phase())) return;
    m_.sounds().stop_audio();
    m_.timers.cancel(cycle_job_);
    m_.timers.cancel(auto_spin_job_);

    // Only a paid spin needs credits: a free game starts with any balance.
    if (s.free_spins_left == 0 && s.credits < s.bet_amount) {
        m_.say(msg::OutOfCredits{});
        m_.update_stats();
        return;
    }
    // The bet, the counters and the drawn grid reach the file in one save: a kill can never keep
    // the bet without its spin.
    Saving::Step save(m_);
    // Paid spins only: the stake leaves the balance, the lock counter rises by one (saturating),
    // and the audit records the stake with no win yet.
    if (s.free_spins_left == 0) {
        m_.hold_buy_bonus_offer();
        m_.game_log.paid_spin_started(s.settings.combo(), s.bet_amount);
        s.credits -= s.bet_amount;
        s.display_credits = static_cast<double>(s.credits);
        s.spins_without_bonus = saturating_add(s.spins_without_bonus, 1);
        m_.saving.write_lock_counter();
        m_.saving.write_balance();
        m_.saving.write_audit(s.bet_amount, 0);
        m_.refresh_subtitle_line();
    }

    s.display_win = 0.0;
    s.is_spinning = true;
    m_.update_stats();

    // Read after the deduction; free_spins_left is unchanged by it, so a paid spin is never a
    // bonus draw.
    const bool is_bonus = s.free_spins_left > 0;
    const Outcome drawn = m_.grids().draw_outcome(m_.reel_pools, is_bonus, s.settings.combo());
    const EvalResult eval = evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, s.settings.combo(), s.bet_amount, true);
    begin_reels(drawn, eval, is_bonus);
}

// Stores the grid, multipliers and win groups in the state before any frame runs, because the
// settlement, the history screen and the highlight cycle read them from there; the last false in
// spin_in_play_ marks the spin as not yet settled.
void SpinCycle::begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus) {
    auto outcome = std::make_shared<SpinOutcome>(outcome_of(drawn, eval));
    m_.state.last_grid = drawn.grid;
    m_.state.last_wild_mults = drawn.wild_mults;
    m_.state.win_details = eval.win_groups;
    spin_in_play_ = PlayInProgress::Spin{outcome->bonus_spins, outcome->scatter_pay, outcome->win, false};

    m_.sounds().start_spin_tune(is_bonus);
    run_reel_animation(0, std::move(outcome), 0);
}

// Skips the reel frames: the stored grid is evaluated again, drawn at once, and is_spinning makes
// the phase read as a spin while the result stays on screen for RESUME_SHOW_MS before it is
// settled.
void SpinCycle::settle_resumed(const Outcome& drawn, bool is_bonus) {
    PlayState& s = m_.state;
    const EvalResult eval = evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, s.settings.combo(), s.bet_amount, true);
    const SpinOutcome o = outcome_of(drawn, eval);
    s.last_grid = drawn.grid;
    s.last_wild_mults = drawn.wild_mults;
    s.win_details = eval.win_groups;
    s.is_spinning = true;
    spin_in_play_ = PlayInProgress::Spin{o.bonus_spins, o.scatter_pay, o.win, false};
    draw_grid(drawn.grid, drawn.wild_mults, false);
    m_.update_stats();
    m_.timers.schedule(RESUME_SHOW_MS, [this, o] { finish_spin(o); });
}

// Each frame schedules the next, and the outcome's single shared copy moves from lambda to lambda;
// the frame reaching REEL_FRAMES ends the tune and settles.
void SpinCycle::run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters) {
    const int interval = frame_interval_ms();
    if (frame >= REEL_FRAMES) {
        m_.sounds().stop_spin_tune();
        finish_spin(*outcome);
        return;
    }
    // Columns stop one every three frames: frames 0 to 2 stop column 0, and frame 7 gives 2, so
    // columns 0 to 2 show their final symbols.
    const int stopped = frame / 3;
    const int landed = static_cast<int>(std::count_if(outcome->scatter_cells.begin(), outcome->scatter_cells.end(),
                                                      [&](const Cell& c) { return c.col <= stopped; }));
    // A bell is considered only when the count of landed scatters has risen since the last frame.
    // Example, with 3 needed: stopped 1, landed 1 gives remaining 3 and 1+3 >= 3, so bell_1 rings.
    if (landed > landed_scatters) {
        // A bell rings only while the scatters still to land can reach an award.
        const int needed = scatters_for_award(m_.state.free_spins_left > 0);
        const int remaining = 4 - stopped;
        if (landed + remaining >= needed) {
            if (landed == 1) m_.sounds().bell_1();
            else if (landed == 2) m_.sounds().bell_2();
            else m_.sounds().bell_trigger();
        }
        // Updated even when no bell rang, so the same scatters never ring again on a later frame.
        landed_scatters = landed;
    }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            // A column not yet stopped shows fresh random symbols on every frame; a stopped one
            // shows its final symbol, with any GOLD_BALL highlighted.
            if (c > stopped) {
                m_.view.render_cell(r, c, m_.grids().draw_regular_symbol(), 1, false);
            } else {
                const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
                const Symbol sym = outcome->grid[ur][uc];
                m_.view.render_cell(r, c, sym, std::max(1, outcome->wild_mults[ur][uc]), sym == Symbol::GOLD_BALL);
            }
        }
    m_.timers.schedule(interval, [this, frame, outcome = std::move(outcome), landed_scatters]() mutable {
        run_reel_animation(frame + 1, std::move(outcome), landed_scatters);
    });
}

// Draws a multiplier of at least 1 on every cell; scatters are highlighted only when the caller
// asks.
void SpinCycle::draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
            const Symbol sym = grid[ur][uc];
            m_.view.render_cell(r, c, sym, std::max(1, mults[ur][uc]), highlight_scatters && sym == Symbol::GOLD_BALL);
        }
}

// Settles by one of three paths: a base trigger, a free game, or a base spin with or without a
// win. Each path runs inside one save step, and the last true in spin_in_play_ marks the spin as
// settled.
void SpinCycle::finish_spin(const SpinOutcome& o) {
    PlayState& s = m_.state;
    // The settlement's writes, the history's grid and the record it leaves reach the file as one.
    Saving::Step save(m_);
    spin_in_play_ = PlayInProgress::Spin{o.bonus_spins, o.scatter_pay, o.win, true};
    draw_grid(o.grid, o.wild_mults, o.bonus_spins > 0);

    // This path returns without post-processing, so is_spinning stays set and the phase stays
    // spinning until the trigger panel appears BONUS_PANEL_WAIT_MS later. The autoplay hears of a
    // trigger with a win of 0.
    if (o.bonus_spins > 0 && s.free_spins_left == 0) {
        // A base spin (natural or bought) triggers: its line wins are dropped, its scatter pay
        // becomes the bonus bank at the start action.
        m_.bonus.reset_buy_bonus_lock();
        m_.game_log.spin_settled(screen_of_outcome(o), true, s.credits);
        m_.show_autoplay_stop(m_.autoplay.after_spin(0, s.credits, true, s.bet_amount));
        m_.say(msg::BonusTriggered{o.scatter_cnt, o.scatter_pay});
        m_.sounds().bell_trigger();
        m_.timers.schedule(BONUS_PANEL_WAIT_MS, [this, spins = o.bonus_spins, cells = o.scatter_cells, pay = o.scatter_pay] {
            m_.bonus.show_in_window_bonus_trigger(spins, cells, pay);
        });
        return;
    }

    const auto post = [this, spins = o.bonus_spins, cnt = o.scatter_cnt, pay = o.scatter_pay] {
        post_win_processing(spins, cnt, pay);
    };

    // A free game's win goes to the bonus bank, not to credits, and no roll-up runs. Example at
    // bet 50: a win of 1230 is at least 20 bets (1000), so it is announced as 1230/50 = 24 bets
    // and post-processing waits BIG_HIT_WAIT_MS.
    if (s.free_spins_left > 0) {
        s.accumulated_bonus_bank = saturating_add(s.accumulated_bonus_bank, o.win);
        m_.saving.write_bonus_bank();
        m_.game_log.free_game_settled(screen_of_outcome(o));
        s.display_win = static_cast<double>(o.win);
        m_.update_stats();
        if (o.win >= static_cast<std::int64_t>(BIG_HIT_BETS) * s.bet_amount) {
            m_.sounds().bonus_20x_jingle();
            m_.say(msg::BigHit{o.win, o.win / s.bet_amount});
            m_.timers.schedule(BIG_HIT_WAIT_MS, post);
        } else {
            m_.say(msg::FreeSpinWin{o.win});
            post();
        }
        return;
    }

    // Credits hold the new balance at once, but the balance is written only when the roll-up
    // finishes. Example at bet 50: a win of 200 is under 25 bets (1250), so it rolls up for 200*12
    // = 2400 ms, which lies within 1200 to 4000.
    if (o.win > 0) {
        // The win is in the audit and, until the roll-up writes the balance, in the record.
        m_.saving.write_audit(0, o.win);
        m_.game_log.spin_settled(screen_of_outcome(o), false, saturating_add(s.credits, o.win));
        m_.refresh_subtitle_line();
        const int duration = rollup_duration_ms(o.win, s.bet_amount);
        const bool massive = o.win >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * s.bet_amount;
        if (massive) m_.say(msg::MassiveWin{o.win, m_.autoplay.running()});
        else m_.say(msg::Win{o.win});
        const std::int64_t start = s.credits;
        const std::int64_t end = saturating_add(s.credits, o.win);
        s.credits = end;
        spin_in_play_.reset();  // the roll-up carries the win from here
        m_.rollup.animate_countup(start, end, duration, o.win, post);
        return;
    }

    // A losing base spin: the win display is zeroed and post-processing runs at once.
    spin_in_play_.reset();
    m_.game_log.spin_settled(screen_of_outcome(o), false, s.credits);
    s.display_win = 0.0;
    m_.update_stats();
    m_.say(msg::Win{0});
    post();
}

// Runs after every settled spin except a base trigger, whose path returns first, and except the
// deferred ones, which run after their wait or roll-up.
void SpinCycle::post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay) {
    PlayState& s = m_.state;
    // The settled spin's count of free games is applied now: it is no longer in play.
    spin_in_play_.reset();
    // A retrigger adds its award without using up the free game just played: 3 left plus an award
    // of 10 gives 13. Play continues after RETRIGGER_WAIT_MS.
    if (bonus_spins > 0 && s.free_spins_left > 0) {
        // The free game just played is not subtracted: the award comes on top of it.
        s.free_spins_left += bonus_spins;
        m_.sounds().bell_trigger();
        m_.say(msg::Retrigger{scatter_cnt, bonus_spins, scatter_pay});
        m_.update_stats();
        m_.timers.schedule(RETRIGGER_WAIT_MS, [this] { continue_game(); });
        return;
    }
    if (s.free_spins_left > 0) {
        s.free_spins_left -= 1;
        // The last free game shows the summary panel and returns, so no highlight cycle or
        // automatic start follows.
        if (s.free_spins_left == 0) {
            m_.bonus.show_in_window_bonus_summary();
            return;
        }
    } else if (m_.autoplay.running()) {
        // The autoplay reads the win from display_win, which holds the final win once a roll-up
        // has finished and 0 after a losing spin.
        const std::int64_t win = s.display_win > 0 ? round_half_even(s.display_win) : 0;
        m_.show_autoplay_stop(m_.autoplay.after_spin(win, s.credits, false, s.bet_amount));
    }
    continue_game();
}

// Ends the spin phase, then either starts the highlight cycle or, when there are no win groups,
// schedules the next free game or autoplay spin directly.
void SpinCycle::continue_game() {
    PlayState& s = m_.state;
    s.is_spinning = false;
    m_.update_stats();
    // An autoplay stop said during the spin comes after the spin's own texts and stays a while.
    const bool stop_told = m_.autoplay_note.has_value();
    if (stop_told) {
        m_.say(*m_.autoplay_note);
        m_.autoplay_note.reset();
    }
    if (!s.win_details.empty()) {
        s.win_cycle_idx = 0;
        if (stop_told) hold_win_highlights();
        else cycle_win_highlights();
    } else if (s.free_spins_left > 0 || m_.autoplay.running()) {
        schedule_automatic_start();
    }
}

// Cancelling first keeps a single automatic start pending.
void SpinCycle::schedule_automatic_start() {
    m_.timers.cancel(auto_spin_job_);  // never two automatic starts pending
    auto_spin_job_ = m_.timers.schedule(auto_start_delay_ms(), [this] { start_spin(); });
}

void SpinCycle::stop_automatic_start() { m_.timers.cancel(auto_spin_job_); }

void SpinCycle::stop_highlights() { m_.timers.cancel(cycle_job_); }

// Shows no highlight for AUTOPLAY_STOP_HOLD_MS, so the stop text stays on the status line before
// the line wins replace it.
void SpinCycle::hold_win_highlights() {
    m_.timers.cancel(cycle_job_);
    if (m_.state.win_details.empty()) return;
    cycle_job_ = m_.timers.schedule(AUTOPLAY_STOP_HOLD_MS, [this] { cycle_win_highlights(); });
}

// Redraws the plain grid, then highlights one group's cells and names its win. With free games or
// autoplay, a completed pass schedules the next spin in place of another step; otherwise the cycle
// repeats every line_ms.
void SpinCycle::cycle_win_highlights() {
    PlayState& s = m_.state;
    // A step that finds a spin, a roll-up or a panel ends the cycle.
    if (!can_start_spin(m_.phase())) return;
    const int line_ms = highlight_step_ms();
    const int auto_ms = auto_start_delay_ms();
    if (s.last_grid) draw_grid(*s.last_grid, s.last_wild_mults, false);
    if (s.win_details.empty()) return;

    // An index outside the current groups, for example after a shorter list replaced them,
    // restarts at the first group.
    if (s.win_cycle_idx < 0 || s.win_cycle_idx >= static_cast<int>(s.win_details.size())) s.win_cycle_idx = 0;
    const WinGroup& g = s.win_details[static_cast<std::size_t>(s.win_cycle_idx)];
    if (s.last_grid) {
        for (const Cell& cell : g.cells) {
            const auto ur = static_cast<std::size_t>(cell.row), uc = static_cast<std::size_t>(cell.col);
            m_.view.render_cell(cell.row, cell.col, (*s.last_grid)[ur][uc], std::max(1, s.last_wild_mults[ur][uc]), true);
        }
    }
    m_.say(msg::LineWin{WinLine{g.symbol, g.length, g.ways, g.wild_mult, round_half_even(g.subtotal)}});

    // With 3 groups, index 2 gives next 0, which marks a completed pass.
    const int next = (s.win_cycle_idx + 1) % static_cast<int>(s.win_details.size());
    const bool pass_complete = next == 0;
    s.win_cycle_idx = next;
    if ((s.free_spins_left > 0 || m_.autoplay.running()) && pass_complete) {
        m_.timers.cancel(auto_spin_job_);
        auto_spin_job_ = m_.timers.schedule(auto_ms, [this] { start_spin(); });
    } else {
        m_.timers.cancel(cycle_job_);
        cycle_job_ = m_.timers.schedule(line_ms, [this] { cycle_win_highlights(); });
    }
}

// Must run before free_spins_left changes, since it reads that field to tell a base trigger.
HistoryScreen SpinCycle::screen_of_outcome(const SpinOutcome& o) const {
    // A base spin that triggers pays its scatters only: its line wins are dropped.
    const bool trigger = o.bonus_spins > 0 && m_.state.free_spins_left == 0;
    EvalResult eval;
    if (!trigger) eval.win_groups = m_.state.win_details;
    eval.awarded_spins = o.bonus_spins;
    eval.scatter_cells = o.scatter_cells;
    eval.scatter_pay = static_cast<double>(o.scatter_pay);
    return screen_of(o.grid, o.wild_mults, eval, trigger ? o.scatter_pay : o.win);
}

// Drops the job handles without cancelling their timers.
void SpinCycle::forget() {
    cycle_job_.reset();
    auto_spin_job_.reset();
    spin_in_play_.reset();
}

}  // namespace play_parts

// A press that stops autoplay does nothing else. During a count-up, it skips the roll-up and marks
// the press, so the SPIN command that follows the same press is swallowed once and the flag is
// cleared.
void PlayController::on_spin_button_clicked() {
    play_parts::Machine& m = *m_;
    if (stop_autoplay_by_player()) return;
    if (counting_up(m.phase())) {
        m.state._just_interrupted = true;
        m.rollup.interrupt_rollup();
        return;
    }
    if (m.state._just_interrupted) {
        m.state._just_interrupted = false;
        return;
    }
    m.spins.start_spin();
}

}  // namespace slot
