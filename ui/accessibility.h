// What a screen reader gets from the game's windows: names and descriptions of the controls in
// words (the buttons show signs and bare numbers), the status line as a status bar whose every
// change is announced, and the reel grid as a table of symbol titles. The words are ui/texts'
// (spoken_*); the interfaces reach the screen reader through the toolkit's accessibility bridge
// (AT-SPI on Linux).
#pragma once

#include <QString>
#include <optional>
#include <string>


class QLabel;
class QWidget;

namespace slot {

namespace a11y {

// Installs the game's accessible interfaces (once per process; later calls do nothing).
void install();

// The status line: a status bar whose text is its name, with a text interface, so that every
// change can be announced.
void mark_status_line(QLabel* label);
// A frame whose grid layout holds reel cells: a table of rows by reels, each cell named by the
// title of its symbol.
void mark_reel_table(QWidget* frame, const QString& name);

// Name and description, set only when they change (each set is an event for the screen reader).
void set_texts(QWidget* w, const QString& name, const QString& description = QString());

// Tells screen readers what changed: the cells of a reel table whose symbols are not those told
// last time (true when there were any), then the status line's new text, its old text given; a
// text that did not change is said again only when asked (a new outcome with the same words).
bool announce_cells(QWidget* reel_table);
void announce_status(QLabel* status_line, const QString& before, bool again = false);

}  // namespace a11y
}  // namespace slot
