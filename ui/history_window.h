// The game history window: the last games newest first with the session line on top; a game's
// grid with its winning cells and multipliers, and for a bonus each of its free games. It reads
// everything from a HistorySource and decides nothing about the game; its words are ui/texts'.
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

class QFrame;
class QLabel;
class QListWidget;
class QTimer;
class QTreeWidget;

namespace slot {

class SlotCellWidget;

inline constexpr int HISTORY_WINDOW_WIDTH = 1060;
inline constexpr int HISTORY_WINDOW_HEIGHT = 720;
inline constexpr int HISTORY_CELL_SIZE = 72;
// The symbols' size in a history cell, device-independent pixels (the main window's 98 scaled to
// the smaller cell); they are made at this size times the screen's pixel ratio.
inline constexpr int HISTORY_IMAGE_SIZE = 64;

// The balance over the games of one session, oldest first: the balance before the first game,
// then after each.
std::vector<std::int64_t> session_balances(const std::vector<GameRecord>& newest_first, std::int64_t session);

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
    // A game has ended: it joins the list, and is shown when the newest was (the list follows
    // play; a game the player picked stays picked).
    void follow_new_game();
    // Shows the game at a row of the list (0 = newest) and its own grid.
    void select_game(int row);
    // Shows one grid of the selected game: 0 its own, 1.. its free games.
    void select_screen(int index);
    // Highlights one win group of the shown grid (its cells only); -1 all winning cells.
    void select_line(int index);

    // What is shown, for tests.
    const std::vector<GameRecord>& games() const { return games_; }
    int selected_game() const { return selected_game_; }
    int selected_screen() const { return selected_screen_; }
    const HistoryScreen* shown_screen() const;
    // The symbol images as drawn in the cells (at HISTORY_IMAGE_SIZE times the pixel ratio).
    const QPixmap& image_for(Symbol s) const { return images_[static_cast<std::size_t>(s)]; }
    SlotCellWidget* cell(int row, int col) const {
        return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }

private:
    void build(const Theme& theme);
    void show_session_line();
    void show_screen();
    void show_chart();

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
    QListWidget* lines_ = nullptr;
    QWidget* chart_ = nullptr;
    QFrame* grid_frame_ = nullptr;
    int selected_line_ = -1;
    std::array<std::array<SlotCellWidget*, COLS>, ROWS> cells_{};
    QTimer* tick_ = nullptr;
};

// Builds a history window over main_window, centred on it, and shows it; returns at once. The
// symbols are decoded for the window's cells at the screen's pixel ratio (from the cache of
// decoded symbols when it has them).
HistoryWindow* open_history_window(QWidget* main_window, std::shared_ptr<HistorySource> source,
                                   const Theme& theme = theme_for(DEFAULT_BRIGHTNESS));

}  // namespace slot
