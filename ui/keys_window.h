// The keys window (F1): every key of the game and what it does, in the game's colours. A small
// transient window; one at a time, Escape closes it.
#pragma once

#include <QWidget>
#include <vector>

#include "ui/texts.h"

class QTreeWidget;

namespace slot {

class KeysWindow : public QWidget {
public:
    // A non-modal child window of parent listing the rows (GameActions::key_rows); deletes itself
    // when closed.
    KeysWindow(QWidget* parent, const std::vector<texts::KeyHelp>& rows);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_ = nullptr;
};

// Builds a keys window centred over main_window and shows it; returns at once.
KeysWindow* open_keys_window(QWidget* main_window, const std::vector<texts::KeyHelp>& rows);

}  // namespace slot
