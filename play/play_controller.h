// slot_play: the play state of one player and the operations that read and change it.
// PlayController holds every play-state field under its own name and decides what the window
// shows; it reaches the screen only through the view hooks below, which the main window
// implements with its widgets and tests implement with a recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/reels.h"
#include "engine/types.h"
#include "play/dashboard.h"
#include "play/platform.h"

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

    // The window-wide primary press: skips a running roll-up and arms the swallow of the next SPIN.
    void handle_background_click();
    void interrupt_rollup();

    // Commands of the controls. Those without a body yet do nothing.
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

    // ---- Platform -----------------------------------------------------------------------------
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
    const Platform& platform() const { return platform_; }

    static WildMults all_ones();

private:
    Platform platform_;
    std::vector<TimerId> live_timers_;
};

}  // namespace slot
