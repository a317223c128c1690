// slot_play: the operations of one player's play. PlayController owns the play state (a PlayState
// value) and the machinery that runs it (timers, the roll-up's skip action, the reel pools), and
// decides what is shown; it reaches the screen only through a PlayView.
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
#include "play/dashboard.h"
#include "play/game_log.h"
#include "play/machine_settings.h"
#include "play/platform.h"
#include "play/play_state.h"
#include "play/play_view.h"
#include "play/resume_record.h"

namespace slot {

// Roll-up duration rule for an amount at a bet, in milliseconds: 60000 from 25 bets on, else
// between 1200 and 4000 at 12 ms per credit.
int rollup_duration_ms(std::int64_t amount, int bet);
// Tally sound tier of a roll-up: 3 from 25 bets on, 2 from 5 bets on, else 1.
int tally_tier(std::int64_t amount, int bet);

// Frames of the reel animation; the settlement follows the last interval.
inline constexpr int REEL_FRAMES = 12;
inline constexpr int ROLLUP_TICK_MS = 35;
inline constexpr int BONUS_PANEL_WAIT_MS = 5000;  // from a trigger to its panel
inline constexpr int BIG_HIT_WAIT_MS = 5000;      // after a free game of 20 bets or more
inline constexpr int RETRIGGER_WAIT_MS = 3000;
inline constexpr int BIG_HIT_BETS = 20;
// A history notice at a start that resumes a game waits this long behind the resume's text.
inline constexpr int HISTORY_NOTICE_AFTER_RESUME_MS = 2500;
inline constexpr int MASSIVE_WIN_BETS = 25;
// How long an autoplay stop stays on the status line before the win highlights take it.
inline constexpr int AUTOPLAY_STOP_HOLD_MS = 3000;

// The status line of a base win of 25 bets or more. While autoplay runs, a press first stops
// autoplay (and does nothing else), so the text says that a second press claims the win.
std::string massive_win_text(std::int64_t win, bool autoplay_running);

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

// Message boxes about the stats file, each shown at most once per run.
inline constexpr const char* NOT_SAVED_TITLE = "Progress Not Saved";
inline constexpr const char* CAPPED_TITLE = "Stats File";
// "Your progress is not being saved." with the store's reason.
std::string not_saved_text(const std::string& reason);
std::string capped_numbers_text();

// Texts of the top row for a setting's value.
std::string sound_button_text(int sound_setting);       // "VOL: OFF", "VOL: 1" .. "VOL: 3"
std::string bright_button_text(int brightness_setting); // "BRIGHT: LOW" / "MED" / "HIGH"
std::string mode_button_text(int volatility_index);     // "MODE: CLASSIC"
std::string speed_button_text(int speed_index);         // "SPEED: 2x"
std::string rtp_display_text(int rtp_index);            // "RTP: 95%"

// Top-row texts of the settings.
TopRowTexts top_row_texts(const MachineSettings& settings);

class PlayController {
public:
    // Members of platform left empty get harmless stand-ins: the machine's own draw, timers that
    // never fire, dialogs that answer no, and a clipboard and browser that do nothing. The view
    // must outlive the controller.
    explicit PlayController(PlayView& view, Platform platform = {});
    ~PlayController();
    PlayController(const PlayController&) = delete;
    PlayController& operator=(const PlayController&) = delete;

    // ---- Play state ---------------------------------------------------------------------------
    const PlayState& state() const { return state_; }
    // Puts a play state in place (a test's starting point). The reel pools follow its mode and
    // the sound cues its level; nothing is shown (update_stats shows it). Whatever ran before
    // (timers, a roll-up, a spin's reels) is cancelled: it belonged to the state replaced.
    void restore(const PlayState& state);

    // The start of a play on its stats file, as the window and every test begin it: the play
    // state from the store, the dashboard and audit line, the first grid, then the game a close
    // or a crash interrupted, settled or resumed. A history that is off or was repaired is told
    // in the status line: at once, or after the resume's own text. Returns whether a game was
    // resumed.
    bool start();

    // Loads balance, bonus bank and lock counter from the stats store, puts every other field at
    // its start value and builds the reel pools of the current mode. Cancels whatever runs.
    void init_play_state();
    // Every cell once, row by row, with a random regular symbol, multiplier 1, no highlight.
    void draw_first_grid();

    // Where the play stands; every command's guard is written with it.
    Phase phase() const { return phase_of(state_); }

    // ---- Operations ---------------------------------------------------------------------------
    // Price of the bought bonus at the current bet, mode and target RTP.
    std::int64_t calculate_bonus_cost() const;
    // Brings the stat boxes and the managed controls into line with the play state.
    void update_stats();
    // Writes the audit line of the current combo.
    void refresh_subtitle_line();
    // What update_stats and refresh_subtitle_line show, without showing it.
    DashboardView dashboard_view() const;
    std::string subtitle_text() const;

    // ---- Win roll-up ---------------------------------------------------------------------------
    // Counts an amount up on the dashboard. The caller has already set credits to end_val; the
    // balance is written when the roll-up ends, by its last tick or by a skip.
    void animate_countup(std::int64_t start_val, std::int64_t end_val, int duration_ms, std::int64_t win_amount,
                         std::function<void()> on_complete);
    // The window-wide primary press: skips a running roll-up and arms the swallow of the next SPIN.
    void handle_background_click();
    void interrupt_rollup();

    // ---- Spin cycle ----------------------------------------------------------------------------
    void start_spin();
    void finish_spin(const SpinOutcome& outcome);
    void post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay);
    // Timings of the current speed, doubled in free games, looked up afresh at every use.
    int frame_interval_ms() const;
    int highlight_step_ms() const;
    int auto_start_delay_ms() const;

    // ---- Bonus feature -------------------------------------------------------------------------
    void on_press_start();
    void on_collect();

    // The main window closes: nothing of this machine runs any more, and the stats file is left
    // agreeing with the audit: the balance is written (a win being counted up is in it), and a
    // bonus whose summary is showing, already in the audit, is paid into it first. A spin's
    // reels, a trigger or free games keep their record and go on at the next start.
    void close_machine();

    // ---- Autoplay ------------------------------------------------------------------------------
    // Presses SPIN for the player under the normal rules, from idle only.
    void start_autoplay(const AutoplaySettings& settings);
    // Any click or key of the player while autoplay runs: stops it and says so. Returns whether
    // it was running (the press is then used up).
    bool stop_autoplay_by_player();
    const Autoplay& autoplay() const { return autoplay_; }

    void on_spin_button_clicked();
    void buy_bonus_feature();
    void increase_bet();
    void decrease_bet();
    void toggle_volatility();
    void toggle_speed();
    void toggle_sound();
    void toggle_brightness();
    void increase_rtp();
    void decrease_rtp();
    void top_up_credits();
    void reset_current_combo_stats();
    void reset_all_stats();

    // ---- Platform -----------------------------------------------------------------------------
    // A one-shot timer owned by this machine: whatever is still pending when the machine is
    // destroyed is cancelled, so no callback ever runs on a machine that is gone. Held timers
    // (the roll-up tick, the highlight step, the automatic start) keep the returned id.
    TimerId schedule_timer(int delay_ms, std::function<void()> callback);
    void cancel_timer(std::optional<TimerId>& job);

    Scheduler& scheduler() const { return *platform_.scheduler; }
    GridSource& grids() const { return *platform_.grids; }
    Dialogs& dialogs() const { return *platform_.dialogs; }
    Clipboard& clipboard() const { return *platform_.clipboard; }
    Browser& browser() const { return *platform_.browser; }
    SoundCues& sounds() const { return *platform_.sounds; }
    StatsStore& store() const { return *platform_.store; }
    const Platform& platform() const { return platform_; }

    // ---- Machinery (read only, for tests and diagnostics) --------------------------------------
    const ReelPools& reel_pools() const { return reel_pools_; }
    std::optional<TimerId> countup_job() const { return countup_job_; }
    std::optional<TimerId> cycle_job() const { return cycle_job_; }
    std::optional<TimerId> auto_spin_job() const { return auto_spin_job_; }
    // A roll-up's skip action is in place.
    bool can_skip_rollup() const { return static_cast<bool>(skip_rollup_callback_); }

private:
    // ---- Steps only the play itself takes --------------------------------------------------------
    void run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters);
    void continue_game();
    void cycle_win_highlights();
    void finalize_rollup(std::int64_t final_val, std::int64_t target_win, const std::function<void()>& on_complete);
    void reset_buy_bonus_lock(const std::string& reason_msg = {});
    void show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                      std::int64_t scatter_pay);
    void show_in_window_bonus_summary();
    // Cancels every timer of this machine and forgets the held ones.
    void cancel_all_timers();
    // Cancels every timer and forgets all that ran: the roll-up's skip action, the spin in play.
    void forget_running();

    // Settles a spin or resumes a bonus that a close or a crash interrupted, from the record
    // saved with the money. A record that is damaged or does not match the money is not trusted:
    // what the audit already counts of it is settled, the file is kept as ".bak" and the player
    // told; the machine then starts idle. Returns whether a game was resumed.
    bool resume_interrupted_game();
    // What the refused records still tell, settled into the store and the play state; returns
    // the sentence for the player.
    std::string settle_refused(const std::vector<RecordKeys>& records);

    struct RollUp;
    void step_tick(const std::shared_ptr<RollUp>& r);
    void interrupt(const std::shared_ptr<RollUp>& r);
    // Shared end of start_spin and buy_bonus_feature: keeps the outcome, starts tune and reels.
    void begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus);
    void draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters);

    void write_lock_counter();
    void write_balance();
    void write_bonus_bank();
    void write_audit(std::int64_t delta_in, std::int64_t delta_out);
    // Tells the player, once per run and after the current step, when the stats file is not
    // being saved or held numbers too large to read.
    void tell_store_status();
    // The CREDITS text: the rounded shown value, exact also beyond the reach of a double.
    std::string shown_credits_text() const;

    // Shows the settings' texts in the top row only: the dashboard is refreshed where the play
    // changes it, not by every setting (under the bonus summary it still shows the last free game).
    void refresh_top_row();
    // The buy-bonus offer of the state as it stands, and the same kept in the state as the play
    // leaves idle (see PlayState::offer_when_left_idle).
    BuyBonusOffer buy_bonus_offer() const;
    void hold_buy_bonus_offer();

    // One play step's writes: they reach the file in one save when the outermost step ends,
    // together with the record of the game in progress as the step leaves it, and the player is
    // then told if that save failed.
    class StepSave;
    // The record of the game in progress as the play state now stands; none when nothing is.
    std::optional<ResumeRecord> resume_record() const;
    // Writes that record, or removes it, in the step's batch.
    void save_resume_record();
    void resume(const ResumeRecord& record);
    // Tells the history's notice in the status line, once for each notice: after delay_ms, or
    // at once when negative.
    void tell_history_notice(int delay_ms);
    HistoryScreen screen_of_outcome(const SpinOutcome& o) const;
    void record_game(const GameRecord& game);
    // Says why autoplay stopped; during a spin, again once the spin's own texts are shown.
    void show_autoplay_stop(const std::optional<AutoplayStop>& stop);
    // Keeps the status line a while before the win highlights take it.
    void hold_win_highlights();
    // The summary panel for a bonus total already in the audit.
    void show_summary_panel(std::int64_t total_payout);

    PlayView& view_;
    Platform platform_;
    PlayState state_;
    std::optional<TimerId> countup_job_;
    std::function<void()> skip_rollup_callback_;  // empty: none
    std::optional<TimerId> cycle_job_;
    std::optional<TimerId> auto_spin_job_;
    ReelPools reel_pools_{};  // of the current mode
    // During a roll-up beyond 2^53 credits: the whole number the roll-up has reached.
    std::optional<std::int64_t> rollup_shown_credits_;
    bool told_not_saving_ = false;
    bool told_capped_ = false;
    std::vector<TimerId> live_timers_;
    // The spin in play (see PlayInProgress::Spin) and what a running roll-up still has to add to
    // the stored balance: with the play state, all that the record of a game in progress needs.
    std::optional<PlayInProgress::Spin> spin_in_play_;
    std::int64_t rollup_unsaved_ = 0;
    int open_steps_ = 0;
    std::string told_history_notice_;
    GameLog game_log_;
    Autoplay autoplay_;
    // An autoplay stop said during a spin, to be said again when the spin is done.
    std::optional<std::string> autoplay_note_;
};

}  // namespace slot
