#include "ui/style.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>

namespace slot {

QColor hex_color(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

namespace style {

namespace {

// One palette as data: colours by role for the active and inactive groups, then for the disabled
// group; a dark palette adds what every dark palette shares, in the groups it names.
struct Shade {
    QPalette::ColorRole role;
    const char* colour;
};
using Shades = std::initializer_list<Shade>;
enum class DarkEdges { none, enabled, all };

// The chosen entry in the tiles' green with gold text, and the light, middle and dark edges the
// style draws frames and boxes with.
constexpr Shades DARK_SHARED{{QPalette::Highlight, CHOSEN_ROW},
                             {QPalette::HighlightedText, GOLD},
                             {QPalette::Light, CHOSEN_ROW},
                             {QPalette::Mid, LINE_GREEN},
                             {QPalette::Dark, DARK_EDGE}};

void use_palette(QWidget* w, Shades enabled, Shades disabled, DarkEdges edges) {
    QPalette pal = w->palette();
    const auto put = [&pal](QPalette::ColorGroup group, Shades shades) {
        for (const Shade& s : shades) pal.setColor(group, s.role, hex_color(s.colour));
    };
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        put(group, enabled);
        if (edges != DarkEdges::none) put(group, DARK_SHARED);
    }
    put(QPalette::Disabled, disabled);
    if (edges == DarkEdges::all) put(QPalette::Disabled, DARK_SHARED);
    w->setPalette(pal);
}

}  // namespace

void use_dark_list_colors(QWidget* w) {
    // A disabled list looks as an enabled one.
    const Shades list{{QPalette::Base, STRIP_BG},         {QPalette::AlternateBase, ALTERNATE_ROW},
                      {QPalette::Window, STRIP_BG},       {QPalette::Text, LIGHT_TEXT},
                      {QPalette::WindowText, LIGHT_TEXT}, {QPalette::Button, CONTROL_FACE},
                      {QPalette::ButtonText, GOLD}};
    use_palette(w, list, list, DarkEdges::all);
}

void use_field_colors(QWidget* w) {
    // The style draws a box's outline a shade darker than Window: a light green keeps it visible
    // on the panel (nothing here fills its background with Window).
    use_palette(w,
                {{QPalette::Window, SOFT_GREEN},
                 {QPalette::WindowText, LIGHT_TEXT},
                 {QPalette::Base, STRIP_BG},
                 {QPalette::Text, GOLD},
                 {QPalette::Button, CONTROL_FACE},
                 {QPalette::ButtonText, GOLD}},
                {{QPalette::Window, OLDER_TEXT},
                 {QPalette::WindowText, OLDER_TEXT},
                 {QPalette::Base, FIELD_OFF},
                 {QPalette::Text, TEXT_OFF},
                 {QPalette::Button, FIELD_OFF},
                 {QPalette::ButtonText, TEXT_OFF}},
                DarkEdges::enabled);
}

void use_menu_colors(QWidget* w) {
    use_palette(w,
                {{QPalette::Window, WINDOW_BG},
                 {QPalette::Base, WINDOW_BG},
                 {QPalette::WindowText, LIGHT_TEXT},
                 {QPalette::Text, LIGHT_TEXT},
                 {QPalette::ButtonText, LIGHT_TEXT}},
                {{QPalette::Window, WINDOW_BG},
                 {QPalette::WindowText, TEXT_OFF},
                 {QPalette::Text, TEXT_OFF},
                 {QPalette::ButtonText, TEXT_OFF}},
                DarkEdges::enabled);
}

void use_standard_colors(QWidget* w) {
    use_palette(w,
                {{QPalette::Window, LIGHT_FACE},
                 {QPalette::Button, LIGHT_FACE},
                 {QPalette::Base, WHITE},
                 {QPalette::AlternateBase, LIGHT_ALTERNATE_ROW},
                 {QPalette::WindowText, BLACK},
                 {QPalette::ButtonText, BLACK},
                 {QPalette::Text, BLACK},
                 {QPalette::Highlight, LIGHT_CHOSEN_ROW},
                 {QPalette::HighlightedText, WHITE}},
                {{QPalette::Window, LIGHT_FACE},
                 {QPalette::Button, LIGHT_FACE},
                 {QPalette::Base, LIGHT_FACE},
                 {QPalette::WindowText, LIGHT_TEXT_OFF},
                 {QPalette::ButtonText, LIGHT_TEXT_OFF},
                 {QPalette::Text, LIGHT_TEXT_OFF}},
                DarkEdges::none);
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
