// The main window's right-click menu: the extras that have no place among the window's own
// controls, each with its key. The window opens it and handles the keys; this file only knows
// what the entries are.
#pragma once

#include <QMenu>
#include <functional>
#include <optional>

namespace slot {

enum class GameMenuEntry { history, autoplay };

// What each entry runs; an entry without a callback is shown disabled.
struct GameMenuActions {
    std::function<void()> open_history;
    std::function<void()> open_autoplay;
};

// Menu texts and keys: "Game history…" H, "Autoplay…" A.
inline constexpr const char* MENU_HISTORY_TEXT = "Game history…";
inline constexpr const char* MENU_AUTOPLAY_TEXT = "Autoplay…";

// The entry a key of the main window opens: H or A without modifiers (Shift and the keypad
// allowed), else nothing.
std::optional<GameMenuEntry> game_menu_entry_for_key(int key, Qt::KeyboardModifiers modifiers);

// A new menu, child of parent, in the game's dark greens. The actions show their keys but do not
// own them (their shortcuts act only inside the open menu), so the window's own key handling stays
// the one place where H and A are taken.
QMenu* build_game_menu(QWidget* parent, const GameMenuActions& actions);

// The status line's one mention of the extras, shown once at start; it fits the status line at
// its base font without shrinking.
inline constexpr const char* EXTRAS_HINT_TEXT = "RIGHT-CLICK FOR MORE · H: GAME HISTORY · A: AUTOPLAY · SPACE: SPIN";

}  // namespace slot
