// The play's side of interrupted games, the game history and autoplay: what is saved with the
// money at each step, how a saved step is taken up again at the next start, and the hooks that
// feed the history and drive autoplay.
#include <algorithm>

#include "engine/draw_rules.h"
#include "base/log.h"
#include "engine/money.h"
#include "engine/rounding.h"
#include "engine/symbols.h"
#include "play/play_controller.h"
#include "play/step_save.h"
#include "store/game_history.h"
#include "store/stats_store.h"

namespace slot {

namespace {
// How long a resumed spin stays on screen with its notice before it is settled.
constexpr int RESUME_SHOW_MS = 1500;
}  // namespace

std::optional<ResumeRecord> PlayController::resume_record() const {
    PlayInProgress in_progress;
    in_progress.spin = spin_in_play_;
    in_progress.rollup_unsaved = rollup_unsaved_;
    in_progress.game = game_log_.current();
    return resume_record_of(state_, in_progress);
}

void PlayController::save_resume_record() {
    const auto record = resume_record();
    if (!record) {
        store().clear_resume_record();
        return;
    }
    if (!store().set_resume_record(to_keys(*record)))
        log::warning("play", "the record of the game in progress was refused by the store and not saved");
}

bool PlayController::resume_interrupted_game() {
    const std::vector<RecordKeys> records = store().resume_records();
    if (records.empty()) return false;
    // One section, of this layout, signed, and saved with the money the file holds.
    const auto record = records.size() == 1 ? from_keys(records.front()) : std::nullopt;
    const bool reconciles = record && record->balance == store().get_banked_balance() &&
                            record->bonus_bank == store().get_saved_bonus_bank() &&
                            record->balance == state_.credits && record->bonus_bank == state_.accumulated_bonus_bank;
    if (reconciles) {
        resume(*record);
        return true;
    }
    const char* why = records.size() > 1 ? "it appears more than once"
                      : !record          ? "it is damaged or of another layout"
                                         : "it does not match the money in the file";
    // Never guess at money: keep the file as it was, settle what the audit already counts of the
    // game, forget the record and start idle.
    store().keep_backup_of_loaded_file();
    const std::string settled = settle_refused(records);
    log::warning("play", std::string("the record of an interrupted game was not trusted: ") + why + ". " + settled);
    const std::string name = store().file().filename().string();
    schedule_timer(0, [this, text = resume_damaged_text(name, settled)] { dialogs().show_info(RESUME_DAMAGED_TITLE, text); });
    return false;
}

std::string PlayController::settle_refused(const std::vector<RecordKeys>& records) {
    // Of several copies, the one saved with the money the file holds is the last one written;
    // without such a copy the last readable one is taken.
    std::optional<RecordClaims> claims;
    for (const RecordKeys& keys : records) {
        const auto c = read_claims(keys);
        if (!c) continue;
        claims = c;
        if (c->balance == store().get_banked_balance() && c->bonus_bank == store().get_saved_bonus_bank()) break;
    }
    const Settlement s = settlement_of(claims);
    StepSave save(*this);
    if (s.refund > 0) {
        // Out of money in again, as far as it holds the stake (a reset since leaves less).
        const std::string_view mode = s.combo.mode_name();
        const ComboStats now = store().get_stats_for_combo(mode, s.combo.rtp());
        const std::int64_t back = std::clamp<std::int64_t>(now.money_in, 0, s.refund);
        store().add_stats_for_combo(mode, s.combo.rtp(), -back, 0);
        view_.on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, s.combo.rtp()), -back, 0});
    }
    if (s.pay > 0 || s.refund > 0) {
        state_.credits = saturating_add(state_.credits, saturating_add(s.pay, s.refund));
        state_.display_credits = static_cast<double>(state_.credits);
        write_balance();
    }
    if (s.clear_bank && state_.accumulated_bonus_bank != 0) {
        state_.accumulated_bonus_bank = 0;
        write_bonus_bank();
    }
    refresh_subtitle_line();
    update_stats();
    return s.sentence;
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
    hold_buy_bonus_offer();
    view_.set_status(resume_status_text(rec));
    if (rec.game) {
        // The history gets the game whole: its price, its trigger and the free games played.
        GameRecord g;
        g.mode = std::string(rec.game_combo.mode_name());
        g.rtp_pct = rec.game_combo.rtp();
        g.kind = *rec.game;
        g.bet = rec.bet;
        g.price = rec.price;
        if (rec.trigger) g.grid = *rec.trigger;
        g.free_games = rec.played;
        game_log_.resumed(std::move(g));
    }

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
        spin_in_play_ = PlayInProgress::Spin{o.bonus_spins, o.scatter_pay, o.win, false};
        draw_grid(drawn.grid, drawn.wild_mults, false);
        update_stats();
        schedule_timer(RESUME_SHOW_MS, [this, o] { finish_spin(o); });
    };

    switch (rec.kind) {
        case ResumeRecord::Kind::spin: settle_drawn(*rec.drawn, false); break;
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
            state_.free_spins_left = rec.free_games;
            update_stats();
            if (rec.drawn) settle_drawn(*rec.drawn, true);
            else if (state_.free_spins_left == 0) show_in_window_bonus_summary();
            else auto_spin_job_ = schedule_timer(auto_start_delay_ms(), [this] { start_spin(); });
            break;
        case ResumeRecord::Kind::summary: {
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
    // A history that fails now is told right after the step that ended the game.
    if (!platform_.history->record(game)) tell_history_notice(0);
    view_.on_game_recorded(game);
}

void PlayController::tell_history_notice(int delay_ms) {
    if (!platform_.history) return;
    const std::string notice = platform_.history->notice();
    if (notice.empty() || notice == told_history_notice_) return;
    told_history_notice_ = notice;
    if (delay_ms < 0) view_.set_status(notice);
    else schedule_timer(delay_ms, [this, notice] { view_.set_status(notice); });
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
