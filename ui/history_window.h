// The game history window: the last games newest first with the session line on top; a game's
// grid with its winning cells and multipliers, and for a bonus each of its free games. It reads
// everything from a HistorySource and decides nothing about the game.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"
#include "store/game_history.h"
#include "ui/themes.h"

class QLabel;
class QListWidget;
class QTimer;
class QTreeWidget;

namespace slot {

class SlotCellWidget;

inline constexpr const char* HISTORY_WINDOW_TITLE = "Game History - Quorvin's Slot";
inline constexpr int HISTORY_WINDOW_WIDTH = 1000;
inline constexpr int HISTORY_WINDOW_HEIGHT = 640;
inline constexpr int HISTORY_CELL_SIZE = 72;

// ---- Texts (no display needed) ----------------------------------------------------------------
// "14:03:27" for a game of today (local time), "2026-12-15 14:03" for an older one.
std::string history_time_text(std::int64_t ended_ms, std::int64_t now_ms);
// "0:42:10": hours, minutes and seconds; never negative.
std::string played_time_text(std::int64_t ms);
// "SESSION 0:42:10   GAMES 37   IN 1,850   OUT 1,420   NET -430" (a gain shows as "+120").
std::string session_line_text(const SessionTotals& s, std::int64_t now_ms);
// "SPIN", "BONUS", "BOUGHT".
std::string game_kind_text(GameKind kind);

// One row of the list: time, game, mode, RTP, bet, win, balance after.
inline constexpr int HISTORY_COLUMNS = 7;
using HistoryRowTexts = std::array<std::string, HISTORY_COLUMNS>;
HistoryRowTexts history_row_texts(const GameRecord& g, std::int64_t now_ms);

// The grid choices of a game: its own grid first, then "FREE GAME 1 OF 12 ..." for a bonus.
std::vector<std::string> screen_choice_texts(const GameRecord& g);

class HistoryWindow : public QWidget {
public:
    using Clock = std::function<std::int64_t()>;  // wall clock, Unix milliseconds

    // A transient, non-modal child window of parent; deletes itself when closed. The images are
    // the game's loaded symbol images (indexed by Symbol), scaled down here for the smaller cells.
    HistoryWindow(QWidget* parent, std::shared_ptr<HistorySource> source,
                  const std::array<QPixmap, SYMBOL_COUNT>& images, Clock now = {},
                  const Theme& theme = theme_for(DEFAULT_BRIGHTNESS));

    // Reads the games and the session again; the selected game stays selected while it is kept,
    // else the newest one is shown.
    void refresh();
    // Shows the game at a row of the list (0 = newest) and its own grid.
    void select_game(int row);
    // Shows one grid of the selected game: 0 its own, 1.. its free games.
    void select_screen(int index);

    // What is shown, for tests.
    const std::vector<GameRecord>& games() const { return games_; }
    int selected_game() const { return selected_game_; }
    int selected_screen() const { return selected_screen_; }
    const HistoryScreen* shown_screen() const;
    SlotCellWidget* cell(int row, int col) const {
        return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }

private:
    void build(const Theme& theme);
    void show_session_line();
    void show_screen();

    std::shared_ptr<HistorySource> source_;
    std::array<QPixmap, SYMBOL_COUNT> images_;
    Clock now_;
    std::vector<GameRecord> games_;
    int selected_game_ = -1;
    int selected_screen_ = 0;

    QLabel* session_ = nullptr;
    QLabel* notice_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* screen_title_ = nullptr;
    QListWidget* screens_ = nullptr;
    std::array<std::array<SlotCellWidget*, COLS>, ROWS> cells_{};
    QTimer* tick_ = nullptr;
};

// Builds a history window over main_window, centred on it, and shows it; returns at once.
HistoryWindow* open_history_window(QWidget* main_window, std::shared_ptr<HistorySource> source,
                                   const std::array<QPixmap, SYMBOL_COUNT>& images,
                                   const Theme& theme = theme_for(DEFAULT_BRIGHTNESS));

}  // namespace slot
