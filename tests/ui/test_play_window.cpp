// The play in the real window: presses and the space bar during a roll-up, the bonus panels with
// their buttons, the highlight on the cells, and the balance written when the window closes.
#define QTEST_QPA_MOUSE_HANDLING  // presses travel the real path: platform window first, then widgets
#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"
#include "tests/support/grab_to_file.h"
#include "tests/ui/window_widgets.h"
#include "ui/pingpong_slot_machine.h"

namespace slot {
namespace {

using S = Symbol;

// Builds a grid whose five columns each hold a single symbol in every row, five different symbols
// in all, which the tests use as the spin that pays nothing.
Grid no_win_grid() {
    Grid g{};
    constexpr std::array<Symbol, COLS> cols{S::SCOREBOARD, S::BARRIER, S::RED_CARD, S::BALL_1STAR, S::BALL_2STAR};
    // Every row gets the same column pattern, so column c is uniform from top to bottom and no row
    // can line up a pair.
    for (auto& row : g)
        for (int c = 0; c < COLS; ++c) row[static_cast<std::size_t>(c)] = cols[static_cast<std::size_t>(c)];
    return g;
}

Grid two_paddles() {
    Grid g = no_win_grid();
    // Only row 0, columns 0 and 1, change; WinHighlightOnTheCells expects exactly these two cells
    // to carry the win highlight.
    g[0][0] = g[0][1] = S::BLACK_PADDLE;  // one way of two: 38 credits at bet 50
    return g;
}

// Three gold balls, each in a different column and row; the trigger panel reports them as 3 gold
// bonus balls with a scatter pay of 61 credits.
Grid trigger_grid() {
    Grid g = no_win_grid();
    g[0][0] = g[1][1] = g[2][2] = S::GOLD_BALL;
    return g;
}

using testing::save_shot;

// Each test gets a fresh stats directory, a virtual clock it drives by hand, a grid source that
// draws the grids pushed into it, and recording sound cues, all handed to a shown machine.
class PlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.load_fresh();
        clock_ = std::make_shared<VirtualClock>();
        grids_ = std::make_shared<testing::ScriptedGridSource>();
        sounds_ = std::make_shared<testing::RecordingSoundCues>();
        m_ = std::make_unique<PingPongSlotMachine>(Platform{clock_, grids_, nullptr, nullptr, nullptr, sounds_, dir_.store});
        m_->show();
        // With QTEST_QPA_MOUSE_HANDLING defined, presses go through the platform window, so the
        // window must be exposed before any click can reach a widget.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_.get()));
    }
    void TearDown() override { m_.reset(); }

    // Clicks at the widget's centre, so the press and the release both land inside it.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    // The key goes to the window handle rather than to the focused widget, as a real key would;
    // processEvents then delivers whatever the press posted.
    void space() {
        QTest::keyClick(m_->windowHandle(), Qt::Key_Space);
        QApplication::processEvents();
    }
    SlotCellWidget* cell(int r, int c) const {
        return testing::cell_at(*m_, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    }
    // A base win of 38 settled and rolling up.
    void win_rolling_up() {
        // Queued before the click, so this grid is the one the spin draws.
        grids_->push_grid(two_paddles());
        click(testing::child<GameButton>(*m_, "btn_spin"));
        // Advancing the clock by 1200 settles the reels; the assert confirms the 38 credit win has
        // gone into its roll-up.
        clock_->advance(1200);
        ASSERT_TRUE(m_->play().state().is_rolling_up);
    }
    void to_trigger_panel() {
        grids_->push_grid(trigger_grid());
        click(testing::child<GameButton>(*m_, "btn_spin"));
        // The extra 5000 after the reel stop gives the trigger time to raise its panel before the
        // assert.
        clock_->advance(1200 + 5000);
        ASSERT_TRUE(testing::shown_panel(*m_));
    }

    testing::StatsDir dir_;
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<testing::ScriptedGridSource> grids_;
    std::shared_ptr<testing::RecordingSoundCues> sounds_;
    std::unique_ptr<PingPongSlotMachine> m_;
};

// Balance traced: 5000 minus the 50 stake is 4950 during the roll-up; the skip adds 38 for 4988
// and writes it to the stats file; the next real spin takes 50 more for 4938.
TEST_F(PlayWindow, PressOnAReelCellSkipsTheRollUpAndSwallowsTheNextSpin) {
    win_rolling_up();
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_spin")->text(), "SKIP / CLAIM ⏩");
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_status")->text(), "WIN: 38 CREDITS!");
    EXPECT_EQ(dir_.stats().balance, 4950);

    // Any reel cell is enough; a press on a cell during a roll-up skips it.
    click(cell(2, 2));
    EXPECT_FALSE(m_->play().state().is_rolling_up);
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_credits_val")->text(), "4988");
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_win_val")->text(), "38");
    EXPECT_EQ(dir_.stats().balance, 4988);
    EXPECT_TRUE(testing::child<GameButton>(*m_, "btn_spin")->isEnabled());
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_spin")->text(), "SPIN (50 CR)");

    grids_->push_grid(no_win_grid());
    // The first click after a skip made on a cell starts nothing: credits stay at 4988 and no spin
    // begins.
    click(testing::child<GameButton>(*m_, "btn_spin"));  // swallowed
    EXPECT_FALSE(m_->play().state().is_spinning);
    EXPECT_EQ(m_->play().state().credits, 4988);
    click(testing::child<GameButton>(*m_, "btn_spin"));  // spins
    EXPECT_TRUE(m_->play().state().is_spinning);
    EXPECT_EQ(m_->play().state().credits, 4938);
}

// Here the press that skips lands on SPIN itself, and its release clears the interrupt flag, so
// the very next click spins.
TEST_F(PlayWindow, PressOnSpinSkipsAndStartsNoSpin) {
    win_rolling_up();
    click(testing::child<GameButton>(*m_, "btn_spin"));
    EXPECT_FALSE(m_->play().state().is_rolling_up);
    EXPECT_FALSE(m_->play().state().is_spinning);
    EXPECT_FALSE(m_->play().state()._just_interrupted) << "the release cleared the flag the press set";
    // Still one draw: the skip drew no grid.
    EXPECT_EQ(grids_->draw_calls.size(), 1u);
    grids_->push_grid(no_win_grid());
    click(testing::child<GameButton>(*m_, "btn_spin"));
    EXPECT_TRUE(m_->play().state().is_spinning);
}

TEST_F(PlayWindow, SpaceBarIsAClickOnSpin) {
    // Idle: a spin.
    grids_->push_grid(two_paddles());
    // With the focus on the plus button, the bet must stay at 50, which proves space went to SPIN.
    testing::child<GameButton>(*m_, "btn_bet_inc")->setFocus();  // space on a focused button must not click that button
    space();
    EXPECT_TRUE(m_->play().state().is_spinning);
    EXPECT_EQ(m_->play().state().bet_amount, 50);
    // While the reels run the button is disabled: nothing.
    space();
    // Still one draw, since SPIN is disabled while the reels run.
    EXPECT_EQ(grids_->draw_calls.size(), 1u);
    // During the roll-up: a skip, and nothing is left armed, as with a mouse click on SPIN.
    clock_->advance(1200);
    ASSERT_TRUE(m_->play().state().is_rolling_up);
    space();
    EXPECT_FALSE(m_->play().state().is_rolling_up);
    EXPECT_FALSE(m_->play().state()._just_interrupted);
    EXPECT_EQ(grids_->draw_calls.size(), 1u);
    grids_->push_grid(no_win_grid());
    space();
    EXPECT_EQ(grids_->draw_calls.size(), 2u);
    // Held down, it does not repeat.
    clock_->advance(1200);
    // The last argument marks the event as auto-repeat, the kind a held key sends; it must start
    // no spin.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(m_->windowHandle(), &repeat);
    EXPECT_EQ(grids_->draw_calls.size(), 2u);
}

// The pixel of a button's grab nearest to `colour`, as a distance (sum over the channels): a
// text drawn in that colour has pixels of it at the heart of its strokes.
int nearest_to(QWidget* button, const QColor& colour) {
    const QImage img = button->grab().toImage();
    // 3 * 255 is the largest possible distance, reached only by the opposite colour on every
    // channel.
    int best = 3 * 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Manhattan distance over red, green and blue; one pixel close enough is all the
            // caller needs.
            best = std::min(best, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                      std::abs(c.blue() - colour.blue()));
        }
    return best;
}

TEST_F(PlayWindow, DisabledSpinAndBetButtonsKeepTheirTextColour) {
    // From 50 the bet drops to 25, which leaves the minus button disabled.
    m_->play().decrease_bet();  // 25: the minus button is disabled, the plus button not
    ASSERT_FALSE(testing::child<GameButton>(*m_, "btn_bet_dec")->isEnabled());
    ASSERT_TRUE(testing::child<GameButton>(*m_, "btn_bet_inc")->isEnabled());
    EXPECT_LE(nearest_to(testing::child<GameButton>(*m_, "btn_bet_dec"), Qt::white), 24) << "white text, as on the enabled one";
    EXPECT_LE(nearest_to(testing::child<GameButton>(*m_, "btn_bet_inc"), Qt::white), 24);

    grids_->push_grid(no_win_grid());
    click(testing::child<GameButton>(*m_, "btn_spin"));
    ASSERT_TRUE(m_->play().state().is_spinning);
    ASSERT_FALSE(testing::child<GameButton>(*m_, "btn_spin")->isEnabled());
    EXPECT_LE(nearest_to(testing::child<GameButton>(*m_, "btn_spin"), Qt::black), 24) << "black text on the green face";
    save_shot(m_.get(), "spin_disabled.png");

    // During a roll-up both bet buttons are disabled, and keep their white text.
    clock_->advance(1200);
    // The clock advance settles the no-win spin first, so win_rolling_up can start a new spin from
    // idle.
    win_rolling_up();
    ASSERT_FALSE(testing::child<GameButton>(*m_, "btn_bet_inc")->isEnabled());
    EXPECT_LE(nearest_to(testing::child<GameButton>(*m_, "btn_bet_inc"), Qt::white), 24);
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_spin")->text(), QString::fromUtf8("SKIP / CLAIM ⏩"));
    save_shot(m_.get(), "rollup_skip_claim.png");
}

TEST_F(PlayWindow, WinHighlightOnTheCells) {
    win_rolling_up();
    // Pressing cell (3, 4), which is outside the winning group, both skips the roll-up and serves
    // as the border reference for unhighlighted cells.
    click(cell(3, 4));  // skip
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_status")->text(), "LINE WIN: Black Paddle (2-in-a-row) × 1 Ways = 38 CR");
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const bool in_group = r == 0 && c < 2;
            // Cells in the group get the gold border, and every other cell keeps the same border
            // as cell (3, 4).
            EXPECT_EQ(cell(r, c)->items().border.name().toUpper(), in_group ? "#FFD700" : cell(3, 4)->items().border.name().toUpper())
                << r << "," << c;
            EXPECT_EQ(cell(r, c)->items().tile.name().toUpper() == style::HIGHLIGHT_TILE, in_group);
        }
}

TEST_F(PlayWindow, TriggerPanelOverTheReelsAndItsStartButton) {
    to_trigger_panel();
    BonusPanelWidget* p = testing::shown_panel(*m_);
    EXPECT_EQ(p->parentWidget(), testing::child<QFrame>(*m_, "main_container"));
    EXPECT_EQ(p->QWidget::size(), QSize(530, 390));
    EXPECT_TRUE(p->isVisible());
    const QPoint centre = p->geometry().center();
    // Centred inside main_container to within one pixel either way, which allows for integer
    // rounding.
    EXPECT_LE(std::abs(centre.x() - testing::child<QFrame>(*m_, "main_container")->rect().center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - testing::child<QFrame>(*m_, "main_container")->rect().center().y()), 1);
    EXPECT_EQ(p->title()->text(), "🏆 GRAND SLAM BONUS! 🏆");
    EXPECT_TRUE(p->info()->text().startsWith("YOU HIT 3 GOLD BONUS BALLS!\nSCATTER PAY: 61 CREDITS\n"));
    EXPECT_EQ(p->button()->text(), "PRESS TO START FREE SPINS 🏓");
    EXPECT_EQ(p->button()->background().name().toUpper(), "#00E676");
    EXPECT_EQ(p->button()->pressed_background().name().toUpper(), "#69F0AE");
    // Every child fits inside the panel.
    for (QWidget* w : {static_cast<QWidget*>(p->title()), static_cast<QWidget*>(p->info()),
                       static_cast<QWidget*>(p->button())})
        EXPECT_TRUE(p->contentsRect().contains(w->geometry())) << w->metaObject()->className();
    // The panel lies over the reels.
    const QRect grid_rect(testing::child<QFrame>(*m_, "grid_frame")->mapTo(testing::child<QFrame>(*m_, "main_container"), QPoint(0, 0)), testing::child<QFrame>(*m_, "grid_frame")->size());
    EXPECT_TRUE(p->geometry().intersects(grid_rect));

    // SPIN is disabled while the panel is up, and the bonus keeps its stake: the bet buttons are
    // off and MODE changes nothing. The space bar means the panel's button.
    EXPECT_FALSE(testing::child<GameButton>(*m_, "btn_spin")->isEnabled());
    EXPECT_EQ(grids_->draw_calls.size(), 1u);
    for (const char* bet : {"btn_bet_dec", "btn_bet_inc"}) {
        EXPECT_FALSE(testing::child<GameButton>(*m_, bet)->isEnabled()) << bet;
        // Clicks on the disabled bet buttons must leave the bet at 50.
        click(testing::child<GameButton>(*m_, bet));
    }
    click(testing::child<GameButton>(*m_, "btn_volatility"));
    EXPECT_EQ(m_->play().state().bet_amount, 50);
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_volatility")->text(), "MODE: CLASSIC");

    grids_->push_grid(no_win_grid());
    // While the panel is up, space presses its start button: 8 free spins begin and the grid
    // source is drawn a second time.
    space();
    EXPECT_EQ(m_->play().state().free_spins_left, 8);
    EXPECT_TRUE(m_->play().state().is_spinning);
    EXPECT_EQ(grids_->draw_calls.size(), 2u);
    // The panel goes away by deferred deletion, so pending deletes are flushed before checking
    // that it is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE((testing::shown_panel(*m_) == nullptr)) << "the panel is destroyed";
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_mode_val")->text(), "FREE (8)");
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_spin")->text(), "FREE SPIN (8)");
}

TEST_F(PlayWindow, SummaryPanelAndItsCollectButton) {
    to_trigger_panel();
    // One no-win grid for each of the 8 free spins.
    for (int i = 0; i < 8; ++i) grids_->push_grid(no_win_grid());
    click(testing::shown_panel(*m_)->button());
    while (!m_->play().state().bonus_overlay && clock_->next_due_in() >= 0) clock_->advance(clock_->next_due_in());
    ASSERT_TRUE(testing::shown_panel(*m_));
    BonusPanelWidget* p = testing::shown_panel(*m_);
    EXPECT_EQ(p->kind(), BonusPanel::Kind::summary);
    EXPECT_EQ(p->QWidget::size(), QSize(520, 340));
    EXPECT_EQ(p->title()->text(), "🎉 CHAMPIONSHIP COMPLETE! 🎉");
    // 61 is the scatter pay alone, since none of the eight free spins paid anything.
    EXPECT_EQ(p->info()->text(), "ALL FREE SPINS PLAYED!\n\nTOTAL ACCUMULATED WIN:\n61 CREDITS");
    EXPECT_EQ(p->button()->text(), "COLLECT BONUS PAYOUT 💰");
    EXPECT_EQ(p->button()->background().name().toUpper(), "#FFD700");
    EXPECT_EQ(p->button()->pressed_background().name().toUpper(), "#FFE082");
    EXPECT_EQ(testing::child<GameButton>(*m_, "btn_spin")->text(), "FREE SPIN (1)");
    EXPECT_FALSE(testing::child<GameButton>(*m_, "btn_spin")->isEnabled());

    // Collecting starts a roll-up of the 61 credits instead of paying them at once.
    click(p->button());
    EXPECT_TRUE(m_->play().state().is_rolling_up);
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_status")->text(), "ROLLING OVER 61 BONUS CREDITS! (CLICK TO SKIP)");
    click(testing::child<QLabel>(*m_, "lbl_header"));  // a press anywhere skips
    EXPECT_FALSE(m_->play().state().is_rolling_up);
    // 4950 after the trigger stake, plus 61, gives 5011 in both the label and the stats file.
    EXPECT_EQ(testing::child<FitLabel>(*m_, "lbl_credits_val")->text(), "5011");
    EXPECT_EQ(dir_.stats().balance, 5011);
}

TEST_F(PlayWindow, ClosingDuringARollUpWritesTheBalance) {
    win_rolling_up();
    // Only part of the roll-up has run, so the stats file still holds the pre-win 4950.
    clock_->advance(35 * 3);
    EXPECT_EQ(dir_.stats().balance, 4950);
    m_->close();
    // Closing finishes the win into the stats: 4950 plus 38.
    EXPECT_EQ(dir_.stats().balance, 4988);
    // The CLASSIC_95% entry holds the pair 50 and 38, which are this spin's stake and its win.
    EXPECT_EQ(dir_.stats().combo("CLASSIC_95%"), (std::pair<std::int64_t, std::int64_t>(50, 38)));
    // The close also leaves no timer pending on the virtual clock.
    EXPECT_EQ(clock_->pending_count(), 0u);
}

}  // namespace
}  // namespace slot
