// The keys window (F1): every key of the game and what it does, in the game's colours. A small
// transient window; one at a time, Escape closes it.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace slot {

inline constexpr const char* KEYS_WINDOW_TITLE = "Keys - Quorvin's Slot";

class KeysWindow : public QWidget {
public:
    // A non-modal child window of parent; deletes itself when closed.
    explicit KeysWindow(QWidget* parent);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_ = nullptr;
};

// Builds a keys window centred over main_window and shows it; returns at once.
KeysWindow* open_keys_window(QWidget* main_window);

}  // namespace slot
