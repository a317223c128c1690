// The play's side of interrupted games, the game history and autoplay: what is saved with the
// money at each step, how a saved step is taken up again at the next start, and the hooks that
// feed the history and drive autoplay.
#include <algorithm>

#include "engine/draw_rules.h"
#include "engine/money.h"
#include "engine/rounding.h"
#include "engine/symbols.h"
#include "play/play_controller.h"
#include "store/game_history.h"
#include "store/stats_store.h"

namespace slot {

namespace {
// How long a resumed spin stays on screen with its notice before it is settled.
constexpr int RESUME_SHOW_MS = 1500;
}  // namespace

void PlayController::keep_resume(ResumeRecord record) {
    record.combo = state_.settings.combo();
    // A bought bonus stays one through its record, so a resumed one is listed as bought.
    record.bought = record.bought || game_log_.in_bought_bonus();
    record.bet = state_.bet_amount;
    // The money as this step saves it: a record that disagrees with the file is not trusted.
    record.balance = store().get_banked_balance();
    record.bonus_bank = store().get_saved_bonus_bank();
    store().set_resume_record(to_keys(record));
    tell_store_status();
}

void PlayController::drop_resume() {
    store().clear_resume_record();
    tell_store_status();
}

bool PlayController::resume_interrupted_game() {
    const auto keys = store().resume_record();
    if (!keys) return false;
    const auto record = from_keys(*keys);
    const bool reconciles = record && record->balance == store().get_banked_balance() &&
                            record->bonus_bank == store().get_saved_bonus_bank() &&
                            record->balance == state_.credits && record->bonus_bank == state_.accumulated_bonus_bank;
    if (!reconciles) {
        // Never guess at money: keep the file as it was, forget the record, start idle.
        store().keep_backup_of_loaded_file();
        drop_resume();
        const std::string name = store().file().filename().string();
        schedule_timer(0, [this, text = resume_damaged_text(name)] { dialogs().show_info(RESUME_DAMAGED_TITLE, text); });
        return false;
    }
    resume(*record);
    return true;
}

void PlayController::resume(const ResumeRecord& rec) {
    // The game goes on as it was played: its mode, target RTP and bet.
    state_.settings.set_mode(rec.combo.mode());
    const auto rtp_at = std::find(RTP_OPTIONS.begin(), RTP_OPTIONS.end(), rec.combo.rtp());
    state_.settings.set_rtp_index(static_cast<int>(rtp_at - RTP_OPTIONS.begin()));
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    state_.bet_amount = rec.bet;
    refresh_subtitle_line();
    update_stats();
    view_.set_status(resume_status_text(rec));

    const auto settle_drawn = [this](const Outcome& drawn, bool is_bonus) {
        const EvalResult eval =
            evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, state_.settings.combo(), state_.bet_amount, true);
        SpinOutcome o;
        o.grid = drawn.grid;
        o.wild_mults = drawn.wild_mults;
        o.win = round_half_even(eval.total_payout);
        o.bonus_spins = eval.awarded_spins;
        o.scatter_cnt = eval.scatter_count;
        o.scatter_cells = eval.scatter_cells;
        o.scatter_pay = round_half_even(eval.scatter_pay);
        state_.last_grid = drawn.grid;
        state_.last_wild_mults = drawn.wild_mults;
        state_.win_details = eval.win_groups;
        state_.is_spinning = true;
        draw_grid(drawn.grid, drawn.wild_mults, false);
        update_stats();
        schedule_timer(RESUME_SHOW_MS, [this, o] { finish_spin(o); });
    };

    switch (rec.kind) {
        case ResumeRecord::Kind::spin:
            if (rec.bought) game_log_.bonus_resumed(rec.combo, rec.bet, true);
            else game_log_.paid_spin_started(rec.combo, rec.bet);
            settle_drawn(*rec.drawn, false);
            break;
        case ResumeRecord::Kind::win: {
            // The audit holds the win already; the balance gets it by the usual count-up.
            const std::int64_t start = state_.credits;
            const std::int64_t end = saturating_add(state_.credits, rec.amount);
            state_.credits = end;
            animate_countup(start, end, rollup_duration_ms(rec.amount, state_.bet_amount), rec.amount,
                            [this] { continue_game(); });
            break;
        }
        case ResumeRecord::Kind::trigger: {
            game_log_.bonus_resumed(rec.combo, rec.bet, rec.bought);
            std::vector<Cell> scatters;
            if (rec.drawn) {
                draw_grid(rec.drawn->grid, rec.drawn->wild_mults, true);
                state_.last_grid = rec.drawn->grid;
                state_.last_wild_mults = rec.drawn->wild_mults;
                for (int r = 0; r < ROWS; ++r)
                    for (int c = 0; c < COLS; ++c)
                        if (rec.drawn->grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == Symbol::GOLD_BALL)
                            scatters.push_back({r, c});
            }
            show_in_window_bonus_trigger(rec.free_games, scatters, rec.amount);
            break;
        }
        case ResumeRecord::Kind::free_games:
            game_log_.bonus_resumed(rec.combo, rec.bet, rec.bought);
            state_.free_spins_left = rec.free_games;
            update_stats();
            if (rec.drawn) settle_drawn(*rec.drawn, true);
            else if (state_.free_spins_left == 0) show_in_window_bonus_summary();
            else auto_spin_job_ = schedule_timer(auto_start_delay_ms(), [this] { start_spin(); });
            break;
        case ResumeRecord::Kind::summary: {
            game_log_.bonus_resumed(rec.combo, rec.bet, rec.bought);
            // The audit holds the total already: show the panel as it stood.
            show_summary_panel(rec.amount);
            update_stats();
            break;
        }
    }
}

HistoryScreen PlayController::screen_of_outcome(const SpinOutcome& o) const {
    // A base spin that triggers pays its scatters only: its line wins are dropped.
    const bool trigger = o.bonus_spins > 0 && state_.free_spins_left == 0;
    EvalResult eval;
    if (!trigger) eval.win_groups = state_.win_details;
    eval.awarded_spins = o.bonus_spins;
    eval.scatter_cells = o.scatter_cells;
    eval.scatter_pay = static_cast<double>(o.scatter_pay);
    return screen_of(o.grid, o.wild_mults, eval, trigger ? o.scatter_pay : o.win);
}

void PlayController::record_game(const GameRecord& game) {
    if (!platform_.history) return;
    platform_.history->record(game);
    view_.on_game_recorded(game);
}

void PlayController::start_autoplay(const AutoplaySettings& s) {
    if (phase() != Phase::idle || autoplay_.running()) return;
    cancel_timer(cycle_job_);
    autoplay_note_.reset();
    if (const auto stop = autoplay_.start(s, state_.credits, state_.bet_amount)) {
        show_autoplay_stop(stop);
        return;
    }
    update_stats();
    start_spin();
}

bool PlayController::stop_autoplay_by_player() {
    const auto stop = autoplay_.stop_by_player();
    if (!stop) return false;
    // A next spin already waiting would press SPIN after the player stopped it.
    if (state_.free_spins_left == 0) cancel_timer(auto_spin_job_);
    show_autoplay_stop(stop);
    return true;
}

void PlayController::show_autoplay_stop(const std::optional<AutoplayStop>& stop) {
    if (!stop) return;
    const std::string text = autoplay_stop_text(*stop);
    update_stats();
    const Phase p = phase();
    if (p == Phase::spinning || p == Phase::rolling_up) {
        // The spin under way ends with texts of its own (its result, its win): the stop is said
        // now and again after them. A win still counting up is claimed by the next press.
        autoplay_note_ = text;
        view_.set_status(p == Phase::rolling_up ? text + AUTOPLAY_CLAIM_HINT : text);
        return;
    }
    view_.set_status(text);
    if (p == Phase::idle) hold_win_highlights();
}

void PlayController::hold_win_highlights() {
    cancel_timer(cycle_job_);
    if (state_.win_details.empty()) return;
    cycle_job_ = schedule_timer(AUTOPLAY_STOP_HOLD_MS, [this] { cycle_win_highlights(); });
}

}  // namespace slot
