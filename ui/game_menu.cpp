/*
 * Maps a key press to a menu entry and builds the right-click menu whose actions run the window's
 * callbacks. The key list in game_menu_entry_for_key and the shortcuts given to add() must be
 * changed together, or the keys and the menu drift apart.
 */
#include "ui/game_menu.h"

#include <QAction>
#include <QKeySequence>

#include "ui/fonts.h"
#include "ui/widget_kit.h"

namespace slot {

std::optional<GameMenuEntry> game_menu_entry_for_key(int key, Qt::KeyboardModifiers modifiers) {
    // Any modifier other than Shift or Keypad gives no entry, so Ctrl+H is not H. Shift is allowed
    // because + needs it on many keyboards, and Keypad is allowed so keypad + and − still count.
    if ((modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier) return std::nullopt;
    switch (key) {
        case Qt::Key_H: return GameMenuEntry::history;
        case Qt::Key_A: return GameMenuEntry::autoplay;
        case Qt::Key_F1: return GameMenuEntry::keys;
        case Qt::Key_Space: return GameMenuEntry::spin;
        case Qt::Key_Plus:
        case Qt::Key_Equal: return GameMenuEntry::bet_up;  // + is Shift+= on many keyboards
        case Qt::Key_Minus: return GameMenuEntry::bet_down;
        default: return std::nullopt;
    }
}

QMenu* build_game_menu(QWidget* parent, const GameMenuActions& actions) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("game_menu"));
    menu->setFont(game_font("Segoe UI", 10, true));
    style::use_menu_colors(menu);

    // An entry whose callback is empty is shown disabled and connected to nothing. Its shortcut is
    // a WidgetShortcut, so the key works only while the menu itself has focus.
    const auto add = [menu](const char* text, Qt::Key key, const std::function<void()>& run, const char* name) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(static_cast<bool>(run));
        if (run) QObject::connect(a, &QAction::triggered, menu, [run] { run(); });
    };
    add(MENU_HISTORY_TEXT, Qt::Key_H, actions.open_history, "menu_history");
    add(MENU_AUTOPLAY_TEXT, Qt::Key_A, actions.open_autoplay, "menu_autoplay");
    add(MENU_KEYS_TEXT, Qt::Key_F1, actions.open_keys, "menu_keys");
    menu->addSeparator();
    add(MENU_SPIN_TEXT, Qt::Key_Space, actions.spin, "menu_spin");
    add(MENU_BET_UP_TEXT, Qt::Key_Plus, actions.bet_up, "menu_bet_up");
    add(MENU_BET_DOWN_TEXT, Qt::Key_Minus, actions.bet_down, "menu_bet_down");
    return menu;
}

}  // namespace slot
