// The main window's widgets, found by their objectName (the window keeps its fields private).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/bonus_panel.h"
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
