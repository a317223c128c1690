// The main window played from the keyboard: what Tab, Space, Return and the game's keys reach, the
// focus ring that marks it, and the pixels a mouse player sees, which keyboard support must leave
// exactly as they were.
#define QTEST_QPA_MOUSE_HANDLING  // presses travel the real path: platform window first, then widgets
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/symbols.h"
#include "play/play_rules.h"
#include "tests/support/doubles.h"
#include "store/game_history.h"
#include "tests/play/play_rig.h"
#include "tests/support/grab_to_file.h"
#include "tests/ui/window_widgets.h"
#include "ui/accessibility.h"
#include "ui/autoplay_dialog.h"
#include "ui/game_actions.h"
#include "ui/texts.h"
#include "ui/history_window.h"
#include "ui/keys_window.h"
#include "ui/paytable_window.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/simulator_window.h"

namespace slot {
namespace {

class KeyboardWindow : public ::testing::Test {
protected:
    void SetUp() override { dir_.load_fresh(); }
    void TearDown() override { m_.reset(); }

    void open(std::shared_ptr<GameHistory> history = nullptr) {
        m_ = std::make_unique<PingPongSlotMachine>(
            Platform{clock_, grids_, dialogs_, nullptr, nullptr, sounds_, dir_.store, std::move(history)});
        m_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_.get()));
        QApplication::processEvents();
    }
    // A key as the player types it: to the window that has the keyboard (the main window unless
    // told), through the platform window first.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, QWidget* window = nullptr) {
        QTest::keyClick((window ? window : m_.get())->windowHandle(), k, mods);
        QApplication::processEvents();
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    QString focused() const {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() : QString();
    }
    GameButton* button(const char* name) const { return testing::child<GameButton>(*m_, name); }
    QString status() const { return testing::child<FitLabel>(*m_, "lbl_status")->text(); }
    const PlayState& state() const { return m_->play().state(); }
    template <class W>
    W* top_level() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<W*>(w); t && t->isVisible()) return t;
        return nullptr;
    }
    // Runs the clock to the moment the condition holds (at most a few virtual minutes).
    bool run_until(const std::function<bool()>& done) {
        for (int ms = 0; ms < 300'000 && !done(); ms += 50) clock_->advance(50);
        QApplication::processEvents();
        return done();
    }

    testing::StatsDir dir_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<testing::ScriptedGridSource> grids_ = std::make_shared<testing::ScriptedGridSource>();
    std::shared_ptr<testing::RecordingSoundCues> sounds_ = std::make_shared<testing::RecordingSoundCues>();
    std::shared_ptr<testing::RecordingDialogs> dialogs_ = std::make_shared<testing::RecordingDialogs>();
    std::unique_ptr<PingPongSlotMachine> m_;
};

Grid trigger_grid() { return testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}); }

// The window as a mouse player sees it at scale 1, compared pixel for pixel with the picture kept
// from before the keyboard came in (SLOT_WRITE_GOLDEN=1 writes it anew, for a change of look).
TEST_F(KeyboardWindow, MousePlayerSeesTheWindowAsBefore) {
    // In a folder without symbol images, wherever the test is started from: every symbol is the
    // plain tile, as in the kept picture.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path().string()));
    open();
    QDir::setCurrent(cwd);
    ASSERT_EQ(m_->devicePixelRatioF(), 1.0);
    // A mouse player's press that changes nothing: no roll-up runs.
    QWidget* header = testing::child<QWidget>(*m_, "lbl_header");
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    const QImage now = m_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString golden = QStringLiteral(SLOT_SOURCE_DIR "/tests/ui/data/main_window_mouse_only.png");
    if (qEnvironmentVariableIsSet("SLOT_WRITE_GOLDEN")) {
        ASSERT_TRUE(now.save(golden));
    }
    const QImage before = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(before.isNull()) << "missing " << golden.toStdString();
    ASSERT_EQ(now.size(), before.size());
    int differing = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) differing += now.pixel(x, y) != before.pixel(x, y);
    if (differing > 0) now.save(QDir::temp().filePath(QStringLiteral("main_window_mouse_only.now.png")));
    EXPECT_EQ(differing, 0) << "the grab is kept in the temporary folder as main_window_mouse_only.now.png";
}

// The keyboard walk: each key, the control that has the focus after it, and what it did to the play.
TEST_F(KeyboardWindow, TabWalksEveryControlInReadingOrderAndSpaceOrReturnPressesIt) {
    open();
    grids_->push_grid(testing::no_win_grid());
    using Effect = std::function<bool()>;
    const Effect none = [] { return true; };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* focus;  // objectName; "" for none
        Effect effect;
        const char* what;
    };
    const auto& s = [this]() -> const PlayState& { return state(); };
    const Step walk[] = {
        {Qt::Key_Tab, {}, "btn_sound", none, "the first Tab marks the first control"},
        {Qt::Key_Space, {}, "btn_sound", [&] { return s().settings.sound() == 3; }, "Space presses it: VOL 3"},
        {Qt::Key_Return, {}, "btn_sound", [&] { return s().settings.sound() == 0; }, "Return too: VOL OFF"},
        {Qt::Key_Tab, {}, "btn_bright", none, ""},
        {Qt::Key_Tab, {}, "btn_volatility", none, ""},
        {Qt::Key_Return, {}, "btn_volatility", [&] { return s().settings.mode() == 1; }, "mode VOLATILE"},
        {Qt::Key_Tab, {}, "btn_speed", none, ""},
        {Qt::Key_Tab, {}, "btn_rtp_dec", none, ""},
        {Qt::Key_Return, {}, "btn_rtp_dec", [&] { return s().settings.rtp() == 94; }, "RTP 94"},
        {Qt::Key_Tab, {}, "btn_rtp_inc", none, ""},
        {Qt::Key_Space, {}, "btn_rtp_inc", [&] { return s().settings.rtp() == 95; }, "RTP 95"},
        {Qt::Key_Tab, {}, "btn_simulate", none, ""},
        {Qt::Key_Tab, {}, "btn_reset_current", none, ""},
        {Qt::Key_Tab, {}, "btn_reset_all", none, ""},
        {Qt::Key_Tab, {}, "btn_bet_dec", none, ""},
        {Qt::Key_Tab, {}, "btn_bet_inc", none, ""},
        {Qt::Key_Space, {}, "btn_bet_inc", [&] { return s().bet_amount == 75; }, "bet 75"},
        {Qt::Key_Tab, {}, "btn_paytable", none, ""},
        {Qt::Key_Tab, {}, "btn_spin", none, "TOP UP and BUY BONUS are disabled: skipped"},
        {Qt::Key_Tab, {}, "btn_sound", none, "round again"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "btn_spin", none, "Shift+Tab goes back"},
        {Qt::Key_Left, {}, "btn_paytable", none, "the arrows walk too"},
        {Qt::Key_Right, {}, "btn_spin", none, ""},
        {Qt::Key_Plus, Qt::ShiftModifier, "btn_spin", [&] { return s().bet_amount == 100; }, "+ bets up"},
        {Qt::Key_Minus, {}, "btn_spin", [&] { return s().bet_amount == 75; }, "- bets down"},
        {Qt::Key_Return, {}, "", [&] { return s().is_spinning && s().credits == 5000 - 75; },
         "SPIN spins; disabled meanwhile, it holds no focus and hands it to nobody"},
    };
    for (const Step& step : walk) {
        key(step.key, step.mods);
        EXPECT_EQ(focused().toStdString(), step.focus) << step.what;
        EXPECT_TRUE(step.effect()) << step.what;
        if (*step.focus) {
            EXPECT_EQ(keyboard_focus_widget(), QApplication::focusWidget()) << "the ring marks it: " << step.focus;
        }
    }
    // The spin over, SPIN has the focus back, so Return spins again.
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));
    EXPECT_EQ(focused(), "btn_spin");
    grids_->push_grid(testing::no_win_grid());
    key(Qt::Key_Return);
    EXPECT_TRUE(state().is_spinning);
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));

    // F1 opens the keys window; Escape closes it.
    key(Qt::Key_F1);
    auto* keys = top_level<KeysWindow>();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->list()->topLevelItemCount(), static_cast<int>(m_->actions().key_rows().size()));
    testing::save_shot(keys, "keys_window.png");
    key(Qt::Key_Escape, {}, keys);
    EXPECT_EQ(top_level<KeysWindow>(), nullptr);
}

// The ring: gold outside a black line around the marked control, only after keyboard moves; the
// next mouse press takes it away, and Space is SPIN again.
TEST_F(KeyboardWindow, FocusRingIsShownForTheKeyboardOnly) {
    open();
    EXPECT_EQ(focus_ring_overlay(), nullptr);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    GameButton* bright = button("btn_bright");
    ASSERT_EQ(keyboard_focus_widget(), bright);
    QWidget* ring = focus_ring_overlay();
    ASSERT_NE(ring, nullptr);
    const int out = FOCUS_RING_WIDTH + FOCUS_RING_GAP;
    const QRect control(bright->mapTo(m_.get(), QPoint(0, 0)), bright->size());
    EXPECT_EQ(ring->geometry(), control.adjusted(-out, -out, out, out));
    testing::save_shot(m_.get(), "focus_ring.png");
    const QImage shot = m_->grab().toImage();
    const int y = control.center().y();
    EXPECT_EQ(QColor(shot.pixel(control.left() - 1, y)), hex_color(style::FOCUS_RING_EDGE));
    EXPECT_EQ(QColor(shot.pixel(control.left() - 2, y)), hex_color(style::FOCUS_RING_GOLD));
    EXPECT_EQ(QColor(shot.pixel(control.left() - 3, y)), hex_color(style::FOCUS_RING_GOLD));
    EXPECT_EQ(QColor(shot.pixel(control.center().x(), control.top() - 3)), hex_color(style::FOCUS_RING_GOLD));

    // A mouse press anywhere: no ring, and Space spins rather than pressing the focused button.
    QTest::mouseClick(testing::cell_at(*m_, 1, 1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(focus_ring_overlay(), nullptr);
    EXPECT_EQ(keyboard_focus_widget(), nullptr);
    grids_->push_grid(testing::no_win_grid());
    const int theme = state().settings.theme();
    key(Qt::Key_Space);
    EXPECT_TRUE(state().is_spinning);
    EXPECT_EQ(state().settings.theme(), theme);
    // The next Tab shows where the focus is before moving it.
    key(Qt::Key_Tab);
    EXPECT_EQ(keyboard_focus_widget(), bright);
}

// The ring stands out against every colour a button or window of the game has: the gold against
// the dark ones, the black line against the bright ones.
TEST(FocusRing, ContrastAgainstEveryButtonAndBackground) {
    const char* buttons[] = {"#2E4C3E", "#512DA8", "#00838F", "#1B5E20", "#FF6F00", "#D84315", "#B71C1C",
                             "#37474F", "#E65100", "#212121", "#00E676", "#69F0AE", "#FFA000", "#FFD700",
                             "#FFE082", "#00897B", "#1C2E24", "#0070BA", "#003087", "#1976D2", "#424242",
                             "#F0F0F0", "#3E6A55"};
    for (const char* b : buttons) {
        const QColor c(QString::fromLatin1(b));
        EXPECT_GE(std::max(contrast_ratio(hex_color(style::FOCUS_RING_GOLD), c), contrast_ratio(hex_color(style::FOCUS_RING_EDGE), c)), 3.0)
            << b;
    }
    // Around the controls: the window and panel backgrounds of every theme.
    const char* backgrounds[] = {"#1F2622", "#030A06", "#061A10", "#0E301F", "#040D08", "#0A1E14", "#123824",
                                 "#0B1E14", "#153624", "#081810", "#00140A"};
    for (const char* b : backgrounds)
        EXPECT_GE(contrast_ratio(hex_color(style::FOCUS_RING_GOLD), QColor(QString::fromLatin1(b))), 3.0) << b;
    EXPECT_NEAR(contrast_ratio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
}

// A bonus played from the keyboard alone: the panels' buttons take the keyboard, and it goes
// back to SPIN after them.
TEST_F(KeyboardWindow, KeyboardPlayerStartsAndCollectsABonus) {
    open();
    grids_->push_grid(trigger_grid());
    key(Qt::Key_Backtab, Qt::ShiftModifier);  // the last control first: SPIN
    ASSERT_EQ(focused(), "btn_spin");
    testing::save_shot(m_.get(), "focus_ring_spin.png");
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return testing::shown_panel(*m_) != nullptr; }));
    EXPECT_EQ(focused(), "btn_start");
    EXPECT_EQ(keyboard_focus_widget(), testing::shown_panel(*m_)->button());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(testing::shown_panel(*m_)->button())->text(QAccessible::Name),
              "Press to start free spins");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(testing::shown_panel(*m_))
                    ->text(QAccessible::Description)
                    .startsWith("YOU HIT 3 GOLD BONUS BALLS!\nSCATTER PAY: 61 CREDITS"));
    testing::save_shot(m_.get(), "focus_ring_trigger_panel.png");
    key(Qt::Key_Return);
    EXPECT_GT(state().free_spins_left, 0);
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::summary_panel; }));
    EXPECT_EQ(focused(), "btn_collect");
    key(Qt::Key_Space);
    EXPECT_EQ(m_->play().phase(), Phase::payout);
    EXPECT_EQ(focused(), "btn_spin") << "SKIP / CLAIM";
    key(Qt::Key_Return);
    EXPECT_EQ(m_->play().phase(), Phase::idle);
    EXPECT_EQ(state().credits, dir_.stats().balance);
}

// A mouse player never marked a control: Space and Return press the panel's button while it is up.
TEST_F(KeyboardWindow, SpaceAndReturnPressTheBonusPanelsButton) {
    open();
    grids_->push_grid(trigger_grid());
    click(button("btn_spin"));
    ASSERT_TRUE(run_until([&] { return testing::shown_panel(*m_) != nullptr; }));
    EXPECT_EQ(keyboard_focus_widget(), nullptr);
    key(Qt::Key_Space);
    EXPECT_GT(state().free_spins_left, 0) << "Space started the free games";
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::summary_panel; }));
    key(Qt::Key_Return);
    EXPECT_EQ(m_->play().phase(), Phase::payout) << "Return collected";
}

// Escape and Ctrl+W close each window of the game.
TEST_F(KeyboardWindow, EscapeAndCtrlWCloseTheGamesWindows) {
    auto history = std::shared_ptr<GameHistory>(GameHistory::open(dir_.path() / HISTORY_FILE, 1).release());
    open(history);
    struct Window {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> find;
    };
    const Window windows[] = {
        {"history", [&] { key(Qt::Key_H); }, [&] { return top_level<HistoryWindow>(); }},
        {"keys", [&] { key(Qt::Key_F1); }, [&] { return top_level<KeysWindow>(); }},
        {"pay table", [&] { click(button("btn_paytable")); }, [&] { return top_level<PaytableWindow>(); }},
        {"simulator", [&] { click(button("btn_simulate")); }, [&] { return top_level<SimulatorWindow>(); }},
    };
    for (const Window& w : windows) {
        for (const auto& [k, mods] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers{}},
                                      std::pair{Qt::Key_W, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
            w.open();
            QWidget* opened = w.find();
            ASSERT_NE(opened, nullptr) << w.name;
            key(k, mods, opened);
            EXPECT_EQ(w.find(), nullptr) << w.name << " with " << QKeySequence(k | mods).toString().toStdString();
        }
    }
}

// While autoplay runs, a click or a key in any window of the game stops it and does nothing else.
TEST_F(KeyboardWindow, AnyPressInAnyWindowStopsAutoplay) {
    auto history = std::shared_ptr<GameHistory>(GameHistory::open(dir_.path() / HISTORY_FILE, 1).release());
    open(history);
    m_->set_autoplay_asker([](QWidget*, const AutoplaySettings&) { return std::optional<AutoplaySettings>(AutoplaySettings{}); });
    key(Qt::Key_H);
    HistoryWindow* h = top_level<HistoryWindow>();
    ASSERT_NE(h, nullptr);
    for (bool by_key : {true, false}) {
        key(Qt::Key_A);
        ASSERT_TRUE(m_->play().screen().autoplay_running);
        if (by_key) key(Qt::Key_Escape, {}, h);
        else QTest::mouseClick(h->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
        QApplication::processEvents();
        EXPECT_FALSE(m_->play().screen().autoplay_running) << (by_key ? "a key" : "a click") << " in the history window";
        EXPECT_EQ(top_level<HistoryWindow>(), h) << "and nothing else: Escape did not close it";
        ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));
        clock_->advance(AUTOPLAY_STOP_HOLD_MS);
    }
}

// The history window follows play while it is open: each game shows as it ends.
TEST_F(KeyboardWindow, HistoryListFollowsGamesPlayedWhileItIsOpen) {
    auto history = std::shared_ptr<GameHistory>(GameHistory::open(dir_.path() / HISTORY_FILE, 1).release());
    open(history);
    key(Qt::Key_H);
    HistoryWindow* h = top_level<HistoryWindow>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->games().empty());
    grids_->push_grid(testing::paddle_line(2));
    click(button("btn_spin"));
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));
    ASSERT_EQ(h->games().size(), 1u);
    EXPECT_EQ(h->selected_game(), 0);
    EXPECT_EQ(h->shown_screen()->grid, testing::paddle_line(2));
    ASSERT_EQ(h->shown_screen()->lines.size(), 1u);
    EXPECT_EQ(h->shown_screen()->lines[0].symbol, Symbol::BLACK_PADDLE);
    auto* list = h->findChild<QTreeWidget*>(QStringLiteral("history_games"));
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

// The extras are mentioned once, at the first idle moment: after the welcome, or after a player
// who spun at once has read the spin's result.
TEST_F(KeyboardWindow, ExtrasAreMentionedAtTheFirstIdleMoment) {
    open();
    grids_->push_grid(testing::no_win_grid());
    clock_->advance(1000);
    click(button("btn_spin"));
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));
    const std::int64_t settled = clock_->now_ms();
    EXPECT_EQ(status(), "NO WIN. SERVE AGAIN!");
    clock_->advance(3999);
    EXPECT_EQ(status(), "NO WIN. SERVE AGAIN!") << "the result is read first";
    clock_->advance(1);
    EXPECT_EQ(status(), texts::extras_hint()) << "at " << clock_->now_ms() - settled << " ms after the result";
}

// What a screen reader reads, through the toolkit's accessibility interfaces: the status line as
// a status bar with its text, the reels as a table of symbol titles, the controls in words.
TEST_F(KeyboardWindow, ScreenReaderNamesEveryControlAndReadsTheReels) {
    open();
    QAccessibleInterface* status_line = QAccessible::queryAccessibleInterface(testing::child<QWidget>(*m_, "lbl_status"));
    ASSERT_NE(status_line, nullptr);
    EXPECT_EQ(status_line->role(), QAccessible::StatusBar);
    ASSERT_NE(status_line->textInterface(), nullptr);
    EXPECT_EQ(status_line->textInterface()->text(0, 7), "WELCOME");
    EXPECT_EQ(status_line->text(QAccessible::Name), texts::welcome());

    grids_->push_grid(testing::paddle_line(2));
    click(button("btn_spin"));
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::idle; }));
    QAccessibleInterface* reels = QAccessible::queryAccessibleInterface(testing::child<QWidget>(*m_, "grid_frame"));
    ASSERT_NE(reels, nullptr);
    ASSERT_NE(reels->tableInterface(), nullptr);
    EXPECT_EQ(reels->role(), QAccessible::Table);
    EXPECT_EQ(reels->tableInterface()->rowCount(), ROWS);
    EXPECT_EQ(reels->tableInterface()->columnCount(), COLS);
    const Grid g = testing::paddle_line(2);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            QAccessibleInterface* cell = reels->tableInterface()->cellAt(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name).toStdString(),
                      symbol_title(g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
            EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
        }

    // Every control has a name in words, none of them a sign or an emoji.
    for (GameButton* b : m_->findChildren<GameButton*>()) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(b);
        const QString name = i->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << b->objectName().toStdString();
        for (const char32_t c : name.toUcs4()) EXPECT_FALSE(is_emoji(c) || c == U'◀' || c == U'▶') << name.toStdString();
    }
    const auto name_of = [&](const char* w) {
        return QAccessible::queryAccessibleInterface(testing::child<QWidget>(*m_, w))->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name_of("btn_spin"), "Spin for 50 credits");
    EXPECT_EQ(name_of("lbl_credits_val"), "Balance 4,988 credits");
    EXPECT_EQ(name_of("lbl_win_val"), "Total win 38 credits");
    EXPECT_EQ(name_of("lbl_bet_val"), "Bet 50 credits");
}

// The whole game from the keyboard alone, as a player would go through it: paid spins, a bought
// bonus played and collected, every setting, the two resets with their questions, the top-up,
// and every window (pay table, simulator, history, autoplay, keys, the menu of extras).
TEST_F(KeyboardWindow, WholeGameFromTheKeyboardAlone) {
    dir_.load(testing::general_ini(1400, 0, BUY_BONUS_LOCK_SPINS));
    auto history = std::shared_ptr<GameHistory>(GameHistory::open(dir_.path() / HISTORY_FILE, 1).release());
    // The toolkit's own message boxes, answered with their keys.
    dialogs_ = nullptr;
    open(history);
    // A box is answered while its question runs; the main window takes the keyboard back after
    // it, as the desktop gives it back (the offscreen platform has no window manager to do it).
    const auto answer_next_box = [](Qt::Key k) {
        QTimer::singleShot(0, [k] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr) {
                ADD_FAILURE() << "no question asked";
                return;
            }
            QTest::keyClick(box->windowHandle(), k);
        });
    };
    const auto back_to_main = [this] {
        m_->activateWindow();
        QApplication::processEvents();
    };
    const auto press_and_answer = [&](Qt::Key answer) {
        answer_next_box(answer);
        key(Qt::Key_Return);
        back_to_main();
    };
    const auto idle = [this] { return m_->play().phase() == Phase::idle; };
    const auto tabs_to = [&](const char* name, Qt::Key k = Qt::Key_Tab) {
        for (int i = 0; i < 20 && focused() != name; ++i) key(k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        return focused() == name;
    };

    // Three paid spins, the second one winning; Return skips its count-up.
    grids_->push_grid(testing::no_win_grid());
    grids_->push_grid(testing::paddle_line(2));  // 38 credits
    grids_->push_grid(testing::no_win_grid());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), "btn_spin");
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until(idle));
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return state().is_rolling_up; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(idle());
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until(idle));
    EXPECT_EQ(state().credits, 1400 - 150 + 38);

    // Buy the bonus (the control before SPIN), start it, collect it.
    key(Qt::Key_Left);
    ASSERT_EQ(focused(), "btn_buy_bonus");
    for (int i = 0; i < 9; ++i) grids_->push_grid(testing::no_win_grid());
    key(Qt::Key_Return);
    EXPECT_EQ(state().credits, 1288 - 1200);
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::trigger_panel; }));
    EXPECT_EQ(focused(), "btn_start");
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return m_->play().phase() == Phase::summary_panel; }));
    EXPECT_EQ(focused(), "btn_collect");
    testing::save_shot(m_.get(), "tour_summary_panel.png");
    key(Qt::Key_Return);
    key(Qt::Key_Return);  // SPIN, now SKIP / CLAIM
    EXPECT_TRUE(idle());
    EXPECT_EQ(state().credits, 88 + 61);
    EXPECT_EQ(focused(), "btn_spin");

    // Every setting of the top row and the bet, each pressed with Return.
    ASSERT_TRUE(tabs_to("btn_sound"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.sound(), 3);
    ASSERT_TRUE(tabs_to("btn_bright"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.theme(), 2);
    ASSERT_TRUE(tabs_to("btn_volatility"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.mode(), 1);
    ASSERT_TRUE(tabs_to("btn_speed"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.speed(), 2);
    ASSERT_TRUE(tabs_to("btn_rtp_dec"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.rtp(), 94);
    ASSERT_TRUE(tabs_to("btn_rtp_inc"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().settings.rtp(), 95);
    ASSERT_TRUE(tabs_to("btn_reset_current"));
    press_and_answer(Qt::Key_Y);
    EXPECT_EQ(status(), "STATS FOR VOLATILE @ 95% RTP RESET TO ZERO.");
    ASSERT_TRUE(tabs_to("btn_reset_all"));
    press_and_answer(Qt::Key_Escape);  // thought better of it: No
    EXPECT_EQ(status(), "STATS FOR VOLATILE @ 95% RTP RESET TO ZERO.");
    press_and_answer(Qt::Key_Y);
    EXPECT_EQ(status(), "ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO.");
    ASSERT_TRUE(tabs_to("btn_bet_dec"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().bet_amount, 25);
    ASSERT_TRUE(tabs_to("btn_bet_inc"));
    for (int i = 0; i < 5; ++i) key(Qt::Key_Space);
    EXPECT_EQ(state().bet_amount, 150) << "more than the balance of 149";
    ASSERT_TRUE(tabs_to("btn_topup"));
    key(Qt::Key_Return);
    EXPECT_EQ(state().credits, 5000);

    // The windows: pay table (scrolled with the keys), simulator (its spins chosen with the
    // arrows), each closed with Escape.
    ASSERT_TRUE(tabs_to("btn_paytable", Qt::Key_Backtab));
    key(Qt::Key_Return);
    auto* paytable = top_level<PaytableWindow>();
    ASSERT_NE(paytable, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(paytable));
    paytable->resize(PAYTABLE_WIDTH, 400);  // a short screen: something to scroll
    QApplication::processEvents();
    key(Qt::Key_PageDown, {}, paytable);
    EXPECT_GT(testing::widgets(*paytable).canvas->verticalScrollBar()->value(), 0);
    key(Qt::Key_Escape, {}, paytable);
    EXPECT_EQ(top_level<PaytableWindow>(), nullptr);
    back_to_main();
    ASSERT_TRUE(tabs_to("btn_simulate", Qt::Key_Backtab));
    key(Qt::Key_Return);
    auto* sim = top_level<SimulatorWindow>();
    ASSERT_NE(sim, nullptr);
    testing::widgets(*sim).combo_spins->setFocus();
    key(Qt::Key_Down, {}, sim);
    EXPECT_EQ(sim->selected_spins(), SIM_SPIN_CHOICES[1].spins);
    key(Qt::Key_Tab, {}, sim);
    EXPECT_EQ(QApplication::focusWidget(), testing::widgets(*sim).btn_run);
    testing::save_shot(sim, "tour_simulator.png");
    key(Qt::Key_Escape, {}, sim);
    EXPECT_EQ(top_level<SimulatorWindow>(), nullptr);
    back_to_main();

    // The history: its list takes the arrows; Escape.
    key(Qt::Key_H);
    auto* h = top_level<HistoryWindow>();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->games().size(), 4u) << "three spins and the bought bonus";
    auto* list = h->findChild<QTreeWidget*>(QStringLiteral("history_games"));
    list->setFocus();
    key(Qt::Key_Down, {}, h);
    EXPECT_EQ(h->selected_game(), 1);
    testing::save_shot(h, "tour_history.png");
    key(Qt::Key_Escape, {}, h);
    EXPECT_EQ(top_level<HistoryWindow>(), nullptr);
    back_to_main();

    // Autoplay: Tab reaches the spin count, Space chooses it, the dialog starts it; a key stops it.
    m_->set_autoplay_asker(ask_autoplay_settings);
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<AutoplayDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) {
            ADD_FAILURE() << "no autoplay dialog";
            return;
        }
        QWindow* w = d->windowHandle();
        if (!QTest::qWaitForWindowActive(d)) ADD_FAILURE() << "the dialog never became active";
        const auto tab_to = [w](const char* name, bool back) {
            for (int i = 0; i < 20; ++i) {
                QWidget* f = QApplication::focusWidget();
                if (f != nullptr && f->objectName() == QLatin1String(name)) return;
                QTest::keyClick(w, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            }
            ADD_FAILURE() << "Tab never reached " << name;
        };
        tab_to("autoplay_spins_25", false);
        QTest::keyClick(w, Qt::Key_Space);
        testing::save_shot(d, "tour_autoplay_dialog.png");
        tab_to("autoplay_start", true);
        QTest::keyClick(w, Qt::Key_Return);
    });
    key(Qt::Key_A);
    back_to_main();
    ASSERT_TRUE(m_->play().screen().autoplay_running);
    EXPECT_EQ(button("btn_spin")->text(), "STOP (25)") << "the 25 spins chosen";
    clock_->advance(5000);
    key(Qt::Key_S);
    EXPECT_FALSE(m_->play().screen().autoplay_running);
    ASSERT_TRUE(run_until(idle));

    // The keys window, and the menu of extras from the Menu key.
    key(Qt::Key_F1);
    ASSERT_NE(top_level<KeysWindow>(), nullptr);
    key(Qt::Key_Escape, {}, top_level<KeysWindow>());
    back_to_main();
    clock_->advance(AUTOPLAY_STOP_HOLD_MS);
    // The Menu key (or Shift+F10): the desktop's platform turns it into a keyboard context menu
    // event for the focused control; the offscreen platform does not, so the event is sent here.
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(4, 4), focus->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(focus, &menu_key);
    }
    QMenu* menu = m_->game_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_NE(top_level<HistoryWindow>(), nullptr) << "the menu's first entry";
    key(Qt::Key_Escape, {}, top_level<HistoryWindow>());
    back_to_main();
}

// The 80th paid spin unlocks BUY BONUS: the refresh that enables it leaves the mark on SPIN.
TEST_F(KeyboardWindow, MarkStaysOnSpinWhenTheBonusUnlocks) {
    dir_.load(testing::general_ini(5000, 0, BUY_BONUS_LOCK_SPINS - 1));
    open();
    grids_->push_grid(testing::no_win_grid());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), "btn_spin");
    EXPECT_FALSE(button("btn_buy_bonus")->isEnabled());
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([this] { return m_->play().phase() == Phase::idle; }));
    EXPECT_TRUE(button("btn_buy_bonus")->isEnabled());
    EXPECT_EQ(focused(), "btn_spin");
}

TEST(SpokenDashboard, ShownTextsInWords) {
    MachineSettings top_row;
    top_row.set_sound(0);
    top_row.set_mode(2);
    top_row.set_speed(5);
    top_row.set_rtp_index(0);
    Dashboard d{.top_row = top_row,
                .credits = 1234567,
                .bet = 500,
                .win = 0,
                .bonus_bank = 12000,
                .game_state = {GameStateRole::free_games, 3},
                .buy_bonus = {BuyRole::need, 41'250, false},
                .spin = {SpinRole::free_spin, 3, std::nullopt, false}};
    texts::SpokenDashboard s = texts::spoken_dashboard(d);
    EXPECT_EQ(s.credits, "Balance 1,234,567 credits");
    EXPECT_EQ(s.bet, "Bet 500 credits");
    EXPECT_EQ(s.win, "Total win 0 credits");
    EXPECT_EQ(s.bonus, "Bonus bank 12,000 credits");
    EXPECT_EQ(s.game_state, "Game state: free games, 3 left");
    EXPECT_EQ(s.spin, "Free spin, 3 left");
    EXPECT_EQ(s.buy_bonus, "Buy bonus: needs 41,250 credits");
    EXPECT_EQ(s.sound, "Sound off");
    EXPECT_EQ(s.bright, "Brightness medium");
    EXPECT_EQ(s.mode, "Mode extreme");
    EXPECT_EQ(s.speed, "Speed 6x");
    EXPECT_EQ(s.rtp, "Target RTP 88%");

    const struct {
        SpinButton spin;
        const char* spoken;
    } spins[] = {{{SpinRole::spin, 50, std::nullopt, true}, "Spin for 50 credits"},
                 {{SpinRole::skip, 0, std::nullopt, true}, "Skip the count-up"},
                 {{SpinRole::spin, 50, 1, true}, "Stop autoplay, 1 spin left"},
                 {{SpinRole::spin, 50, 250, true}, "Stop autoplay, 250 spins left"}};
    for (const auto& c : spins) {
        d.spin = c.spin;
        EXPECT_EQ(texts::spoken_dashboard(d).spin, c.spoken);
    }
    d.buy_bonus = {BuyRole::offer, 1200, true};
    EXPECT_EQ(texts::spoken_dashboard(d).buy_bonus, "Buy bonus for 1,200 credits");
    d.buy_bonus = {BuyRole::locked, 1, false};
    EXPECT_EQ(texts::spoken_dashboard(d).buy_bonus, "Buy bonus: locked for 1 more spin");
    d.game_state = {};
    EXPECT_EQ(texts::spoken_dashboard(d).game_state, "Game state: base game");
    EXPECT_EQ(texts::spoken_cell(Symbol::WILD, 5), std::string(symbol_title(Symbol::WILD)) + " 5x");
    EXPECT_EQ(texts::spoken_cell(Symbol::WILD, 1), std::string(symbol_title(Symbol::WILD)));
    EXPECT_EQ(texts::spoken_cell(std::nullopt, 1), "empty");
}

}  // namespace
}  // namespace slot
