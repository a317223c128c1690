// slot_ui: the main window of the game. It owns the play state (through PlayController), the
// reel cells and every control; the play decides, this class only shows.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QWindow>
#include <array>
#include <vector>

#include "engine/types.h"
#include "play/play_controller.h"
#include "ui/bonus_panel.h"
#include "ui/image_loader.h"
#include "ui/slot_cell_widget.h"
#include "ui/widget_kit.h"

namespace slot {

// The background the toolkit gives a frame that sets none (the top row keeps it in every theme).
inline constexpr const char* TOOLKIT_DEFAULT_BG = "#1F2622";
inline constexpr const char* WINDOW_TITLE = "Quorvin's Marlstone Table Tennis Slot";
inline constexpr const char* WELCOME_TEXT = "WELCOME TO QUORVIN'S MARLSTONE TABLE TENNIS SLOT! 1024 WAYS TO WIN.";

class PingPongSlotMachine : public QMainWindow, public PlayController {
public:
    // Platform members left empty are bound to the toolkit: its timers, message boxes over this
    // window, the system clipboard and the desktop's browser.
    explicit PingPongSlotMachine(Platform platform = {});
    ~PingPongSlotMachine() override;

    // ---- Operations of the window -------------------------------------------------------------
    void load_images();
    void setup_ui();
    void open_simulation_dialog();
    void open_paytable();

    // ---- View hooks of the play ---------------------------------------------------------------
    void show_dashboard(const DashboardView& view) override;
    void show_subtitle(const std::string& text) override;
    void set_status(const std::string& text) override;
    void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) override;
    void set_control_text(Control control, const std::string& text) override;
    void set_control_enabled(Control control, bool enabled) override;
    void apply_theme() override;
    void show_bonus_panel(const BonusPanel& panel) override;
    void destroy_bonus_panel() override;

    const QPixmap& image_for(Symbol sym) const { return loaded_images[static_cast<std::size_t>(sym)]; }
    // True from the window's construction until the symbol images begun by main have arrived
    // (meanwhile every image is null and the cells show their bare tiles).
    bool symbol_images_pending() const { return symbol_images_pending_; }

    // ---- Images and widgets -------------------------------------------------------------------
    std::array<QPixmap, SYMBOL_COUNT> loaded_images;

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
    std::array<std::array<SlotCellWidget*, COLS>, ROWS> reel_grid{};
    QFrame* dash_frame = nullptr;
    std::vector<StatBox> stat_boxes;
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
    // The panel widget of bonus_overlay while one is shown.
    QPointer<BonusPanelWidget> bonus_panel;

    // How many presses the window-wide press hook has seen (for tests and diagnostics).
    int presses_seen() const { return presses_seen_; }

    // The space bar: a click on SPIN (the press reaches the press hook, the command runs only
    // while the button is enabled).
    void press_spin_key();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Writes the balance (and pays a shown bonus summary) so the stats file agrees with the audit.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* widget_of(Control control) const;
    void install_press_hook();
    void set_symbol_images(const SymbolImages& images, int pixel_size);

    QPointer<QWindow> hooked_window_;
    int presses_seen_ = 0;
    bool symbol_images_pending_ = false;
};

}  // namespace slot
