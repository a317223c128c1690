// The windows' widgets, found by their objectName (the windows keep their fields private).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <array>

#include "ui/bonus_panel.h"
#include "ui/paytable_window.h"
#include "ui/simulator_window.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/slot_cell_widget.h"
#include "ui/widget_kit.h"

namespace slot::testing {

// The widget of that name and type; a missing one ends the test program with its name. (Found as
// a QWidget and then cast: the game's own widget classes carry no meta-object of their own.)
template <class T = QWidget>
T* child(const QWidget& root, const char* name) {
    T* w = dynamic_cast<T*>(root.findChild<QWidget*>(QString::fromLatin1(name)));
    if (w == nullptr) {
        std::fprintf(stderr, "no widget of the expected type named %s\n", name);
        std::abort();
    }
    return w;
}

inline SlotCellWidget* cell_at(const QWidget& root, std::size_t row, std::size_t col) {
    const QString name = QStringLiteral("cell_%1_%2").arg(row).arg(col);
    return child<SlotCellWidget>(root, name.toLatin1().constData());
}

// The simulator window's widgets, each found by its name.
struct SimulatorWidgets {
    QFrame* control_strip;
    QLabel* lbl_spins;
    QComboBox* combo_spins;
    GameButton* btn_run;
    FitLabel* lbl_sim_status;
    QFrame* table_area;
    QTreeWidget* tree;
    QScrollBar* scrollbar;
    QFrame* bottom_strip;
    GameButton* btn_copy;
    GameButton* btn_close;
};
inline SimulatorWidgets widgets(const SimulatorWindow& w) {
    return {child<QFrame>(w, "control_strip"), child<QLabel>(w, "lbl_spins"),
            child<QComboBox>(w, "combo_spins"), child<GameButton>(w, "btn_run"),
            child<FitLabel>(w, "lbl_sim_status"), child<QFrame>(w, "table_area"),
            child<QTreeWidget>(w, "tree"), child<QScrollBar>(w, "scrollbar"),
            child<QFrame>(w, "bottom_strip"), child<GameButton>(w, "btn_copy"),
            child<GameButton>(w, "btn_close")};
}

// The pay table window's widgets, each found by its name.
struct PaytableWidgets {
    QLabel* lbl_header;
    QScrollArea* canvas;
    QWidget* inner_frame;
    QLabel* lbl_matrix_title;
    QFrame* matrix_frame;
    std::array<QLabel*, 5> heading_labels;
    // [symbol row][column]: the title, then the pays for 2, 3, 4 and 5 reels.
    std::array<std::array<QLabel*, 5>, REGULAR_COUNT> cell_labels;
    QLabel* lbl_rules_title;
    QFrame* rules_frame;
    FitLabel* lbl_rules;
    QScrollBar* scrollbar;
    QFrame* donate_row;
    GameButton* btn_donate;
};
inline PaytableWidgets widgets(const PaytableWindow& w) {
    PaytableWidgets p{};
    p.lbl_header = child<QLabel>(w, "lbl_header");
    p.canvas = child<QScrollArea>(w, "canvas");
    p.inner_frame = child<QWidget>(w, "inner_frame");
    p.lbl_matrix_title = child<QLabel>(w, "lbl_matrix_title");
    p.matrix_frame = child<QFrame>(w, "matrix_frame");
    for (std::size_t c = 0; c < p.heading_labels.size(); ++c)
        p.heading_labels[c] = child<QLabel>(w, QStringLiteral("heading_label_%1").arg(c).toLatin1().constData());
    for (std::size_t r = 0; r < p.cell_labels.size(); ++r)
        for (std::size_t c = 0; c < p.cell_labels[r].size(); ++c)
            p.cell_labels[r][c] =
                child<QLabel>(w, QStringLiteral("cell_label_%1_%2").arg(r).arg(c).toLatin1().constData());
    p.lbl_rules_title = child<QLabel>(w, "lbl_rules_title");
    p.rules_frame = child<QFrame>(w, "rules_frame");
    p.lbl_rules = child<FitLabel>(w, "lbl_rules");
    p.scrollbar = child<QScrollBar>(w, "scrollbar");
    p.donate_row = child<QFrame>(w, "donate_row");
    p.btn_donate = child<GameButton>(w, "btn_donate");
    return p;
}

// The bonus panel being shown, or null.
inline BonusPanelWidget* shown_panel(const QWidget& root) {
    return dynamic_cast<BonusPanelWidget*>(root.findChild<QWidget*>(QStringLiteral("bonus_panel")));
}

// The five stat boxes left to right: frame, title and value label.
struct StatBoxWidgets {
    QFrame* box;
    QLabel* title;
    FitLabel* value;
};
inline std::vector<StatBoxWidgets> stat_boxes(const QWidget& root) {
    const char* values[] = {"lbl_credits_val", "lbl_bet_val", "lbl_win_val", "lbl_bonus_val", "lbl_mode_val"};
    std::vector<StatBoxWidgets> out;
    for (int i = 0; i < 5; ++i) {
        const QByteArray box = QStringLiteral("stat_box_%1").arg(i).toLatin1();
        const QByteArray title = QStringLiteral("stat_title_%1").arg(i).toLatin1();
        out.push_back({child<QFrame>(root, box.constData()), child<QLabel>(root, title.constData()),
                       child<FitLabel>(root, values[i])});
    }
    return out;
}

}  // namespace slot::testing
