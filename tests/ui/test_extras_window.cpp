// The extras in the real window: the right-click menu, the keys H and A, autoplay stopped by any
// press, the one mention of the extras at start, and a game resumed when the window opens.
#define QTEST_QPA_MOUSE_HANDLING  // presses travel the real path: platform window first, then widgets
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/doubles.h"
#include "tests/play/play_rig.h"
#include "store/game_history.h"
#include "tests/play/recording_view.h"
#include "tests/support/grab_to_file.h"
#include "tests/ui/window_widgets.h"
#include "ui/game_actions.h"
#include "ui/history_window.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/texts.h"

namespace slot {
namespace {

using S = Symbol;
using testing::no_win_grid;

using testing::save_shot;

// Each test opens a real PingPongSlotMachine over a fresh stats folder. Time, reel grids and
// sounds come from doubles shared through shared_ptr, so the test drives the clock and chooses
// each outcome.
class ExtrasWindow : public ::testing::Test {
protected:
    // Fresh stats before each test, so no test sees another test's balance or resume flag.
    void SetUp() override { dir_.load_fresh(); }
    void TearDown() override { m_.reset(); }

    // With with_history false, history_ is left as it stands; it is null only when a test has
    // reset it first.
    void open(bool with_history = true) {
        if (with_history)
            history_ = std::shared_ptr<GameHistory>(GameHistory::open(dir_.path() / HISTORY_FILE, 1).release());
        m_ = std::make_unique<PingPongSlotMachine>(
            Platform{clock_, grids_, nullptr, nullptr, nullptr, sounds_, dir_.store, history_});
        m_->show();
        // Keys and clicks are sent only after the window is exposed, so they reach a mapped
        // platform window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_.get()));
    }
    void key(Qt::Key k) {
        // Keys go to the platform window, and processEvents lets shortcut handling finish before
        // the test checks anything.
        QTest::keyClick(m_->windowHandle(), k);
        QApplication::processEvents();
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    QString status() { return testing::child<FitLabel>(*m_, "lbl_status")->text(); }
    QString spin_text() { return testing::child<GameButton>(*m_, "btn_spin")->text(); }
    // Returns the first visible HistoryWindow among the top-level widgets, or null when there is
    // none.
    HistoryWindow* history_window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = dynamic_cast<HistoryWindow*>(w); h && h->isVisible()) return h;
        return nullptr;
    }

    testing::StatsDir dir_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<testing::ScriptedGridSource> grids_ = std::make_shared<testing::ScriptedGridSource>();
    std::shared_ptr<testing::RecordingSoundCues> sounds_ = std::make_shared<testing::RecordingSoundCues>();
    std::shared_ptr<GameHistory> history_;
    std::unique_ptr<PingPongSlotMachine> m_;
};

TEST_F(ExtrasWindow, RightClickMenuOffersWhatCanBeDoneNow) {
    open();
    QWidget* cell = testing::cell_at(*m_, 1, 1);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), cell->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(cell, &ev);
    // A name that is not in the menu counts as disabled.
    const auto enabled = [&](const char* name) {
        for (QAction* a : m_->game_menu()->actions())
            if (a->objectName() == QLatin1String(name)) return a->isEnabled();
        return false;
    };
    QMenu* menu = m_->game_menu();
    ASSERT_NE(menu, nullptr);
    // Only the text before the tab is compared; anything after the tab is left unchecked.
    EXPECT_EQ(menu->actions()[0]->text().section('\t', 0, 0), "Game history…");
    for (const char* name : {"menu_history", "menu_autoplay", "menu_keys", "menu_spin", "menu_bet_up", "menu_bet_down"})
        EXPECT_TRUE(enabled(name)) << name;
    menu->close();

    // A scripted grid is queued for the spin, and the clock is not advanced, so the reels are
    // still turning when the menu is asked for again.
    grids_->push_grid(no_win_grid());
    m_->play().on_spin_button_clicked();
    QApplication::sendEvent(cell, &ev);
    ASSERT_NE(m_->game_menu(), nullptr);
    EXPECT_FALSE(enabled("menu_autoplay")) << "autoplay starts from idle only";
    EXPECT_FALSE(enabled("menu_spin")) << "as SPIN, while the reels turn";
    EXPECT_TRUE(enabled("menu_keys"));
    m_->game_menu()->close();
}

TEST_F(ExtrasWindow, KeyHOpensOneHistoryWindowAndWithoutHistoryNothing) {
    open();
    key(Qt::Key_H);
    HistoryWindow* first = history_window();
    ASSERT_NE(first, nullptr);
    save_shot(first, "history_from_key.png");
    key(Qt::Key_H);
    // A second H press must return the same window, not open a new one.
    EXPECT_EQ(history_window(), first) << "raised, not a second one";
    first->close();
    QApplication::processEvents();

    // The window is dropped before the history, so that reopening with false leaves the machine
    // with no history at all.
    m_.reset();
    history_.reset();
    open(false);
    key(Qt::Key_H);
    EXPECT_EQ(history_window(), nullptr);
}

TEST_F(ExtrasWindow, KeyAStartsAutoplayAndAnyPressStopsIt) {
    open();
    for (int i = 0; i < 30; ++i) grids_->push_grid(no_win_grid());
    int asked = 0;
    // This replaces the settings dialog: it counts how often it is asked and always answers with
    // 10 spins.
    m_->set_autoplay_asker([&](QWidget*, const AutoplaySettings&) {
        ++asked;
        AutoplaySettings s;
        s.spins = 10;
        return std::optional<AutoplaySettings>(s);
    });
    key(Qt::Key_A);
    ASSERT_EQ(asked, 1);
    ASSERT_TRUE(m_->play().screen().autoplay_running);
    EXPECT_EQ(spin_text(), "STOP (10)");
    // Six virtual seconds are enough for autoplay to start at least two spins on its own.
    clock_->advance(6000);
    const auto draws = grids_->draw_calls.size();
    EXPECT_GE(draws, 2u) << "autoplay presses SPIN on its own";

    // A click that only stops autoplay still counts as one press.
    const int presses = m_->presses_seen();
    click(testing::cell_at(*m_, 2, 3));
    EXPECT_FALSE(m_->play().screen().autoplay_running);
    EXPECT_EQ(m_->presses_seen(), presses + 1);
    EXPECT_EQ(status(), "AUTOPLAY STOPPED");
    // After the stop, a minute of virtual time allows at most one more draw: the spin already
    // under way.
    clock_->advance(60'000);
    EXPECT_LE(grids_->draw_calls.size(), draws + 1) << "only the spin under way finishes";
    EXPECT_EQ(spin_text(), "SPIN (50 CR)");

    // A key stops it too, and is used up: space does not also spin.
    key(Qt::Key_A);
    ASSERT_TRUE(m_->play().screen().autoplay_running);
    clock_->advance(100);
    key(Qt::Key_Space);
    EXPECT_FALSE(m_->play().screen().autoplay_running);
}

TEST_F(ExtrasWindow, ExtrasAreMentionedOnceAfterTheWelcome) {
    open();
    EXPECT_EQ(status(), texts::welcome());
    // The welcome text gives way to the extras hint by 4000 ms. The hint then stays, with nothing
    // else shown after it.
    clock_->advance(4000);
    EXPECT_EQ(status(), texts::extras_hint());
    clock_->advance(60'000);
    EXPECT_EQ(status(), texts::extras_hint()) << "said once, no notice to follow";
}

TEST_F(ExtrasWindow, InterruptedSpinIsSettledWhenTheWindowOpens) {
    {
        // A machine dropped while its reels turn, as a kill leaves it.
        testing::RecordingView v;
        // A bare PlayController with no window spins and is destroyed 100 ms into the spin,
        // leaving the saved stats mid-spin.
        PlayController doomed(v, Platform{clock_, grids_, std::make_shared<testing::RecordingDialogs>(), nullptr, nullptr,
                                          sounds_, dir_.store});
        doomed.start();
        Grid g = no_win_grid();
        g[0][0] = g[0][1] = S::BLACK_PADDLE;  // 38 credits at bet 50
        grids_->push_grid(g);
        doomed.on_spin_button_clicked();
        clock_->advance(100);
    }
    // The store is reloaded from its file, so the window sees only what was saved to disk.
    dir_.store = std::make_shared<StatsStore>(dir_.file());
    dir_.store->load_or_init_ini();
    open();
    EXPECT_EQ(status(), "RESUMING INTERRUPTED SPIN: SETTLING ITS RESULT.");
    save_shot(m_.get(), "resumed_spin.png");
    // At open, the balance shown already has the bet of 50 taken out. Once the spin settles, the
    // 38-credit win makes it 4950 + 38 = 4988, and the resume flag is cleared.
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_credits_val")->text(), "4950");
    clock_->advance(60'000);
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_credits_val")->text(), "4988");
    EXPECT_EQ(dir_.stats().balance, 4988);
    EXPECT_FALSE(dir_.stats().resume);
}

}  // namespace
}  // namespace slot
