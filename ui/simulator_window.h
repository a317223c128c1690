// The Monte Carlo RTP simulator window: runs the simulation of all 36 combos on a worker thread,
// shows its progress and one table row per combo, and copies the table as fixed-width text.
// Every opening is an independent window with its own run and worker; it lives until the user
// closes it.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/sim_report.h"
#include "play/platform.h"
#include "ui/widget_kit.h"

namespace slot {

inline constexpr const char* SIM_WINDOW_TITLE = "Monte Carlo RTP Simulator - Quorvin's Slot";
inline constexpr int SIM_WINDOW_WIDTH = 760;
inline constexpr int SIM_WINDOW_HEIGHT = 580;
inline constexpr const char* SIM_READY_TEXT = "Ready to simulate.";
// Shown instead of the completion text when a run could not be carried out (no thread to be had).
inline constexpr const char* SIM_FAILED_TEXT = "Simulation failed.";

struct SpinChoice {
    std::string_view label;
    std::int64_t spins;
};
// The drop-down list's entries, in order; the first is chosen when the window opens.
inline constexpr std::array<SpinChoice, 5> SIM_SPIN_CHOICES{{
    {"50,000 (Fast)", 50000},
    {"100,000", 100000},
    {"250,000", 250000},
    {"500,000", 500000},
    {"1,000,000 (High Precision)", 1000000},
}};

struct SimColumn {
    std::string_view id;
    Qt::Alignment align;
    int width;
};
// Table columns, left to right (headings in SIM_HEADINGS); headings align like their cells.
inline constexpr std::array<SimColumn, 5> SIM_COLUMNS{{
    {"mode", Qt::AlignHCenter, 110},
    {"target_rtp", Qt::AlignHCenter, 90},
    {"coin_in", Qt::AlignRight, 150},
    {"coin_out", Qt::AlignRight, 150},
    {"act_rtp", Qt::AlignRight, 120},
}};

// Top-left corner of a simulator window centred over a main window at (main_x, main_y) of the
// given size: floor division, each edge kept at 0 or more.
QPoint sim_window_position(int main_x, int main_y, int main_w, int main_h);

// Worker threads of one run. They run at a lowered priority; where the system lowers it per
// thread (Linux) every core plays, elsewhere one core is left to the user-interface thread.
int sim_window_threads();

// Simulation workers (of any window) that have not yet ended; for tests and diagnostics.
int simulator_workers_running();

struct SimulatorServices {
    std::shared_ptr<Clipboard> clipboard;
    // Message boxes; when empty, the toolkit's, owned by the simulator window.
    std::shared_ptr<Dialogs> dialogs;
    // Worker threads per run; 0 means sim_window_threads().
    int threads = 0;
};

class SimulatorWindow : public QWidget {
public:
    // A transient, non-modal child window of main_window; deletes itself when closed.
    SimulatorWindow(QWidget* main_window, SimulatorServices services);
    ~SimulatorWindow() override;

    // Handler of the drop-down list's selection: the spins per combo of the chosen place.
    void on_spin_select(int index);
    // The Run button's command: clears the table and starts a run of selected_spins per combo.
    // Does nothing while a run of this window is going.
    void run_simulation();
    // The Copy button's command.
    void copy_results();

    bool is_running() const { return running_; }
    // The table's rows as shown, in order.
    std::vector<SimRowTexts> table_rows() const;

    // The spins per combo of the next run (the drop-down list's choice until set otherwise).
    std::int64_t selected_spins() const { return selected_spins_; }
    void set_selected_spins(std::int64_t spins) { selected_spins_ = spins; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::int64_t selected_spins_ = SIM_SPIN_CHOICES[0].spins;

    // Widgets, top to bottom; each widget's objectName is its field's name.
    QFrame* control_strip = nullptr;
    QLabel* lbl_spins = nullptr;
    QComboBox* combo_spins = nullptr;
    GameButton* btn_run = nullptr;
    FitLabel* lbl_sim_status = nullptr;
    QFrame* table_area = nullptr;
    QTreeWidget* tree = nullptr;
    QScrollBar* scrollbar = nullptr;
    QFrame* bottom_strip = nullptr;
    GameButton* btn_copy = nullptr;
    GameButton* btn_close = nullptr;

    struct Run;  // what the worker shares with the window: the stop signal and the hand-over gate

    // The window's three parts, top to bottom.
    QFrame* build_control_strip();
    QFrame* build_table_area();
    QFrame* build_bottom_strip();

    void show_progress(const QString& text);
    void add_row(const SimRowTexts& row);
    void finish_run(bool completed);
    void end_current_run();
    void name_widgets();

    SimulatorServices services_;
    std::shared_ptr<Run> run_;
    bool running_ = false;
    // The worker of the last run: the window's own, joined when the next run starts or when the
    // window goes (after its run is told to stop, which it sees within a chunk of spins).
    std::jthread worker_;
};

// Builds a simulator window over main_window with the platform's clipboard (and its message boxes
// when they are not the toolkit's), places it centred over the main window and shows it; returns
// at once.
SimulatorWindow* open_simulator_window(QWidget* main_window, const Platform& platform);

}  // namespace slot
