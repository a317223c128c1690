// The parts a PlayController is made of, private to play/'s sources: the shared play (the state,
// the seams, what the view was told), its timers, and the four parts that run it: the saving of
// each step with the record of a game in progress (and its resuming), the win roll-up, the spin
// cycle and the bonus feature. Each part reaches the others through the Machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/reels.h"
#include "engine/types.h"
#include "engine/ways.h"
#include "play/autoplay.h"
#include "play/game_log.h"
#include "play/platform.h"
#include "play/play_state.h"
#include "play/play_view.h"
#include "play/resume_record.h"
#include "play/screen.h"
#include "store/stats_store.h"

namespace slot::play_parts {

class Machine;

// One spin, drawn and evaluated before any reel moves; the animation only reveals it.
struct SpinOutcome {
    Grid grid{};
    WildMults wild_mults{};
    std::int64_t win = 0;
    int bonus_spins = 0;
    int scatter_cnt = 0;
    std::vector<Cell> scatter_cells;
    std::int64_t scatter_pay = 0;
};
SpinOutcome outcome_of(const Outcome& drawn, const EvalResult& eval);

// The machine's one-shot timers: whatever is still pending when they go is cancelled, so no
// callback ever runs on a machine that is gone. Held timers keep the returned id.
class Timers {
public:
    explicit Timers(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~Timers() { cancel_all(); }
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    TimerId schedule(int delay_ms, std::function<void()> callback);
    // Cancels a held timer and forgets it; nothing when none is held.
    void cancel(std::optional<TimerId>& job);
    void cancel_all();

private:
    Scheduler& scheduler_;
    std::vector<TimerId> live_;
};

// The stats file's writes of the play: every step's writes reach the file in one save, together
// with the record of the game in progress as the step leaves it; and the start's resuming of a
// game that a close or a crash interrupted.
class Saving {
public:
    explicit Saving(Machine& m) : m_(m) {}

    // One play step: its writes are saved as one when the outermost step ends, with the record
    // of the game in progress, and the player is then told if that save failed.
    // Not copied: it holds the store's batch.
    class Step {
    public:
        explicit Step(Machine& m);
        ~Step();

    private:
        Saving& saving_;
        std::optional<StatsStore::Batch> batch_;
    };

    void write_lock_counter();
    void write_balance();
    void write_bonus_bank();
    void write_audit(std::int64_t delta_in, std::int64_t delta_out);
    void write_combo_reset(int mode, int rtp);
    void write_all_reset();
    // Tells the player, once per run and after the current step, when the stats file is not
    // being saved or held numbers too large to read.
    void tell_store_status();

    // Settles a spin or resumes a bonus that a close or a crash interrupted, from the record
    // saved with the money. A record that is damaged or does not match the money is not trusted:
    // what the audit already counts of it is settled, the file is kept as ".bak" and the player
    // told; the machine then starts idle. Returns whether a game was resumed.
    bool resume_interrupted_game();

private:
    // The record of the game in progress as the play state now stands; none when nothing is.
    std::optional<ResumeRecord> resume_record() const;
    void save_resume_record();
    // What the refused records still tell, settled into the store and the play state.
    Settled settle_refused(const std::vector<RecordKeys>& records);
    void resume(const ResumeRecord& record);

    Machine& m_;
    bool told_not_saving_ = false;
    bool told_capped_ = false;
    int open_steps_ = 0;
};

// The win roll-up: counts an amount up on the dashboard; a press or SPIN skips it.
class RollUp {
public:
    explicit RollUp(Machine& m) : m_(m) {}

    // The caller has already set credits to end_val; the balance is written when the roll-up
    // ends, by its last tick or by a skip.
    void animate_countup(std::int64_t start_val, std::int64_t end_val, int duration_ms, std::int64_t win_amount,
                         std::function<void()> on_complete);
    // Skips the running roll-up, if any.
    void interrupt_rollup();
    // Drops a running roll-up without ending it: its win is in the balance already (the close).
    void forget();
    // During a roll-up beyond 2^53 credits: the whole number the roll-up has reached.
    std::optional<std::int64_t> shown_credits() const { return shown_credits_; }
    // What the running roll-up adds to the balance that the stored balance does not hold yet.
    std::int64_t unsaved() const { return unsaved_; }

private:
    struct Run;
    void step_tick(const std::shared_ptr<Run>& r);
    void interrupt(const std::shared_ptr<Run>& r);
    void finalize_rollup(std::int64_t final_val, std::int64_t target_win, const std::function<void()>& on_complete);

    Machine& m_;
    std::optional<TimerId> countup_job_;
    std::function<void()> skip_rollup_callback_;  // empty: none
    std::optional<std::int64_t> shown_credits_;
    std::int64_t unsaved_ = 0;
};

// The spin cycle: the first grid, a spin from its start to its settlement, the highlight cycle
// and the automatic start of the next free game.
class SpinCycle {
public:
    explicit SpinCycle(Machine& m) : m_(m) {}

    // Every cell once, row by row, with a random regular symbol, multiplier 1, no highlight.
    void draw_first_grid();
    void start_spin();
    // Shared end of start_spin and the bought bonus: keeps the outcome, starts tune and reels.
    void begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus);
    // A spin a close or a crash interrupted: shown as drawn, then settled a moment later.
    void settle_resumed(const Outcome& drawn, bool is_bonus);
    void continue_game();
    // Keeps the status line a while before the win highlights take it.
    void hold_win_highlights();
    void stop_highlights();
    void stop_automatic_start();
    void schedule_automatic_start();
    void draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters);
    // The spin whose grid is last_grid, until its settlement is handed on.
    const std::optional<PlayInProgress::Spin>& in_play() const { return spin_in_play_; }
    void hand_on() { spin_in_play_.reset(); }
    void forget();

private:
    void run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters);
    void finish_spin(const SpinOutcome& outcome);
    void post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay);
    void cycle_win_highlights();
    // Timings of the current speed, doubled in free games, looked up afresh at every use.
    int frame_interval_ms() const;
    int highlight_step_ms() const;
    int auto_start_delay_ms() const;
    HistoryScreen screen_of_outcome(const SpinOutcome& o) const;

    Machine& m_;
    std::optional<TimerId> cycle_job_;
    std::optional<TimerId> auto_spin_job_;
    std::optional<PlayInProgress::Spin> spin_in_play_;
};

// The bonus feature: the lock, the bought bonus, the trigger and summary panels and their buttons.
class BonusFeature {
public:
    explicit BonusFeature(Machine& m) : m_(m) {}

    // The lock counter to 0 (written) and the dashboard refreshed, then the reason said, if any.
    void reset_buy_bonus_lock(const std::optional<StatusMessage>& reason = std::nullopt);
    void buy_bonus_feature();
    void show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells, std::int64_t scatter_pay);
    void on_press_start();
    void show_in_window_bonus_summary();
    // The summary panel for a bonus total already in the audit.
    void show_summary_panel(std::int64_t total_payout);
    void on_collect();

private:
    void place_panel(const BonusPanel& panel);
    Machine& m_;
};

class Machine {
public:
    Machine(PlayView& view, Platform platform);

    PlayView& view;
    const Platform seams;  // every seam the play needs is there (checked when made)
    PlayState state;
    ReelPools reel_pools{};  // of the current mode
    Timers timers;
    GameLog game_log;
    Autoplay autoplay;
    // An autoplay stop said during a spin, to be said again when the spin is done.
    std::optional<StatusMessage> autoplay_note;
    std::string told_history_notice;
    // What the view was last told.
    Dashboard shown_dashboard;
    std::optional<StatusMessage> shown_status;
    AuditLine shown_audit;

    Saving saving;
    RollUp rollup;
    SpinCycle spins;
    BonusFeature bonus;

    Phase phase() const { return phase_of(state); }
    GridSource& grids() const { return *seams.grids; }
    Dialogs& dialogs() const { return *seams.dialogs; }
    SoundCues& sounds() const { return *seams.sounds; }
    StatsStore& store() const { return *seams.store; }

    // Balance, bonus bank and lock counter from the stats store, every other field at its start
    // value, the reel pools of the current mode. Cancels whatever runs.
    void init_play_state();
    // Brings the stat boxes and the managed controls into line with the play state.
    void update_stats();
    // Writes the audit line of the current combo.
    void refresh_subtitle_line();
    // Shows the settings in the top row only: the dashboard is refreshed where the play changes
    // it, not by every setting (under the bonus summary it still shows the last free game).
    void refresh_top_row();
    void say(const StatusMessage& message);

    // Price of the bought bonus at the current bet, mode and target RTP.
    std::int64_t calculate_bonus_cost() const;
    // The buy-bonus offer of the state as it stands, and the same kept in the state as the play
    // leaves idle (see PlayState::offer_when_left_idle).
    BuyBonusOffer buy_bonus_offer() const;
    void hold_buy_bonus_offer();

    // The game history: a game handed to it, and its notice told once (after delay_ms, or at
    // once when negative).
    void record_game(const GameRecord& game);
    void tell_history_notice(int delay_ms);
    // Says why autoplay stopped; during a spin, again once the spin's own texts are shown.
    void show_autoplay_stop(const std::optional<AutoplayStop>& stop);

    // Cancels every timer and forgets all that ran: the roll-up, the spin in play.
    void forget_running();
};

}  // namespace slot::play_parts
