// slot_play: the play state of one player and the operations that read and change it.
// PlayController holds every play-state field under its own name and decides what the window
// shows; it reaches the screen only through the view hooks below, which the main window
// implements with its widgets and tests implement with a recorder.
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
#include "play/resume_record.h"

namespace slot {

inline constexpr int START_BET = 50;
inline constexpr int MIN_BET = 25;
inline constexpr int MAX_BET = 500;
inline constexpr int BET_STEP = 25;
// Paid spins since the last lock restart after which the bonus can be bought.
inline constexpr int BUY_BONUS_LOCK_SPINS = 80;
inline constexpr std::int64_t TOP_UP_BALANCE = 5000;

// The controls whose text or enabled state the commands set, named like the window's fields.
enum class Control {
    btn_sound,
    btn_bright,
    btn_volatility,
    btn_speed,
    btn_rtp_dec,
    lbl_rtp_display,
    btn_rtp_inc,
    btn_simulate,
    btn_reset_current,
    btn_reset_all,
    btn_bet_dec,
    btn_bet_inc,
    btn_paytable,
    btn_topup,
    btn_buy_bonus,
    btn_spin,
};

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
inline constexpr int MASSIVE_WIN_BETS = 25;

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

// A bonus panel over the main container: what it shows and what its button is bound to.
struct BonusPanel {
    enum class Kind { trigger, summary };
    Kind kind = Kind::trigger;
    std::string title;
    std::vector<std::string> lines;  // centred; "" is an empty line
    std::string button_text;
    int bonus_spins = 0;             // trigger: the award
    std::int64_t scatter_pay = 0;    // trigger: becomes the bonus bank at the start action
    std::int64_t total_payout = 0;   // summary: what the collect action pays
};

// One write of the play to the stats store, reported after the store has saved it.
struct StatsWrite {
    enum class Kind { lock_counter, balance, bonus_bank, audit, reset_combo, reset_all };
    Kind kind = Kind::balance;
    std::int64_t value = 0;  // lock counter, balance or bank as written
    std::string combo;       // audit and reset_combo: the combo's section name
    std::int64_t delta_in = 0;
    std::int64_t delta_out = 0;
    friend bool operator==(const StatsWrite&, const StatsWrite&) = default;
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

class PlayController {
public:
    // Members of platform left empty get harmless stand-ins: the machine's own draw, timers that
    // never fire, dialogs that answer no, and a clipboard and browser that do nothing.
    explicit PlayController(Platform platform = {});
    virtual ~PlayController();
    PlayController(const PlayController&) = delete;
    PlayController& operator=(const PlayController&) = delete;

    // ---- Play state, in the order in which it is set up -------------------------------------
    std::int64_t credits = 0;
    std::int64_t accumulated_bonus_bank = 0;
    std::int64_t spins_without_bonus = 0;
    int bet_amount = START_BET;
    bool is_spinning = false;
    double display_credits = 0.0;
    double display_win = 0.0;
    std::optional<TimerId> countup_job;
    bool is_rolling_up = false;
    std::function<void()> skip_rollup_callback;  // empty: none
    bool _just_interrupted = false;
    int free_spins_left = 0;
    std::vector<WinGroup> win_details;
    int win_cycle_idx = 0;
    std::optional<TimerId> cycle_job;
    std::optional<TimerId> auto_spin_job;
    std::optional<Grid> last_grid;
    WildMults last_wild_mults = all_ones();
    ReelPools reel_pools{};
    // Mode, target RTP, speed, theme and sound level; the reel pools follow the mode.
    MachineSettings settings;
    // The bonus panel being shown. While one is shown the machine counts as busy: no spin starts,
    // the bonus cannot be bought and the balance cannot be topped up, so a second panel can never
    // come up over it and no free game can start while another spin runs.
    std::optional<BonusPanel> bonus_overlay;

    // Loads balance, bonus bank and lock counter from the stats store, puts every other field at
    // its start value and builds the reel pools of the current mode.
    void init_play_state();
    // Every cell once, row by row, with a random regular symbol, multiplier 1, no highlight.
    void draw_first_grid();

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
    void finalize_rollup(std::int64_t final_val, std::int64_t target_win, const std::function<void()>& on_complete);
    // The window-wide primary press: skips a running roll-up and arms the swallow of the next SPIN.
    void handle_background_click();
    void interrupt_rollup();

    // ---- Spin cycle ----------------------------------------------------------------------------
    void start_spin();
    void run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters);
    void finish_spin(const SpinOutcome& outcome);
    void post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay);
    void continue_game();
    void cycle_win_highlights();
    // Timings of the current speed, doubled in free games, looked up afresh at every use.
    int frame_interval_ms() const;
    int highlight_step_ms() const;
    int auto_start_delay_ms() const;

    // ---- Bonus feature -------------------------------------------------------------------------
    void reset_buy_bonus_lock(const std::string& reason_msg = {});
    void show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                      std::int64_t scatter_pay);
    void on_press_start();
    void show_in_window_bonus_summary();
    void on_collect();

    // The main window closes: nothing of this machine runs any more, and the stats file is left
    // agreeing with the audit: the balance is written (a win being counted up is in it), and a
    // bonus whose summary is showing, already in the audit, is paid into it first.
    void close_machine();

    // ---- Interrupted games ---------------------------------------------------------------------
    // At start-up, after the first grid: settles a spin or resumes a bonus that a close or a crash
    // interrupted, from the record saved with the money. A record that is damaged or does not
    // match the money is dropped (the file is kept as ".bak" and the player told); the machine
    // then starts idle. Returns whether a game was resumed.
    bool resume_interrupted_game();

    // ---- Autoplay ------------------------------------------------------------------------------
    // Presses SPIN for the player under the normal rules, from idle only.
    void start_autoplay(const AutoplaySettings& settings);
    // Any click or key of the player while autoplay runs: stops it and says so. Returns whether
    // it was running (the press is then used up).
    bool stop_autoplay_by_player();
    const Autoplay& autoplay() const { return autoplay_; }
    // Idle: nothing spinning, counting up, shown on a panel or left of a bonus.
    bool is_idle() const { return free_spins_left == 0 && !is_spinning && !is_rolling_up && !bonus_overlay; }

    // Commands of the controls.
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

    // ---- View hooks ---------------------------------------------------------------------------
    virtual void show_dashboard(const DashboardView& view) = 0;
    virtual void show_subtitle(const std::string& text) = 0;
    virtual void set_status(const std::string& text) = 0;
    virtual void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) = 0;
    virtual void set_control_text(Control control, const std::string& text) = 0;
    virtual void set_control_enabled(Control control, bool enabled) = 0;
    // Colours the window from the current brightness theme and re-draws the cells.
    virtual void apply_theme() = 0;
    // Places the panel over the main container / destroys the one shown.
    virtual void show_bonus_panel(const BonusPanel& panel) = 0;
    virtual void destroy_bonus_panel() = 0;
    // Called after each write to the stats store, in the order of the writes.
    virtual void on_stats_written(const StatsWrite&) {}

    // ---- Platform -----------------------------------------------------------------------------
    // Cancels every timer of this machine; held fields keep their (now dead) handles.
    void cancel_all_timers();
    // A one-shot timer owned by this machine: whatever is still pending when the machine is
    // destroyed is cancelled, so no callback ever runs on a machine that is gone. Held timers
    // (countup_job, cycle_job, auto_spin_job) keep the returned id.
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

    static WildMults all_ones();

private:
    struct RollUp;
    void step_tick(const std::shared_ptr<RollUp>& r);
    void interrupt(const std::shared_ptr<RollUp>& r);
    // Shared end of start_spin and buy_bonus_feature: keeps the outcome, starts tune and reels.
    void begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus);
    void draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters);
    bool panel_shown(BonusPanel::Kind kind) const { return bonus_overlay && bonus_overlay->kind == kind; }

    void write_lock_counter();
    void write_balance();
    void write_bonus_bank();
    void write_audit(std::int64_t delta_in, std::int64_t delta_out);
    // Tells the player, once per run and after the current step, when the stats file is not
    // being saved or held numbers too large to read.
    void tell_store_status();
    // The CREDITS text: the rounded shown value, exact also beyond the reach of a double.
    std::string shown_credits_text() const;

    // One play step's writes: they reach the file in one save when the outermost step ends, and
    // the player is then told if that save failed.
    class StepSave;
    // Saves the record of the step in progress with the money (inside the step's batch).
    void keep_resume(ResumeRecord record);
    void drop_resume();
    void resume(const ResumeRecord& record);
    HistoryScreen screen_of_outcome(const SpinOutcome& o) const;
    void record_game(const GameRecord& game);
    void show_autoplay_stop(const std::optional<AutoplayStop>& stop);

    Platform platform_;
    GameLog game_log_;
    Autoplay autoplay_;
    // During a roll-up beyond 2^53 credits: the whole number the roll-up has reached.
    std::optional<std::int64_t> rollup_shown_credits_;
    bool told_not_saving_ = false;
    bool told_capped_ = false;
    std::vector<TimerId> live_timers_;
};

}  // namespace slot
