/*
 * Creates one named QAction per game command, each holding its menu text, keys, help text and the
 * command to run, and keeps the actions in creation order with a map from each action to its
 * command. for_key looks a key up across those actions, and run_key calls the stored command
 * directly. build_menu greys entries by the window's current state, and key_rows lists every key
 * with its help for the keys window.
 */
#include "ui/game_actions.h"

#include <QKeySequence>

#include "ui/fonts.h"
#include "ui/widget_kit.h"

namespace slot {

namespace {

// The key a shortcut names, without modifiers.
int key_of(const QKeySequence& k) { return k.isEmpty() ? 0 : k[0].key(); }

}  // namespace

QAction* GameActions::make(const QString& text, QList<QKeySequence> keys, const char* name, std::function<void()> run,
                           bool repeats) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setShortcuts(keys);
    // Inside the open menu only: outside it, the window's key handling takes the keys.
    a->setShortcutContext(Qt::WidgetShortcut);
    // Only the marking keys are made with repeat on, so holding an arrow keeps moving the mark.
    a->setAutoRepeat(repeats);
    QObject::connect(a, &QAction::triggered, this, [run] {
        if (run) run();
    });
    // The command is kept per action for run_key, and all_ keeps the creation order that for_key
    // searches.
    runs_.emplace(a, std::move(run));
    all_.push_back(a);
    return a;
}

GameActions::GameActions(QObject* parent, Commands commands) : QObject(parent), commands_(std::move(commands)) {
    const texts::MenuTexts t = texts::menu();
    const texts::KeysHelp h = texts::keys_help();
    history = make(t.history, {QKeySequence(Qt::Key_H)}, "menu_history", commands_.history);
    history->setWhatsThis(h.history_what);
    autoplay = make(t.autoplay, {QKeySequence(Qt::Key_A)}, "menu_autoplay", commands_.autoplay);
    autoplay->setWhatsThis(h.autoplay_what);
    keys = make(t.keys, {QKeySequence(Qt::Key_F1)}, "menu_keys", commands_.keys);
    keys->setWhatsThis(h.keys_what);
    spin = make(t.spin, {QKeySequence(Qt::Key_Space)}, "menu_spin", commands_.spin);
    spin->setWhatsThis(h.spin_what);
    // + is Shift+= on many keyboards.
    bet_up = make(t.bet_up, {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}, "menu_bet_up", commands_.bet_up);
    bet_down = make(t.bet_down, {QKeySequence(Qt::Key_Minus)}, "menu_bet_down", commands_.bet_down);
    for (QAction* a : {bet_up, bet_down}) a->setWhatsThis(h.bets_what);
    press = make(t.press, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, "key_press", commands_.press);
    press->setWhatsThis(h.press_what);
    mark_next = make(t.mark_next, {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Down)}, "key_mark_next",
                     commands_.mark_next, true);
    mark_previous = make(t.mark_previous, {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Up)}, "key_mark_previous",
                         commands_.mark_previous, true);
    for (QAction* a : {mark_next, mark_previous}) a->setWhatsThis(h.marks_what);
}

QAction* GameActions::for_key(int key, Qt::KeyboardModifiers modifiers) const {
    // The keypad flag is dropped so that keypad Enter, plus and minus match as their main-keyboard
    // keys.
    const Qt::KeyboardModifiers others = modifiers & ~Qt::KeypadModifier;
    for (QAction* a : all_) {
        // The play's keys that press or mark controls take no modifier; the others take Shift.
        const bool plain_only = a == spin || a == press || a == mark_next || a == mark_previous;
        // Example: Shift+A finds autoplay, Shift+Space finds nothing, and Ctrl with any key finds
        // nothing.
        if (others != Qt::NoModifier && (plain_only || others != Qt::ShiftModifier)) continue;
        for (const QKeySequence& k : a->shortcuts())
            if (key_of(k) == key) return a;
    }
    return nullptr;
}

void GameActions::run_key(QAction* a) const {
    // Space presses the marked control as Return does; SPIN only without one.
    // Whatever the menu greys: a key works as a click on its control (a disabled one still takes
    // the press, which skips a roll-up). Space presses the marked control, as Return does.
    const auto it = runs_.find(a == spin ? press : a);
    // The stored function is called directly rather than through the action, so a greyed menu
    // entry never stops its key.
    if (it != runs_.end() && it->second) it->second();
}

QMenu* GameActions::build_menu(QWidget* parent, const Open& open) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("game_menu"));
    menu->setFont(game_font("Segoe UI", 10, true));
    style::use_menu_colors(menu);
    // Each entry is enabled only when the window opens it and a command was supplied; keys depends
    // on the command alone.
    history->setEnabled(open.history && static_cast<bool>(commands_.history));
    autoplay->setEnabled(open.autoplay && static_cast<bool>(commands_.autoplay));
    keys->setEnabled(static_cast<bool>(commands_.keys));
    spin->setEnabled(open.spin && static_cast<bool>(commands_.spin));
    bet_up->setEnabled(open.bet_up && static_cast<bool>(commands_.bet_up));
    bet_down->setEnabled(open.bet_down && static_cast<bool>(commands_.bet_down));
    // The press and marking actions are left out of the menu.
    menu->addAction(history);
    menu->addAction(autoplay);
    menu->addAction(keys);
    menu->addSeparator();
    menu->addAction(spin);
    menu->addAction(bet_up);
    menu->addAction(bet_down);
    return menu;
}

std::vector<texts::KeyHelp> GameActions::key_rows() const {
    const texts::KeysHelp h = texts::keys_help();
    const auto line = [](const QAction* a) {
        // shortcut() gives only the first key, so the press line shows Return and not keypad
        // Enter.
        return texts::KeyHelp{a->shortcut().toString(QKeySequence::NativeText), a->whatsThis()};
    };
    return {
        line(spin),
        line(press),
        h.tab,
        {h.arrows, mark_next->whatsThis()},
        {h.bets, bet_up->whatsThis()},
        line(history),
        line(autoplay),
        line(keys),
        h.menu,
        h.escape,
        h.any_key,
    };
}

}  // namespace slot
