// The play's saving and resuming, its history and autoplay: what is saved with the money at each
// step, how a saved step is taken up again at the next start, and the hooks that feed the history
// and drive autoplay.
#include <algorithm>
#include <cassert>

#include "base/log.h"
#include "engine/combo.h"
#include "engine/money.h"
#include "engine/rounding.h"
#include "engine/symbols.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "play/play_rules.h"
#include "store/game_history.h"
#include "store/stats_store.h"

namespace slot {

namespace play_parts {

// ---- One save per step ------------------------------------------------------------------------------

Saving::Step::Step(Machine& m) : saving_(m.saving) {
    batch_.emplace(m.store());
    ++saving_.open_steps_;
}

Saving::Step::~Step() {
    // The outermost step writes the record as the step leaves the play: no command keeps it
    // by hand, so it can never fall out of step with the state.
    if (--saving_.open_steps_ == 0) saving_.save_resume_record();
    batch_.reset();
    saving_.tell_store_status();
}

void Saving::tell_store_status() {
    const StoreStatus& status = m_.store().store_status();
    // The box waits for the step in progress to finish: a modal box in the middle of a spin's
    // writes would run the event loop with the spin half set up.
    if (!status.saving && !told_not_saving_) {
        told_not_saving_ = true;
        m_.timers.schedule(0, [this, reason = status.reason] { m_.dialogs().show_info(notice::NotSaved{reason}); });
    }
    if (status.numbers_capped && !told_capped_) {
        told_capped_ = true;
        m_.timers.schedule(0, [this] { m_.dialogs().show_info(notice::NumbersCapped{}); });
    }
}

void Saving::write_lock_counter() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    m_.store().set_saved_spins_without_bonus(m_.state.spins_without_bonus);
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::lock_counter, m_.state.spins_without_bonus, {}, 0, 0});
}

void Saving::write_balance() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    m_.store().set_banked_balance(m_.state.credits);
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::balance, m_.state.credits, {}, 0, 0});
}

void Saving::write_bonus_bank() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    m_.store().set_saved_bonus_bank(m_.state.accumulated_bonus_bank);
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::bonus_bank, m_.state.accumulated_bonus_bank, {}, 0, 0});
}

void Saving::write_audit(std::int64_t delta_in, std::int64_t delta_out) {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    const std::string_view mode = m_.state.settings.mode_name();
    const int rtp = m_.state.settings.rtp();
    m_.store().add_stats_for_combo(mode, rtp, delta_in, delta_out);
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, rtp), delta_in, delta_out});
}

void Saving::write_combo_reset(int mode, int rtp) {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    const std::string_view name = VOLATILITY_MODES[static_cast<std::size_t>(mode)];
    m_.store().reset_stats_for_combo(name, rtp);
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::reset_combo, 0, get_combo_key(name, rtp), 0, 0});
}

void Saving::write_all_reset() {
    assert(open_steps_ > 0 && "every write belongs to a step, whose save carries the record");
    m_.store().reset_all_combos();
    tell_store_status();
    m_.view.on_stats_written({StatsWrite::Kind::reset_all, 0, {}, 0, 0});
}

// ---- The record of a game in progress ---------------------------------------------------------------

std::optional<ResumeRecord> Saving::resume_record() const {
    PlayInProgress in_progress;
    in_progress.spin = m_.spins.in_play();
    in_progress.rollup_unsaved = m_.rollup.unsaved();
    in_progress.game = m_.game_log.current();
    return resume_record_of(m_.state, in_progress);
}

void Saving::save_resume_record() {
    const auto record = resume_record();
    if (!record) {
        m_.store().clear_resume_record();
        return;
    }
    if (!m_.store().set_resume_record(to_keys(*record)))
        log::warning("play", "the record of the game in progress was refused by the store and not saved");
}

bool Saving::resume_interrupted_game() {
    StatsStore& store = m_.store();
    const std::vector<RecordKeys> records = store.resume_records();
    if (records.empty()) return false;
    // One section, of this layout, signed, and saved with the money the file holds.
    const auto record = records.size() == 1 ? from_keys(records.front()) : std::nullopt;
    const bool reconciles = record && record->balance == store.get_banked_balance() &&
                            record->bonus_bank == store.get_saved_bonus_bank() && record->balance == m_.state.credits &&
                            record->bonus_bank == m_.state.accumulated_bonus_bank;
    if (reconciles) {
        resume(*record);
        return true;
    }
    const char* why = records.size() > 1 ? "it appears more than once"
                      : !record          ? "it is damaged or of another layout"
                                         : "it does not match the money in the file";
    // Never guess at money: keep the file as it was, settle what the audit already counts of the
    // game, forget the record and start idle.
    store.keep_backup_of_loaded_file();
    const Settled settled = settle_refused(records);
    log::warning("play", std::string("the record of an interrupted game was not trusted: ") + why + ".");
    const std::string name = store.file().filename().string();
    m_.timers.schedule(0, [this, refused = notice::ResumeRefused{name, settled}] { m_.dialogs().show_info(refused); });
    return false;
}

Settled Saving::settle_refused(const std::vector<RecordKeys>& records) {
    StatsStore& store = m_.store();
    PlayState& state = m_.state;
    // Of several copies, the one saved with the money the file holds is the last one written;
    // without such a copy the last readable one is taken.
    std::optional<RecordClaims> claims;
    for (const RecordKeys& keys : records) {
        const auto c = read_claims(keys);
        if (!c) continue;
        claims = c;
        if (c->balance == store.get_banked_balance() && c->bonus_bank == store.get_saved_bonus_bank()) break;
    }
    const Settlement s = settlement_of(claims);
    Step save(m_);
    if (s.refund > 0) {
        // Out of money in again, as far as it holds the stake (a reset since leaves less).
        const std::string_view mode = s.combo.mode_name();
        const ComboStats now = store.get_stats_for_combo(mode, s.combo.rtp());
        const std::int64_t back = std::clamp<std::int64_t>(now.money_in, 0, s.refund);
        store.add_stats_for_combo(mode, s.combo.rtp(), -back, 0);
        m_.view.on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, s.combo.rtp()), -back, 0});
    }
    if (s.pay > 0 || s.refund > 0) {
        state.credits = saturating_add(state.credits, saturating_add(s.pay, s.refund));
        state.display_credits = static_cast<double>(state.credits);
        write_balance();
    }
    if (s.clear_bank && state.accumulated_bonus_bank != 0) {
        state.accumulated_bonus_bank = 0;
        write_bonus_bank();
    }
    m_.refresh_subtitle_line();
    m_.update_stats();
    return s.settled;
}

void Saving::resume(const ResumeRecord& rec) {
    PlayState& state = m_.state;
    // The game goes on as it was played: its mode, target RTP and bet.
    state.settings.set_mode(rec.combo.mode());
    const auto rtp_at = std::find(RTP_OPTIONS.begin(), RTP_OPTIONS.end(), rec.combo.rtp());
    state.settings.set_rtp_index(static_cast<int>(rtp_at - RTP_OPTIONS.begin()));
    m_.reel_pools = get_calibrated_reel_pools(state.settings.mode());
    state.bet_amount = rec.bet;
    m_.refresh_subtitle_line();
    m_.update_stats();
    m_.hold_buy_bonus_offer();
    m_.say(msg::Resuming{rec.kind, rec.bonus, rec.amount, rec.free_games});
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
        m_.game_log.resumed(std::move(g));
    }

    switch (rec.kind) {
        case ResumeRecord::Kind::spin: m_.spins.settle_resumed(*rec.drawn, false); break;
        case ResumeRecord::Kind::win: {
            // The audit holds the win already; the balance gets it by the usual count-up.
            const std::int64_t start = state.credits;
            const std::int64_t end = saturating_add(state.credits, rec.amount);
            state.credits = end;
            m_.rollup.animate_countup(start, end, rollup_duration_ms(rec.amount, state.bet_amount), rec.amount,
                                      [this] { m_.spins.continue_game(); });
            break;
        }
        case ResumeRecord::Kind::trigger: {
            std::vector<Cell> scatters;
            if (rec.drawn) {
                m_.spins.draw_grid(rec.drawn->grid, rec.drawn->wild_mults, true);
                state.last_grid = rec.drawn->grid;
                state.last_wild_mults = rec.drawn->wild_mults;
                for (int r = 0; r < ROWS; ++r)
                    for (int c = 0; c < COLS; ++c)
                        if (rec.drawn->grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == Symbol::GOLD_BALL)
                            scatters.push_back({r, c});
            }
            m_.bonus.show_in_window_bonus_trigger(rec.free_games, scatters, rec.amount);
            break;
        }
        case ResumeRecord::Kind::free_games:
            state.free_spins_left = rec.free_games;
            m_.update_stats();
            if (rec.drawn) m_.spins.settle_resumed(*rec.drawn, true);
            else if (state.free_spins_left == 0) m_.bonus.show_in_window_bonus_summary();
            else m_.spins.schedule_automatic_start();
            break;
        case ResumeRecord::Kind::summary:
            // The audit holds the total already: show the panel as it stood.
            m_.bonus.show_summary_panel(rec.amount);
            m_.update_stats();
            break;
    }
}

// ---- The history --------------------------------------------------------------------------------------

void Machine::record_game(const GameRecord& game) {
    if (!seams.history) return;
    // A history that fails now is told right after the step that ended the game.
    if (!seams.history->record(game)) tell_history_notice(0);
    view.on_game_recorded(game);
}

void Machine::tell_history_notice(int delay_ms) {
    if (!seams.history) return;
    const std::string notice = seams.history->notice();
    if (notice.empty() || notice == told_history_notice) return;
    told_history_notice = notice;
    if (delay_ms < 0) say(msg::HistoryNotice{notice});
    else timers.schedule(delay_ms, [this, notice] { say(msg::HistoryNotice{notice}); });
}

// ---- Autoplay -----------------------------------------------------------------------------------------

void Machine::show_autoplay_stop(const std::optional<AutoplayStop>& stop) {
    if (!stop) return;
    update_stats();
    const Phase p = phase();
    if (p == Phase::spinning || p == Phase::rolling_up) {
        // The spin under way ends with texts of its own (its result, its win): the stop is said
        // now and again after them. A win still counting up is claimed by the next press.
        autoplay_note = msg::AutoplayStopped{*stop, false};
        say(msg::AutoplayStopped{*stop, p == Phase::rolling_up});
        return;
    }
    say(msg::AutoplayStopped{*stop, false});
    if (p == Phase::idle) spins.hold_win_highlights();
}

}  // namespace play_parts

void PlayController::start_autoplay(const AutoplaySettings& settings) {
    play_parts::Machine& m = *m_;
    if (m.phase() != Phase::idle || m.autoplay.running()) return;
    m.spins.stop_highlights();
    m.autoplay_note.reset();
    if (const auto stop = m.autoplay.start(settings, m.state.credits, m.state.bet_amount)) {
        m.show_autoplay_stop(stop);
        return;
    }
    m.update_stats();
    m.spins.start_spin();
}

bool PlayController::stop_autoplay_by_player() {
    play_parts::Machine& m = *m_;
    const auto stop = m.autoplay.stop_by_player();
    if (!stop) return false;
    // A next spin already waiting would press SPIN after the player stopped it.
    if (m.state.free_spins_left == 0) m.spins.stop_automatic_start();
    m.show_autoplay_stop(stop);
    return true;
}

}  // namespace slot
