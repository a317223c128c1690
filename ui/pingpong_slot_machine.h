// slot_ui: the main window of the game. It owns the play (a PlayController), the reel cells and
// every control, and is the play's view: the play decides and says what it means, this class puts
// it in words (ui/texts) and colours (ui/style) and sends the player's commands. Its widgets are
// its own; each has an objectName (its field name), by which tests find it.
#pragma once

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/types.h"
#include "play/play_controller.h"
#include "play/autoplay.h"
#include "ui/bonus_panel.h"
#include "ui/game_actions.h"
#include "ui/image_loader.h"
#include "ui/slot_cell_widget.h"
#include "ui/texts.h"
#include "ui/themes.h"
#include "ui/widget_kit.h"

namespace slot {

class PingPongSlotMachine : public QMainWindow, private PlayView {
public:
    // The platform's stats store is needed (whoever starts the game names its file). Members left
    // empty otherwise are bound to the toolkit and the machine: its timers, message boxes over this
    // window, the system clipboard, the desktop's browser, the machine's own draw and sound cues.
    // A tap, when given, is told of every view hook after the window has shown it (benchmarks and
    // probes watch the play through it).
    explicit PingPongSlotMachine(Platform platform, PlayView* tap = nullptr);
    ~PingPongSlotMachine() override;

    PlayController& play() { return play_; }
    const PlayController& play() const { return play_; }
    // The window as the play's view (tests show things on it directly).
    PlayView& view() { return *this; }
    // A text of the window's own on the status line (the welcome, the mention of the extras).
    void show_status_text(const QString& text);

    // ---- Operations of the window -------------------------------------------------------------
    void load_images();
    void setup_ui();
    void open_simulation_dialog();
    void open_paytable();

    const QPixmap& image_for(Symbol sym) const { return loaded_images_[static_cast<std::size_t>(sym)]; }
    // True from the window's construction until the symbol images begun by main have arrived
    // (meanwhile every image is null and the cells show their bare tiles).
    bool symbol_images_pending() const { return symbol_images_pending_; }

    // How many presses the window-wide press hook has seen (for tests and diagnostics).
    int presses_seen() const { return presses_seen_; }

    // The space bar: a click on SPIN (the press reaches the press hook, the command runs only
    // while the button is enabled).
    void press_spin_key();
    // Space and Return: a click on the control the keyboard has marked; without one, on the
    // button of a bonus panel that is shown, else on SPIN.
    void press_main_key();

    // ---- Extras: the right-click menu and its keys --------------------------------------------
    // The game history window (key H); one at a time, raised when already open.
    void open_history();
    // Asks for autoplay settings (key A) and starts it, from idle only.
    void open_autoplay();
    // What the autoplay dialog answers; tests script it instead of the modal dialog.
    using AutoplayAsker = std::function<std::optional<AutoplaySettings>(QWidget*, const AutoplaySettings&)>;
    void set_autoplay_asker(AutoplayAsker asker) { ask_autoplay_ = std::move(asker); }
    // The right-click menu as it pops up (for tests: the menu of the last right-click).
    QMenu* game_menu() const { return game_menu_; }
    // A new right-click menu offering what can be done now (not shown).
    QMenu* make_game_menu();
    // The keys window (F1); one at a time, raised when already open.
    void open_keys();
    // The window's commands with their keys, shared by the key handling, the menu and the keys window.
    const GameActions& actions() const { return *actions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Writes the balance (and pays a shown bonus summary) so the stats file agrees with the audit.
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- The play's view ----------------------------------------------------------------------
    void show_dashboard(const Dashboard& dashboard) override;
    void show_top_row(const MachineSettings& settings) override;
    void show_subtitle(const AuditLine& audit) override;
    void set_status(const StatusMessage& message) override;
    void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) override;
    void apply_theme(int theme) override;
    void show_bonus_panel(const BonusPanel& panel) override;
    void destroy_bonus_panel() override;
    void on_stats_written(const StatsWrite& write) override;
    void on_game_recorded(const GameRecord& game) override;

    void install_press_hook();
    // A key of the main window (press or release); true when it was the game's.
    bool handle_key(const QKeyEvent& key);
    // A click on a control as the mouse makes it: the press hook first, then its command (which a
    // disabled control never runs).
    void press_control(GameButton* button);
    // Names and descriptions in words for screen readers, from what a refresh shows.
    void name_controls();
    void speak_dashboard(const Dashboard& dashboard);
    void set_top_row(const MachineSettings& settings);
    void speak_top_row(const texts::SpokenDashboard& spoken);
    // The extras are mentioned once: at the first moment the machine is idle and the status line
    // has stood for a while (from the welcome, or after the player's first spins).
    void arm_extras_hint();
    void set_symbol_images(const SymbolImages& images, int pixel_size);

    // ---- Builders of setup_ui, in the order of the window from top to bottom ------------------
    // The window's fonts by what they are for.
    struct Fonts {
        QFont top_row;     // the top row's buttons and RTP, and the subtitle
        QFont box_title;   // the stat boxes' titles
        QFont controls;    // the four large buttons and the status line
        QFont rtp_arrows;  // the RTP group's two arrow buttons
    };
    // The top row's RTP frame sits between its two parts of buttons.
    enum class ButtonRow { top_left, top_right, controls };
    struct ButtonSpec;
    // The eleven buttons of the top row and the control row, in their order on the screen.
    std::vector<ButtonSpec> button_table(const Fonts& fonts);
    void add_buttons(const std::vector<ButtonSpec>& table, ButtonRow row, QWidget* parent, QHBoxLayout* layout);
    void build_top_row(QVBoxLayout* main_col, const Fonts& fonts, const Theme& theme,
                       const std::vector<ButtonSpec>& buttons);
    void build_text_lines(QVBoxLayout* main_col, const Fonts& fonts, const Theme& theme);
    void build_reels(QVBoxLayout* main_col, const Theme& theme);
    void build_dashboard(QVBoxLayout* main_col, const Fonts& fonts, const Theme& theme);
    void build_controls(QVBoxLayout* main_col, const Theme& theme, const std::vector<ButtonSpec>& buttons);
    // Each widget's objectName is its field's name.
    void name_widgets();

    // ---- Images and widgets -------------------------------------------------------------------
    std::array<QPixmap, SYMBOL_COUNT> loaded_images_;

    struct StatBox {
        QFrame* box = nullptr;
        QLabel* title = nullptr;
        FitLabel* value = nullptr;
    };

    QFrame* main_container = nullptr;
    QFrame* top_bar = nullptr;
    GameButton* btn_sound = nullptr;
    GameButton* btn_bright = nullptr;
    GameButton* btn_volatility = nullptr;
    GameButton* btn_speed = nullptr;
    QFrame* rtp_frame = nullptr;
    GameButton* btn_rtp_dec = nullptr;
    QLabel* lbl_rtp_display = nullptr;
    GameButton* btn_rtp_inc = nullptr;
    GameButton* btn_simulate = nullptr;
    GameButton* btn_reset_current = nullptr;
    GameButton* btn_reset_all = nullptr;
    QLabel* lbl_header = nullptr;
    FitLabel* lbl_sub = nullptr;
    FitLabel* lbl_status = nullptr;
    QFrame* grid_frame = nullptr;
    std::array<std::array<SlotCellWidget*, COLS>, ROWS> reel_grid{};  // "cell_<row>_<col>"
    QFrame* dash_frame = nullptr;
    std::vector<StatBox> stat_boxes;  // "stat_box_<i>" with "stat_title_<i>"
    FitLabel* lbl_credits_val = nullptr;
    GameButton* btn_bet_dec = nullptr;
    FitLabel* lbl_bet_val = nullptr;
    GameButton* btn_bet_inc = nullptr;
    QFrame* b_inner_frame = nullptr;
    FitLabel* lbl_win_val = nullptr;
    FitLabel* lbl_bonus_val = nullptr;
    FitLabel* lbl_mode_val = nullptr;
    QFrame* ctrls = nullptr;
    GameButton* btn_paytable = nullptr;
    GameButton* btn_topup = nullptr;
    GameButton* btn_buy_bonus = nullptr;
    GameButton* btn_spin = nullptr;
    // The panel widget of the bonus panel while one is shown ("bonus_panel").
    QPointer<BonusPanelWidget> bonus_panel;

    Platform platform_;  // every seam bound: the play's and the tool windows'
    PlayView* tap_ = nullptr;
    GameActions* actions_ = nullptr;
    // The controls' names and descriptions that never change, worded once.
    const texts::SpokenControls spoken_controls_ = texts::spoken_controls();
    QPointer<QWindow> hooked_window_;
    // Any click or key in any window of the game stops autoplay, and does nothing else.
    class AutoplayStopper;
    std::unique_ptr<AutoplayStopper> autoplay_stopper_;
    bool autoplay_running_ = false;  // as the last refresh showed it (SPIN reads "STOP (n)")
    QPointer<QWidget> keys_window_;
    bool extras_hint_shown_ = false;
    std::optional<TimerId> extras_hint_job_;
    // The extras.
    AutoplayAsker ask_autoplay_;
    AutoplaySettings last_autoplay_;
    QPointer<QMenu> game_menu_;
    QPointer<QWidget> history_window_;
    int presses_seen_ = 0;
    bool symbol_images_pending_ = false;
    // Last: built once the window can be its view, gone before any widget.
    PlayController play_;
};

}  // namespace slot
