#include "ui/style.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace slot {

QColor hex_color(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

namespace style {

namespace {

// What every dark palette shares: the chosen entry in the tiles' green with gold text, and the
// light, middle and dark edges the style draws frames and boxes with.
void set_dark_edges(QPalette& pal, QPalette::ColorGroup group) {
    pal.setColor(group, QPalette::Highlight, hex_color(CHOSEN_ROW));
    pal.setColor(group, QPalette::HighlightedText, hex_color(GOLD));
    pal.setColor(group, QPalette::Light, hex_color(CHOSEN_ROW));
    pal.setColor(group, QPalette::Mid, hex_color(LINE_GREEN));
    pal.setColor(group, QPalette::Dark, hex_color(DARK_EDGE));
}

}  // namespace

void use_dark_list_colors(QWidget* w) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, hex_color(STRIP_BG));
        pal.setColor(group, QPalette::AlternateBase, hex_color(ALTERNATE_ROW));
        pal.setColor(group, QPalette::Window, hex_color(STRIP_BG));
        pal.setColor(group, QPalette::Text, hex_color(LIGHT_TEXT));
        pal.setColor(group, QPalette::WindowText, hex_color(LIGHT_TEXT));
        pal.setColor(group, QPalette::Button, hex_color(CONTROL_FACE));
        pal.setColor(group, QPalette::ButtonText, hex_color(GOLD));
        set_dark_edges(pal, group);
    }
    w->setPalette(pal);
}

void use_field_colors(QWidget* w) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // The style draws a box's outline a shade darker than Window: a light green keeps it
        // visible on the panel (nothing here fills its background with Window).
        pal.setColor(group, QPalette::Window, hex_color(SOFT_GREEN));
        pal.setColor(group, QPalette::WindowText, hex_color(LIGHT_TEXT));
        pal.setColor(group, QPalette::Base, hex_color(STRIP_BG));
        pal.setColor(group, QPalette::Text, hex_color(GOLD));
        pal.setColor(group, QPalette::Button, hex_color(CONTROL_FACE));
        pal.setColor(group, QPalette::ButtonText, hex_color(GOLD));
        set_dark_edges(pal, group);
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, hex_color(OLDER_TEXT));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, hex_color(OLDER_TEXT));
    pal.setColor(QPalette::Disabled, QPalette::Base, hex_color(FIELD_OFF));
    pal.setColor(QPalette::Disabled, QPalette::Text, hex_color(TEXT_OFF));
    pal.setColor(QPalette::Disabled, QPalette::Button, hex_color(FIELD_OFF));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, hex_color(TEXT_OFF));
    w->setPalette(pal);
}

void use_menu_colors(QWidget* w) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, hex_color(WINDOW_BG));
        pal.setColor(group, QPalette::Base, hex_color(WINDOW_BG));
        pal.setColor(group, QPalette::WindowText, hex_color(LIGHT_TEXT));
        pal.setColor(group, QPalette::Text, hex_color(LIGHT_TEXT));
        pal.setColor(group, QPalette::ButtonText, hex_color(LIGHT_TEXT));
        set_dark_edges(pal, group);
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, hex_color(WINDOW_BG));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, hex_color(TEXT_OFF));
    pal.setColor(QPalette::Disabled, QPalette::Text, hex_color(TEXT_OFF));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, hex_color(TEXT_OFF));
    w->setPalette(pal);
}

void use_standard_colors(QWidget* w) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, hex_color(LIGHT_FACE));
        pal.setColor(group, QPalette::Button, hex_color(LIGHT_FACE));
        pal.setColor(group, QPalette::Base, hex_color(WHITE));
        pal.setColor(group, QPalette::AlternateBase, hex_color(LIGHT_ALTERNATE_ROW));
        pal.setColor(group, QPalette::WindowText, hex_color(BLACK));
        pal.setColor(group, QPalette::ButtonText, hex_color(BLACK));
        pal.setColor(group, QPalette::Text, hex_color(BLACK));
        pal.setColor(group, QPalette::Highlight, hex_color(LIGHT_CHOSEN_ROW));
        pal.setColor(group, QPalette::HighlightedText, hex_color(WHITE));
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, hex_color(LIGHT_FACE));
    pal.setColor(QPalette::Disabled, QPalette::Button, hex_color(LIGHT_FACE));
    pal.setColor(QPalette::Disabled, QPalette::Base, hex_color(LIGHT_FACE));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, hex_color(LIGHT_TEXT_OFF));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, hex_color(LIGHT_TEXT_OFF));
    pal.setColor(QPalette::Disabled, QPalette::Text, hex_color(LIGHT_TEXT_OFF));
    w->setPalette(pal);
}

void use_standard_scroll_bar_colors(QWidget* w) {
    use_standard_colors(w);
    // A grey handle on the light groove, as the desktop draws it; the style's default handle is
    // nearly as light as its groove.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Button, hex_color(LIGHT_SCROLL_HANDLE));
    w->setPalette(pal);
}

QString slim_scroll_bar_sheet() {
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 16px; margin: 0; border: 1px solid %2; }"
               "QScrollBar::handle:vertical { background: %3; min-height: 20px; margin: 2px; border-radius: 3px; }"
               "QScrollBar::handle:vertical:hover { background: %4; }"
               "QScrollBar::handle:vertical:pressed { background: %5; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(QLatin1String(PANEL_BG), QLatin1String(PLAIN_BUTTON), QLatin1String(TITLE_GREEN),
             QLatin1String(SOFT_GREEN), QLatin1String(GOLD));
}

void pack(QHBoxLayout* row, QWidget* w, int before, int after) {
    row->addSpacing(before);
    row->addWidget(w, 0, Qt::AlignVCenter);
    row->addSpacing(after);
}

void stack(QVBoxLayout* col, QWidget* w, int above, int below, Across across, int sides, int stretch) {
    col->addSpacing(above);
    if (across == Across::centre && sides == 0) {
        col->addWidget(w, stretch, Qt::AlignHCenter);
    } else {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(sides, 0, sides, 0);
        row->setSpacing(0);
        switch (across) {
            case Across::centre: row->addWidget(w, 0, Qt::AlignHCenter); break;
            case Across::fill: row->addWidget(w, 1); break;
            case Across::left:
                row->addWidget(w, 0, Qt::AlignLeft);
                row->addStretch(1);
                break;
        }
        col->addLayout(row, stretch);
    }
    col->addSpacing(below);
}

}  // namespace style

}  // namespace slot
