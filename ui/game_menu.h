// The main window's right-click menu and its keys: every action that has a key is listed once,
// here, with its text and key; the menu shows them and the window's key handling maps keys to
// them, so a menu entry and its key always do the same. The window runs the actions; this file
// only knows what they are.
#pragma once

#include <QMenu>
#include <array>
#include <functional>
#include <optional>

namespace slot {

enum class GameMenuEntry { history, autoplay, keys, spin, bet_up, bet_down };

// What each entry runs; an entry without a callback is shown disabled.
struct GameMenuActions {
    std::function<void()> open_history;
    std::function<void()> open_autoplay;
    std::function<void()> open_keys;
    std::function<void()> spin;      // SPIN, or the button of a bonus panel that is shown
    std::function<void()> bet_up;
    std::function<void()> bet_down;
};

// Menu texts; each entry shows its key beside it.
inline constexpr const char* MENU_HISTORY_TEXT = "Game history…";
inline constexpr const char* MENU_AUTOPLAY_TEXT = "Autoplay…";
inline constexpr const char* MENU_KEYS_TEXT = "Keys…";
inline constexpr const char* MENU_SPIN_TEXT = "Spin";
inline constexpr const char* MENU_BET_UP_TEXT = "Bet up";
inline constexpr const char* MENU_BET_DOWN_TEXT = "Bet down";

// The entry a key of the main window runs: H, A, F1, Space, + (or =) and − (Shift and the keypad
// allowed, nothing else), else nothing. Space presses SPIN only while no control is marked by
// the keyboard; the window sees to that.
std::optional<GameMenuEntry> game_menu_entry_for_key(int key, Qt::KeyboardModifiers modifiers);

// A new menu, child of parent, in the game's dark greens: the extras (history, autoplay, keys),
// then the play's keys (spin, bet up, bet down). The actions show their keys but do not own them
// (their shortcuts act only inside the open menu), so the window's own key handling stays the one
// place where the keys are taken.
QMenu* build_game_menu(QWidget* parent, const GameMenuActions& actions);

// The keys window's list: every key of the game and what it does, in the order shown.
struct KeyHelp {
    const char* keys;
    const char* what;
};
inline constexpr std::array<KeyHelp, 11> GAME_KEYS{{
    {"Space", "Spin; at a bonus panel, its button. With a control marked: press it"},
    {"Return", "Press the marked control (without one, as Space)"},
    {"Tab, Shift+Tab", "Mark the next or previous control (a gold ring)"},
    {"Arrow keys", "Mark the next or previous control"},
    {"+ and −", "Bet up and down"},
    {"H", "Game history"},
    {"A", "Autoplay"},
    {"F1", "These keys"},
    {"Menu, Shift+F10", "The menu of extras (as a right click)"},
    {"Escape, Ctrl+W", "Close a window of the game"},
    {"Any key or click", "Stops autoplay, and does nothing else"},
}};

// The status line's one mention of the extras, shown once at start; it fits the status line at
// its base font without shrinking.
inline constexpr const char* EXTRAS_HINT_TEXT = "RIGHT-CLICK FOR MORE · F1: KEYS · H: HISTORY · A: AUTOPLAY · SPACE: SPIN";

}  // namespace slot
