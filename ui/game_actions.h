// The main window's commands as actions: one QAction per command that has a key, with its text
// and its keys. The window's key handling finds a key's action among them, the right-click menu
// shows them, and the keys window lists them with their help, so a key, its menu entry and its
// line in the keys window always agree. The window supplies what each runs; this file only knows
// what they are.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

#include "ui/texts.h"

namespace slot {

class GameActions : public QObject {
public:
    // What the commands run. A key runs its command as a click on its control would, whatever the
    // menu offers at that moment; the menu's SPIN presses SPIN (or the shown panel's button).
    struct Commands {
        std::function<void()> press;  // Space and Return: the marked control, else as spin
        std::function<void()> spin;
        std::function<void()> mark_next;
        std::function<void()> mark_previous;
        std::function<void()> bet_up;
        std::function<void()> bet_down;
        std::function<void()> history;
        std::function<void()> autoplay;
        std::function<void()> keys;
    };
    GameActions(QObject* parent, Commands commands);

    QAction* spin = nullptr;           // Space
    QAction* press = nullptr;          // Return (and keypad Enter)
    QAction* mark_next = nullptr;      // Right, Down
    QAction* mark_previous = nullptr;  // Left, Up
    QAction* bet_up = nullptr;         // + (or =)
    QAction* bet_down = nullptr;       // −
    QAction* history = nullptr;        // H
    QAction* autoplay = nullptr;       // A
    QAction* keys = nullptr;           // F1

    // The action a key of the main window runs, or null: Space, Return and the arrows only without
    // modifiers, the others also with Shift (caps lock, + on many keyboards); the keypad counts as
    // the same key. Space presses SPIN only while no control is marked; the window sees to that.
    QAction* for_key(int key, Qt::KeyboardModifiers modifiers) const;
    // Runs a key's command: once per press, or again while held for those that repeat.
    void run_key(QAction* action) const;

    // What the menu offers now (an entry that cannot run now is shown greyed).
    struct Open {
        bool history = false;
        bool autoplay = false;
        bool spin = false;
        bool bet_up = false;
        bool bet_down = false;
    };
    // A new menu, child of parent, in the game's dark greens: the extras (history, autoplay, keys),
    // then the play's keys (spin, bet up, bet down). The actions show their keys; inside the open
    // menu they act on them too, as the window does outside it.
    QMenu* build_menu(QWidget* parent, const Open& open) const;

    // Every key of the game and what it does, in the order the keys window shows them: the
    // actions' own lines and those of the keys that belong to no action (Tab, the menu key,
    // Escape, any key during autoplay).
    std::vector<texts::KeyHelp> key_rows() const;

private:
    QAction* make(const QString& text, QList<QKeySequence> keys, const char* name, std::function<void()> run,
                  bool repeats = false);
    Commands commands_;
    std::vector<QAction*> all_;
    std::map<const QAction*, std::function<void()>> runs_;
};

}  // namespace slot
