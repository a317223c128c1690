// slot_play: the operations of one player's play. PlayController takes the player's commands and
// says what is to be shown, as meanings, through a PlayView; the spin cycle, the roll-up, the
// bonus and the saving and resuming of games are private parts of it.
#pragma once

#include <memory>

#include "play/autoplay.h"
#include "play/platform.h"
#include "play/play_state.h"
#include "play/play_view.h"
#include "play/screen.h"

namespace slot {

namespace play_parts {
class Machine;
}

// What the window reads to show the play: the last refresh, the status line, the audit line and
// the panel as they were told, and what the menu and the keys may run now.
struct Screen {
    Dashboard dashboard;                  // the last refresh, with the top row as it now stands
    std::optional<StatusMessage> status;  // none: nothing said yet (the window's welcome stands)
    AuditLine audit;
    std::optional<BonusPanel> panel;
    // Commands open now: autoplay from idle only; SPIN (or the shown panel's button) and the bet
    // buttons as the last refresh left them.
    bool autoplay_open = false;
    bool spin_open = false;
    bool bet_up_open = false;
    bool bet_down_open = false;
    bool autoplay_running = false;
    // Nothing runs, no panel waits, no win is highlighted and autoplay is off: a hint may be said.
    bool quiet = false;
};

class PlayController {
public:
    // Every seam but the history is needed (none is made up here): a missing one throws
    // std::invalid_argument. The view must outlive the controller.
    PlayController(PlayView& view, Platform platform);
    ~PlayController();

    // The start of a play on its stats file, as the window and every test begin it: the play
    // state from the store, the dashboard and audit line, the first grid, then the game a close
    // or a crash interrupted, settled or resumed. A history that is off or was repaired is told
    // in the status line: at once, or after the resume's own text. Returns whether a game was
    // resumed.
    bool start();

    // ---- What a view reads -------------------------------------------------------------------
    const PlayState& state() const;
    Phase phase() const;
    Screen screen() const;

    // ---- The player's commands (one per control and key) --------------------------------------
    void on_spin_button_clicked();  // SPIN: a spin, the next free game, or the skip of a roll-up
    void buy_bonus_feature();
    void on_press_start();  // the trigger panel's button
    void on_collect();      // the summary panel's button
    // The window-wide primary press: skips a running roll-up and arms the swallow of the next SPIN.
    void handle_background_click();
    void increase_bet();
    void decrease_bet();
    void toggle_volatility();
    void increase_rtp();
    void decrease_rtp();
    void toggle_sound();
    void toggle_speed();
    void toggle_brightness();
    void top_up_credits();
    void reset_current_combo_stats();
    void reset_all_stats();
    // Presses SPIN for the player under the normal rules, from idle only.
    void start_autoplay(const AutoplaySettings& settings);
    // Any click or key of the player while autoplay runs: stops it and says so. Returns whether
    // it was running (the press is then used up).
    bool stop_autoplay_by_player();
    // The main window closes: nothing of this machine runs any more, and the stats file is left
    // agreeing with the audit: the balance is written (a win being counted up is in it), and a
    // bonus whose summary is showing, already in the audit, is paid into it first. A spin's
    // reels, a trigger or free games keep their record and go on at the next start.
    void close_machine();

private:
    std::unique_ptr<play_parts::Machine> m_;
};

}  // namespace slot
