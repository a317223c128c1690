// The history window fed by a scripted source: its texts, the list newest first, a game's grid
// with its winning cells and multipliers, a bonus's free games, and what a refresh keeps.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "engine/symbols.h"
#include "tests/ui/history_script.h"
#include "tests/support/qstring_compare.h"
#include "ui/history_window.h"
#include "ui/texts.h"
#include "ui/slot_cell_widget.h"
#include "ui/style.h"

namespace slot {
namespace {

// Checks the history window, and the texts it shows, against a scripted source and a fixed clock.
// ScriptedHistory keeps games oldest first and hands them back newest first, while the UtcClock
// fixture pins TZ to UTC so times format the same on any machine. HistoryWindowTest opens the
// window over one shared source, one flat-coloured pixmap per symbol and a clock that reads the
// fixture's now. Tests then play games into the source, call refresh or follow_new_game, and read
// the widgets back by object name. START is a millisecond timestamp used as the session start.
constexpr std::int64_t START = 1'765'000'000'000;  // 2025-12-06 05:46:40 UTC

// A HistorySource whose games and totals the tests set directly; the window only reads it through
// the three overrides.
class ScriptedHistory : public HistorySource {
public:
    std::vector<GameRecord> games;  // oldest first, as played
    // Session totals that begin at START; play adds to them, but a test may also set fields to
    // values no game accounts for, as EmptyOrOffHistorySaysSo does.
    SessionTotals totals{START};
    // Text for the notice label; the tests expect the label hidden while this is empty.
    std::string notice_text;

    // Keeps the totals in step with the games: one more game, money in from money_in() rather than
    // the bet field, and the game's win as money out.
    void play(const GameRecord& g) {
        games.push_back(g);
        ++totals.games;
        totals.money_in += g.money_in();
        totals.money_out += g.win;
    }
    // Builds a new reversed vector, so index 0 is the newest game and matches the window's row 0;
    // games[7 - row] maps a row of eight back to this oldest-first vector.
    std::vector<GameRecord> recent_games() override { return {games.rbegin(), games.rend()}; }
    SessionTotals session() const override { return totals; }
    std::string notice() const override { return notice_text; }
};

// Local time is the machine's; these tests read it as UTC.
class UtcClock : public ::testing::Test {
protected:
    // Records whether TZ was set at all, so TearDown can unset it again instead of leaving an
    // empty value; tzset makes the C library reread TZ at once.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The string behind getenv's pointer may change once setenv runs, so it is copied first.
        if (tz) old_tz_ = tz;
        had_tz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // Puts TZ back exactly as it was found, or removes it, then rereads it so later tests see
        // the machine's zone.
        if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_tz_;
    bool had_tz_ = false;
};

using HistoryTexts = UtcClock;

// One minute after the game gives only the time of day, and a whole day after gives date and
// minutes. played_time clamps negative durations to zero, lets hours pass 24 and drops
// milliseconds: 26*3600+7*60+9 seconds plus 999 ms prints 26:07:09.
TEST_F(HistoryTexts, TimesSessionLineAndRows) {
    EXPECT_EQ(texts::history_time(START, START + 60'000), "05:46:40");
    EXPECT_EQ(texts::history_time(START, START + 86'400'000), "2025-12-06 05:46");
    EXPECT_EQ(texts::played_time(0), "0:00:00");
    EXPECT_EQ(texts::played_time(-5), "0:00:00");
    EXPECT_EQ(texts::played_time((26 * 3600 + 7 * 60 + 9) * 1000LL + 999), "26:07:09");

    // Fields in order: start, games, money in, money out. Now is 2 530 000 ms after start, which
    // is 42 min 10 s. Net is out minus in: 71 420 - 61 850 = +9 570.
    SessionTotals s{START, 1234, 61'850, 71'420};
    EXPECT_EQ(texts::session_line(s, START + 2'530'000), "SESSION 0:42:10   GAMES 1,234   IN 61,850   OUT 71,420   NET +9,570");
    s.money_out = 1'420;
    // A now before the start still shows 0:00:00; net 1 420 - 61 850 = -60 430 carries a minus
    // sign.
    EXPECT_EQ(texts::session_line(s, START - 1), "SESSION 0:00:00   GAMES 1,234   IN 61,850   OUT 1,420   NET -60,430");
    s.money_in = s.money_out;
    // Equal in and out give a net with no sign at all.
    EXPECT_EQ(texts::session_line(s, START), "SESSION 0:00:00   GAMES 1,234   IN 1,420   OUT 1,420   NET 0");
    // The largest int64 out with nothing in: net equals out, and both must print with every
    // thousands separator.
    s = {START, 1, 0, std::numeric_limits<std::int64_t>::max()};
    const QString line = texts::session_line(s, START);
    EXPECT_EQ(line.mid(line.indexOf(QStringLiteral("OUT"))), "OUT 9,223,372,036,854,775,807   NET +9,223,372,036,854,775,807");

    // games[6] of the scripted session is a bought bonus. Passing its own end time as now shows
    // the time without a date, and the bet column carries the price followed by BUY.
    const auto games = test::scripted_session(START);
    const GameRecord& bought = games[6];
    EXPECT_EQ(texts::history_row(bought, bought.ended_ms),
              (std::array<QString, texts::HISTORY_COLUMNS>{"05:50:10", "BOUGHT", "EXTREME", "92%", "7,650 BUY", "6,460", "6,843"}));
    // Choice 0 is the triggering spin; then each free game follows, numbered from 1, and a zero
    // win reads NO WIN.
    EXPECT_EQ(texts::screen_choices(bought).front(), "BOUGHT TRIGGER  ·  WIN 160  ·  +8 FREE GAMES");
    EXPECT_EQ(texts::screen_choices(bought)[6], "FREE GAME 6 OF 8  ·  WIN 6,300");
    EXPECT_EQ(texts::screen_choices(bought)[1], "FREE GAME 1 OF 8  ·  NO WIN");
    // A paid spin offers exactly one screen.
    EXPECT_EQ(texts::screen_choices(games[0]), QStringList{"PAID SPIN  ·  NO WIN"});
}

// Adds a window, its images and a movable clock to the UTC fixture; each test makes a fresh source
// in SetUp.
class HistoryWindowTest : public UtcClock {
protected:
    void SetUp() override {
        UtcClock::SetUp();
        // Hues 25 degrees apart give every symbol its own colour at 98 by 98 pixels, a larger size
        // than the window's cells use.
        for (std::size_t i = 0; i < images.size(); ++i) {
            images[i] = QPixmap(98, 98);
            images[i].fill(QColor::fromHsv(static_cast<int>(i) * 25, 200, 200));
        }
        source = std::make_shared<ScriptedHistory>();
    }
    void open() {
        // The clock lambda reads now through this on every call, so a test may change now after
        // opening. WA_DeleteOnClose is turned off so that Qt never deletes a window that the
        // unique_ptr owns.
        window = std::make_unique<HistoryWindow>(nullptr, source, images, [this] { return now; });
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    template <class W>
    W* find(const char* name) const {
        // Finds a child by object name; the result is null when no child has that name, and text()
        // uses it without a check.
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    std::array<QPixmap, SYMBOL_COUNT> images;
    std::shared_ptr<ScriptedHistory> source;
    std::unique_ptr<HistoryWindow> window;
    // One hour after START, which is why the empty-history test reads SESSION 1:00:00.
    std::int64_t now = START + 3'600'000;
};

// Eight rows, newest first, each equal to history_row for the game at index 7 - row.
TEST_F(HistoryWindowTest, ListsGamesNewestFirstAndShowsTheNewestGrid) {
    for (const GameRecord& g : test::scripted_session(START)) source->play(g);
    // Moving game 0's session a day back marks it as played in an earlier run; row 7 must then be
    // drawn in another colour than this run's rows.
    source->games[0].session = START - 86'400'000;  // a game of an earlier run
    open();

    auto* list = find<QTreeWidget>("history_games");
    ASSERT_EQ(list->topLevelItemCount(), 8);
    for (int row = 0; row < 8; ++row) {
        const GameRecord& g = source->games[static_cast<std::size_t>(7 - row)];
        const auto want = texts::history_row(g, now);
        for (int c = 0; c < texts::HISTORY_COLUMNS; ++c)
            EXPECT_EQ(list->topLevelItem(row)->text(c), want[static_cast<std::size_t>(c)]) << row;
    }
    EXPECT_NE(list->topLevelItem(7)->foreground(0).color(), list->topLevelItem(0)->foreground(0).color());
    EXPECT_EQ(text("history_session"), texts::session_line(source->totals, now));
    EXPECT_TRUE(find<QLabel>("history_notice")->isHidden());

    // The newest game, a paid spin, is shown at once; one grid only, no choice list.
    EXPECT_EQ(window->selected_game(), 0);
    EXPECT_EQ(text("history_title").toStdString(), "PAID SPIN");
    EXPECT_EQ(text("history_summary").toStdString(), "EXTREME 92%   BET 100   WIN 80   BALANCE 6,823   05:50:14");
    EXPECT_TRUE(find<QListWidget>("history_screens")->isHidden());
    const HistoryScreen& grid = source->games[7].grid;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            SlotCellWidget* cell = window->cell(r, c);
            EXPECT_EQ(cell->current_symbol(), grid.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            // Only the first three cells of row 3 may carry the highlight border, which is where
            // this grid's win lies.
            EXPECT_EQ(cell->items().border == hex_color(style::HIGHLIGHT_BORDER), r == 3 && c < 3) << r << c;
        }
}

TEST_F(HistoryWindowTest, ABonusShowsEachFreeGameWithItsMultipliers) {
    for (const GameRecord& g : test::scripted_session(START)) source->play(g);
    open();
    auto* list = find<QTreeWidget>("history_games");
    // As a click on the row does it.
    list->setCurrentItem(list->topLevelItem(3));
    ASSERT_EQ(window->selected_game(), 3);
    EXPECT_EQ(text("history_title").toStdString(), "BONUS  ·  8 FREE GAMES");
    auto* screens = find<QListWidget>("history_screens");
    EXPECT_FALSE(screens->isHidden());
    // Nine choices: the triggering spin plus eight free games, with the triggering spin shown
    // first.
    ASSERT_EQ(screens->count(), 9);
    EXPECT_EQ(screens->item(0)->text().toStdString(), "TRIGGERING SPIN  ·  WIN 120  ·  +8 FREE GAMES");
    EXPECT_EQ(text("history_screen_title").toStdString(), "TRIGGERING SPIN  ·  WIN 120  ·  +8 FREE GAMES");
    // The gold ball on the triggering grid is lit along with the winning cells.
    EXPECT_EQ(window->cell(2, 2)->current_symbol(), Symbol::GOLD_BALL);
    EXPECT_EQ(window->cell(2, 2)->items().border, hex_color(style::HIGHLIGHT_BORDER));

    // Row 3 is free game 3, because row 0 is taken by the trigger.
    screens->setCurrentRow(3);
    EXPECT_EQ(window->selected_screen(), 3);
    EXPECT_EQ(text("history_screen_title").toStdString(), "FREE GAME 3 OF 8  ·  WIN 2,700");
    const SlotCellWidget* wild = window->cell(2, 3);
    EXPECT_EQ(wild->current_symbol(), Symbol::WILD);
    // A multiplying wild wears a badge that gives its multiplier.
    EXPECT_TRUE(wild->items().badge);
    EXPECT_EQ(wild->items().badge_text.toStdString(), "5x");
    EXPECT_EQ(wild->items().border, hex_color(style::HIGHLIGHT_BORDER));
    EXPECT_NE(window->cell(1, 4)->items().border, hex_color(style::HIGHLIGHT_BORDER));
    // The images are the game's, scaled to the smaller cell at the screen's pixel ratio.
    EXPECT_EQ(wild->items().image.width(), std::lround(HISTORY_IMAGE_SIZE * window->devicePixelRatioF()));

    // A new game arrives: the same game and free game stay on screen, one row further down.
    source->play(test::scripted_session(START + 999'000).front());
    window->refresh();
    EXPECT_EQ(window->selected_game(), 4);
    EXPECT_EQ(window->selected_screen(), 3);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(4));
    EXPECT_EQ(text("history_screen_title").toStdString(), "FREE GAME 3 OF 8  ·  WIN 2,700");
}

// No games, a notice, and totals of three games and 150 in with no records behind them; the
// session line comes from the totals and not from the list.
TEST_F(HistoryWindowTest, EmptyOrOffHistorySaysSo) {
    source->notice_text = "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM";
    source->totals.games = 3;
    source->totals.money_in = 150;
    open();
    EXPECT_EQ(find<QTreeWidget>("history_games")->topLevelItemCount(), 0);
    EXPECT_EQ(text("history_title").toStdString(), "NO GAMES TO SHOW");
    EXPECT_FALSE(find<QLabel>("history_notice")->isHidden());
    EXPECT_EQ(text("history_notice").toStdString(), "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM");
    EXPECT_EQ(text("history_session").toStdString(), "SESSION 1:00:00   GAMES 3   IN 150   OUT 0   NET -150");
    // With no game there is no grid and no shown screen.
    EXPECT_TRUE(find<QFrame>("history_grid")->isHidden());
    EXPECT_EQ(window->shown_screen(), nullptr);
    window->select_screen(2);  // nothing to select: no effect, no crash
    EXPECT_EQ(window->shown_screen(), nullptr);

    // Games come in later: the newest is shown and the grid appears.
    source->notice_text.clear();
    // Once a game arrives and the notice is cleared, refresh picks the newest game, shows the grid
    // and hides the notice.
    source->play(test::scripted_session(START).back());
    window->refresh();
    EXPECT_EQ(window->selected_game(), 0);
    EXPECT_FALSE(find<QFrame>("history_grid")->isHidden());
    EXPECT_TRUE(find<QLabel>("history_notice")->isHidden());
}

TEST_F(HistoryTexts, EachWinGroupHasItsLineAndAwardsSayTheirFreeGames) {
    // A free game that retriggers: a multiplied line, a plain one, two scatters awarding 5 more.
    HistoryScreen f = test::filler_screen(7);
    // Line fields as used here: symbol, count in a row, ways, wild multiplier, pay and an empty
    // last member. A multiplier of 1 prints no Wild part, as the second line shows.
    f.lines = {{Symbol::BLACK_PADDLE, 3, 4, 6, 1'152, {}}, {Symbol::NET, 2, 1, 1, 6, {}}};
    // Two gold balls, five awarded games and 31 scatter pay make the third line; the screen's win
    // is 1 152 + 6 + 31 = 1 189.
    f.grid[0][3] = f.grid[2][4] = Symbol::GOLD_BALL;
    f.awarded_games = 5;
    f.scatter_pay = 31;
    f.win = 1'189;
    // The groups in the very words the game's status line gave them (its numbers as it said them).
    EXPECT_EQ(texts::win_lines(f),
              (QStringList{"Black Paddle (3-in-a-row) × 4 Ways [Wild 6x] = 1152 CR",
                           QString::fromUtf8(symbol_title(Symbol::NET).data()) + " (2-in-a-row) × 1 Ways = 6 CR",
                           "2 GOLD BALLS: +5 FREE GAMES & +31 CR SCATTER PAY"}));
    // The status for a LineWin is the same words after a LINE WIN prefix, so the history repeats
    // what the status line said.
    EXPECT_EQ(texts::status(msg::LineWin{{Symbol::BLACK_PADDLE, 3, 4, 6, 1'152}}),
              "LINE WIN: " + texts::win_lines(f).front());
    HistoryScreen wide;
    // The numbers inside a win line print without separators, unlike the rest of the history.
    wide.lines = {{Symbol::BLACK_PADDLE, 5, 1024, 1, 12'345, {}}};
    EXPECT_EQ(texts::win_lines(wide).front(), "Black Paddle (5-in-a-row) × 1024 Ways = 12345 CR")
        << "as the game says it, not grouped";
    GameRecord bonus;
    bonus.kind = GameKind::bonus;
    // A bonus of two free games, an empty one and f; choice 2 is f with its award added after the
    // win.
    bonus.free_games = {HistoryScreen{}, f};
    EXPECT_EQ(texts::screen_choices(bonus)[2], "FREE GAME 2 OF 2  ·  WIN 1,189  ·  +5 FREE GAMES");
    EXPECT_EQ(texts::screen_choices(bonus)[1], "FREE GAME 1 OF 2  ·  NO WIN");
    EXPECT_TRUE(texts::win_lines(HistoryScreen{}).empty()) << "a game kept before the groups were: no lines";

    // The bet column adds up to the session's money in; a price paid in an earlier run is not in it.
    const auto amount = [](const QString& shown) {  // "7,650 BUY" -> 7650
        std::int64_t v = 0;
        for (char c : shown.toStdString()) {
            if (c == ' ') break;
            if (c != ',') v = v * 10 + (c - '0');
        }
        return v;
    };
    SessionTotals totals{START};
    std::int64_t column = 0;
    for (const GameRecord& g : test::scripted_session(START)) {
        totals.money_in += g.money_in();
        // Column 4 is the bet column.
        column += amount(texts::history_row(g, START)[4]);
    }
    EXPECT_EQ(column, totals.money_in);
    // A bought bonus whose price is not counted in this run shows BUY with no amount; the bet of
    // 50 is not shown either.
    GameRecord resumed;
    resumed.kind = GameKind::bought_bonus;
    resumed.bet = 50;
    EXPECT_EQ(texts::history_row(resumed, START)[4], "BUY");
}

TEST_F(HistoryTexts, BalanceOverTheSession) {
    std::vector<GameRecord> newest_first;
    for (const GameRecord& g : test::scripted_session(START)) newest_first.insert(newest_first.begin(), g);
    newest_first.back().session = START - 1;  // the oldest game belongs to an earlier run
    // Given newest-first games, the result is the balance before this run's first game followed by
    // the balance after each game, oldest to newest; the earlier run's game is left out, giving
    // seven plus one.
    const std::vector<std::int64_t> b = session_balances(newest_first, START);
    ASSERT_EQ(b.size(), 8u) << "seven games of this session and the balance before them";
    // Index 7 is the earlier run's game, so index 6 is this run's first. The balance before it is
    // balance_after minus the win plus the money it took.
    const GameRecord& first = newest_first[6];
    EXPECT_EQ(b.front(), first.balance_after - first.win + first.money_in());
    EXPECT_EQ(b.back(), newest_first.front().balance_after);
    EXPECT_EQ(texts::balance_chart(b), "Balance over 7 games: from 4,950 to 6,823 credits, lowest 4,950, highest 8,108");
    // A single balance means no game was played.
    EXPECT_EQ(texts::balance_chart({5000}), "No games yet");
}

TEST_F(HistoryWindowTest, APickedWinLineLightsItsCellsAlone) {
    for (const GameRecord& g : test::scripted_session(START)) source->play(g);
    open();
    window->select_game(3);
    window->select_screen(3);
    auto* lines = find<QListWidget>("history_lines");
    ASSERT_FALSE(lines->isHidden());
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->item(0)->text().toStdString(), "Black Paddle (4-in-a-row) × 16 Ways [Wild 7x] = 2690 CR");
    // A cell counts as lit when its border is the highlight colour.
    const auto lit = [&](int r, int c) { return window->cell(r, c)->items().border == hex_color(style::HIGHLIGHT_BORDER); };
    EXPECT_TRUE(lit(2, 0)) << "every group's cells while none is picked";
    lines->setCurrentRow(0);  // as a click on the line
    EXPECT_TRUE(lit(0, 0));
    EXPECT_TRUE(lit(2, 3)) << "its multiplier wild";
    EXPECT_FALSE(lit(2, 0)) << "the other group's cell";
    lines->setCurrentRow(1);
    EXPECT_TRUE(lit(2, 0));
    EXPECT_FALSE(lit(0, 0));
    // A different screen clears the pick, and screen 2 has no wins, so the line list is hidden.
    window->select_screen(2);  // another grid: nothing picked, no wins to list
    EXPECT_TRUE(lines->isHidden());
}

// follow_new_game keeps the newest row shown when the newest was selected; otherwise it keeps the
// same game and moves its row down by one.
TEST_F(HistoryWindowTest, ListFollowsPlayUnlessAnOlderGameIsPicked) {
    const auto session = test::scripted_session(START);
    source->play(session[0]);
    open();
    auto* list = find<QTreeWidget>("history_games");
    source->play(session[1]);
    window->follow_new_game();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(window->selected_game(), 0) << "the newest was shown, so the new one is";
    // The shown screen is now the second game's.
    EXPECT_EQ(window->shown_screen()->win, session[1].win);
    EXPECT_EQ(text("history_session"), texts::session_line(source->totals, now));

    window->select_game(1);  // the player looks at an older game
    source->play(session[2]);
    window->follow_new_game();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(window->selected_game(), 2) << "the same game, one row further down";
    // games() is newest first, so the oldest of the three games sits at index 2.
    EXPECT_EQ(window->games()[2].id, session[0].id);
}

// At every scale the symbols are made for the screen's pixels: 64 of the window's units, times
// the pixel ratio (CTest runs this once more with QT_SCALE_FACTOR=2).
TEST_F(HistoryWindowTest, SymbolsAreDrawnAtTheScreensPixelRatio) {
    source->play(test::scripted_session(START).front());
    const qreal dpr = qApp->devicePixelRatio();
    // When SLOT_EXPECT_SCALE is set, the application's ratio must equal it, so a run meant for
    // ratio 2 cannot quietly run at 1.
    if (qEnvironmentVariableIsSet("SLOT_EXPECT_SCALE")) {
        ASSERT_EQ(dpr, qEnvironmentVariable("SLOT_EXPECT_SCALE").toDouble());
    }
    // This window loads its own images; with DeleteOnClose off, the raw pointer is deleted by hand
    // below.
    HistoryWindow* opened = open_history_window(nullptr, source);
    opened->setAttribute(Qt::WA_DeleteOnClose, false);
    // For example, 64 units at ratio 2 gives 128 device pixels, and at 1.25 gives 80.
    const int side = static_cast<int>(std::lround(HISTORY_IMAGE_SIZE * dpr));
    for (Symbol s : {Symbol::BLACK_PADDLE, Symbol::WILD, Symbol::GOLD_BALL}) {
        EXPECT_EQ(opened->image_for(s).width(), side) << "device pixels";
        EXPECT_EQ(opened->image_for(s).devicePixelRatio(), dpr);
    }
    EXPECT_EQ(opened->cell(0, 0)->items().image.width(), side);
    delete opened;
    // Images given at another size (the main window's) are brought to it as well.
    open();
    // The fixture's 98-pixel images are rescaled to the same device size and keep
    // HISTORY_IMAGE_SIZE as their size in units.
    EXPECT_EQ(window->image_for(Symbol::COIN).width(), side);
    EXPECT_EQ(window->image_for(Symbol::COIN).deviceIndependentSize().width(), HISTORY_IMAGE_SIZE);
}

}  // namespace
}  // namespace slot
