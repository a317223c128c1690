// What a screen reader gets from the game's windows: names and descriptions of the controls in
// words (the buttons show signs and bare numbers), the status line as a status bar whose every
// change is announced, and the reel grid as a table of symbol titles. The texts are plain
// functions of what the window shows; the interfaces reach the screen reader through the
// toolkit's accessibility bridge (AT-SPI on Linux).
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "engine/types.h"
#include "play/dashboard.h"

class QLabel;
class QWidget;

namespace slot {

// ---- Texts (no display needed) ----------------------------------------------------------------

// A cell as it is read: "Black Paddle", "Wild 3x", "Gold Bonus Ball"; "empty" before any draw.
std::string spoken_cell(std::optional<Symbol> symbol, int multiplier);

// The dashboard in words, from what a refresh shows (numbers grouped: "Balance 5,000 credits").
struct SpokenDashboard {
    std::string credits;     // "Balance 5,000 credits"
    std::string bet;         // "Bet 50 credits"
    std::string win;         // "Total win 38 credits"
    std::string bonus;       // "Bonus bank 0 credits"
    std::string game_state;  // "Game state: base game", "Game state: free games, 3 left"
    std::string spin;        // "Spin for 50 credits", "Free spin, 3 left", "Skip the count-up", "Stop autoplay, 23 spins left"
    std::string buy_bonus;   // "Buy bonus for 1,200 credits", "Buy bonus: locked for 80 more spins", "Buy bonus: needs 1,200 credits"
    std::string sound;       // "Sound level 2", "Sound off"
    std::string bright;      // "Brightness medium"
    std::string mode;        // "Mode classic"
    std::string speed;       // "Speed 2x"
    std::string rtp;         // "Target RTP 95%"
};
SpokenDashboard spoken_dashboard(const DashboardView& view);
// The top row alone: only sound, bright, mode, speed and rtp are filled in.
SpokenDashboard spoken_top_row(const TopRowTexts& top_row);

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
