// The main window as construction leaves it, its themes, and the window-wide press hook.
#define QTEST_QPA_MOUSE_HANDLING  // presses travel the real path: platform window first, then widgets
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/symbols.h"
#include "tests/play/play_rig.h"
#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"
#include "tests/ui/window_widgets.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/themes.h"

namespace slot {
namespace {

// Reads the colours the widget's palette fills it with and writes in, as upper-case "#RRGGBB", so
// they compare directly against the literal colours and theme strings below. These checks look at
// the palette, so a colour that only a style sheet sets would not show up here.
QString bg(QWidget* w) { return w->palette().color(QPalette::Window).name().toUpper(); }
QString fg(QWidget* w) { return w->palette().color(QPalette::WindowText).name().toUpper(); }
// Formats the same way for a colour a GameButton or a cell item hands back directly, such as
// background, foreground, pressed background, tile or border.
QString hex(const QColor& c) { return c.name().toUpper(); }

// The builders take the text colour, then the background, each as a type of its own: the two
// swapped, or given as bare texts, do not compile.
template <class... A>
concept label_from = requires(A... a) { kit::make_label(a...); };
// Each concept holds exactly when the builder call compiles with those argument types. The
// static_asserts can therefore pin down which argument orders the builders accept without building
// any widget.
template <class... A>
concept button_from = requires(A... a) { kit::make_button(a...); };
// The accepted order is text colour then background, and the text may be a std::string_view or a
// QString.
static_assert(label_from<QWidget*, std::string_view, const QFont&, Fg, Bg>);
static_assert(label_from<QWidget*, QString, const QFont&, Fg, Bg>);
// Swapping Bg and Fg must fail to compile, and so must passing both colours as bare const char*. A
// colour therefore can never slip in as an untyped string.
static_assert(!label_from<QWidget*, std::string_view, const QFont&, Bg, Fg>);
static_assert(!label_from<QWidget*, std::string_view, const QFont&, const char*, const char*>);
static_assert(button_from<QWidget*, std::string_view, const QFont&, Fg, Bg>);
static_assert(!button_from<QWidget*, std::string_view, const QFont&, Bg, Fg>);
// The same rule holds for an existing button: through a member-function pointer, set_colors must
// not be callable with Bg before Fg.
static_assert(!std::is_invocable_v<decltype(&GameButton::set_colors), GameButton*, Bg, Fg>);

// Each test builds its machine on a fresh virtual clock, scripted grid source, recording dialogs
// and stats directory. The fixture keeps its own shared pointers, so it can still drive time,
// queue grids and set dialog answers after the window has taken them.
class Window : public ::testing::Test {
protected:
    // A paid spin whose win of 38 credits is counting up.
    void start_a_roll_up(PingPongSlotMachine& m) {
        // The queued grid is what the next spin lands on. Advancing the virtual clock by 1200 lets
        // the reels finish so the win starts counting. The ASSERT stops any caller whose later
        // steps need a roll-up in progress.
        grids_->push_grid(testing::paddle_line(2));
        m.play().on_spin_button_clicked();
        clock_->advance(1200);
        ASSERT_TRUE(m.play().state().is_rolling_up);
    }
    // Runs before every test, so no queued grid, pending timer, dialog answer or stats value
    // carries over from an earlier test.
    void SetUp() override {
        dir_.load_fresh();
        clock_ = std::make_shared<VirtualClock>();
        grids_ = std::make_shared<testing::ScriptedGridSource>();
        dialogs_ = std::make_shared<testing::RecordingDialogs>();
    }
    // Passes null for the three Platform slots between the dialogs and the store. It shows the
    // window and waits for exposure, so geometry, grabs and QTest mouse events act on a mapped
    // window. It uses EXPECT because an ASSERT cannot sit in a function that returns a value.
    std::unique_ptr<PingPongSlotMachine> make() {
        auto m = std::make_unique<PingPongSlotMachine>(Platform{clock_, grids_, dialogs_, nullptr, nullptr, nullptr, dir_.store});
        m->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m.get()));
        return m;
    }

    testing::StatsDir dir_;  // no assets folder here: every symbol is the solid tile
    // Shared with the machine: pending_count and advance read and drive the timers the window and
    // the play schedule through it.
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<testing::ScriptedGridSource> grids_;
    std::shared_ptr<testing::RecordingDialogs> dialogs_;
};

// Checks the state a fresh stats file and an untouched window produce: title, fixed size, every
// top-row and control text, the first stat values, and the play state.
TEST_F(Window, ConstructionLeavesTheStartState) {
    auto m = make();
    EXPECT_EQ(m->windowTitle(), "Quorvin's Marlstone Table Tennis Slot");
    // Equal minimum and maximum sizes leave the layout no room to resize the window, and the
    // window then sits at that one size.
    EXPECT_EQ(m->minimumSize(), m->maximumSize()) << "not resizable";
    EXPECT_EQ(m->size(), m->minimumSize());

    EXPECT_EQ(testing::child<GameButton>(*m, "btn_sound")->text(), "VOL: 2");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_bright")->text(), "BRIGHT: MED");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_volatility")->text(), "MODE: CLASSIC");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_speed")->text(), "SPEED: 2x");
    EXPECT_EQ(testing::child<QLabel>(*m, "lbl_rtp_display")->text(), "RTP: 95%");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_rtp_dec")->text(), "◀");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_rtp_inc")->text(), "▶");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_simulate")->text(), "SIMULATE 📊");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_reset_current")->text(), "RESET ↺");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_reset_all")->text(), "RESET ALL ⚠️");
    EXPECT_EQ(testing::child<QLabel>(*m, "lbl_header")->text(), "🏓 MARLSTONE SLOTS 🏓");
    // The audit line is built from the mode, the RTP target and zero totals. Its RTP figure goes
    // through the two-decimal format, so zero shows as 0.00%.
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_sub")->text(), "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_status")->text(), "WELCOME TO QUORVIN'S MARLSTONE TABLE TENNIS SLOT! 1024 WAYS TO WIN.");

    // The first refresh: stat values, lock text, game state, top-up colours.
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_credits_val")->text(), "5000");
    // The bet starts at 50. The buy-bonus button is locked and disabled on a fresh file;
    // StatsFileValuesShowAtStart shows a loaded file unlocking it.
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_bet_val")->text(), "50 CR");
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_win_val")->text(), "0");
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_bonus_val")->text(), "0");
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_mode_val")->text(), "BASE GAME");
    EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_mode_val")), "#40C4FF");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_buy_bonus")->text(), "LOCKED (80)");
    EXPECT_FALSE(testing::child<GameButton>(*m, "btn_buy_bonus")->isEnabled());
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_buy_bonus")->background()), "#212121");
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_buy_bonus")->foreground()), "#757575");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_spin")->text(), "SPIN (50 CR)");
    EXPECT_TRUE(testing::child<GameButton>(*m, "btn_spin")->isEnabled());
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_spin")->background()), "#00E676");
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_spin")->foreground()), "#000000");
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_spin")->pressed_background()), "#69F0AE");
    // Top-up is disabled with 5000 credits. The top-up case in SettingsControlsRunTheirCommands
    // starts from a file with 20 banked so that the button is enabled.
    EXPECT_FALSE(testing::child<GameButton>(*m, "btn_topup")->isEnabled());
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_topup")->background()), "#1C2E24");
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_topup")->foreground()), "#526E60");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_topup")->text(), "TOP UP ➕");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_paytable")->text(), "PAY TABLE 📖");
    EXPECT_TRUE(testing::child<GameButton>(*m, "btn_bet_dec")->isEnabled());
    EXPECT_TRUE(testing::child<GameButton>(*m, "btn_bet_inc")->isEnabled());

    // Play state at its start values.
    EXPECT_EQ(m->play().state().credits, 5000);
    EXPECT_EQ(m->play().state().bet_amount, 50);
    EXPECT_FALSE(m->play().state().is_spinning || m->play().state().is_rolling_up);
    // Exactly one timer is pending, so any new timer scheduled at construction shows up here as a
    // failure.
    EXPECT_EQ(clock_->pending_count(), 1u) << "nothing is scheduled at start but the one mention of the extras";
}

// The script is pushed before make(), so the first grid the window draws during construction takes
// its symbols from it.
TEST_F(Window, FirstGridIsRegularWithoutBadgeOrHighlight) {
    std::vector<Symbol> script;
    // i % 11 cycles through the first eleven regular symbols. Entry 11 repeats entry 0, and so on.
    for (int i = 0; i < 20; ++i) script.push_back(REGULAR_SYMBOLS[static_cast<std::size_t>(i % 11)]);
    grids_->push_symbols(script);
    auto m = make();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            SlotCellWidget* cell = testing::cell_at(*m, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            ASSERT_TRUE(cell->current_symbol().has_value());
            // Cells read the script in row-major order. With five columns, for instance, cell (1,
            // 2) reads entry 1 * 5 + 2 = 7. The script must therefore hold at least ROWS * COLS
            // symbols.
            EXPECT_EQ(*cell->current_symbol(), script[static_cast<std::size_t>(r * COLS + c)]);
            EXPECT_EQ(cell->multiplier(), 1);
            EXPECT_FALSE(cell->items().badge);
            EXPECT_EQ(cell->items().border_width, 2);
            EXPECT_EQ(hex(cell->items().tile), "#0A1F16");
            EXPECT_EQ(cell->side(), 110);
            EXPECT_EQ(cell->size(), QSize(110, 110));
        }
}

TEST_F(Window, LayoutOfGridBoxesAndButtons) {
    auto m = make();
    // Cells: row r lies below row r-1, column c right of column c-1, in one grid frame.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            SlotCellWidget* cell = testing::cell_at(*m, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            EXPECT_EQ(cell->parentWidget(), testing::child<QFrame>(*m, "grid_frame"));
            // 110-pixel cells with 2 pixels of spacing on every side.
            if (c > 0) {
                // One cell of 110 plus 2 pixels of spacing on each side gives the 114-pixel step
                // between neighbours, both across and down.
                EXPECT_EQ(cell->x() - testing::cell_at(*m, static_cast<std::size_t>(r), static_cast<std::size_t>(c - 1))->x(), 114);
            }
            if (r > 0) {
                EXPECT_EQ(cell->y() - testing::cell_at(*m, static_cast<std::size_t>(r - 1), static_cast<std::size_t>(c))->y(), 114);
            }
        }
    // Stat boxes: five in order, fixed sizes whatever their texts.
    ASSERT_EQ(testing::stat_boxes(*m).size(), 5u);
    // Stat boxes are compared by position in stat_boxes, so titles and value labels must appear in
    // this left-to-right order.
    const char* titles[] = {"CREDITS", "STAKE / BET", "TOTAL WIN", "BONUS BANK", "GAME STATE"};
    FitLabel* values[] = {testing::child<FitLabel>(*m, "lbl_credits_val"), testing::child<FitLabel>(*m, "lbl_bet_val"), testing::child<FitLabel>(*m, "lbl_win_val"), testing::child<FitLabel>(*m, "lbl_bonus_val"), testing::child<FitLabel>(*m, "lbl_mode_val")};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(testing::stat_boxes(*m)[i].title->text(), titles[i]);
        EXPECT_EQ(testing::stat_boxes(*m)[i].value, values[i]);
        // Only the bet box is wider, at 140 by 44; the other four are 110 by 44.
        EXPECT_EQ(testing::stat_boxes(*m)[i].box->size(), QSize(i == 1 ? 140 : 110, 44)) << titles[i];
        if (i > 0) {
            EXPECT_GT(testing::stat_boxes(*m)[i].box->x(), testing::stat_boxes(*m)[i - 1].box->x());
        }
    }
    // Forces overlong values into the first and last boxes. processEvents lets any pending layout
    // run, and the unchanged sizes show the boxes do not grow with their text.
    testing::child<FitLabel>(*m, "lbl_credits_val")->set_text("123456789012");
    testing::child<FitLabel>(*m, "lbl_mode_val")->set_text("FREE (120)");
    QApplication::processEvents();
    EXPECT_EQ(testing::stat_boxes(*m)[0].box->size(), QSize(110, 44));
    EXPECT_EQ(testing::stat_boxes(*m)[4].box->size(), QSize(110, 44));

    // Rows from the top: top row, audit line, status line, grid, dashboard, controls.
    const auto y_in_window = [&](QWidget* w) { return w->mapTo(m.get(), QPoint(0, 0)).y(); };
    EXPECT_LT(y_in_window(testing::child<QFrame>(*m, "top_bar")), y_in_window(testing::child<FitLabel>(*m, "lbl_sub")));
    EXPECT_LT(y_in_window(testing::child<FitLabel>(*m, "lbl_sub")), y_in_window(testing::child<FitLabel>(*m, "lbl_status")));
    EXPECT_LT(y_in_window(testing::child<FitLabel>(*m, "lbl_status")), y_in_window(testing::child<QFrame>(*m, "grid_frame")));
    EXPECT_LT(y_in_window(testing::child<QFrame>(*m, "grid_frame")), y_in_window(testing::child<QFrame>(*m, "dash_frame")));
    EXPECT_LT(y_in_window(testing::child<QFrame>(*m, "dash_frame")), y_in_window(testing::child<QFrame>(*m, "ctrls")));
    // The four controls must run left to right in this order.
    GameButton* ctrl_order[] = {testing::child<GameButton>(*m, "btn_paytable"), testing::child<GameButton>(*m, "btn_topup"), testing::child<GameButton>(*m, "btn_buy_bonus"), testing::child<GameButton>(*m, "btn_spin")};
    for (int i = 1; i < 4; ++i) EXPECT_GT(ctrl_order[i]->x(), ctrl_order[i - 1]->x());
    EXPECT_GT(testing::child<QLabel>(*m, "lbl_header")->x(), testing::child<GameButton>(*m, "btn_reset_all")->x()) << "the header sits at the right of the top row";
}

TEST_F(Window, BorderWidthsInPixels) {
    auto m = make();
    struct Case {
        const char* name;
        QFrame* frame;
        int width;
    };
    // FitLabel can stand in as a QFrame here because QLabel derives from QFrame, so the status
    // line has a frame width like the other frames. A width of 0 means that frame draws no border.
    const Case cases[] = {
        {"main_container", testing::child<QFrame>(*m, "main_container"), 5}, {"rtp_frame", testing::child<QFrame>(*m, "rtp_frame"), 1},
        {"lbl_status", testing::child<FitLabel>(*m, "lbl_status"), 2},         {"grid_frame", testing::child<QFrame>(*m, "grid_frame"), 4},
        {"dash_frame", testing::child<QFrame>(*m, "dash_frame"), 0},         {"ctrls", testing::child<QFrame>(*m, "ctrls"), 0},
        {"CREDITS box", testing::stat_boxes(*m)[0].box, 2}, {"bet box", testing::stat_boxes(*m)[1].box, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame->frameWidth(), c.width) << c.name;
}

// A click on each settings control runs its own command, and the result lands on its own widget.
TEST_F(Window, SettingsControlsRunTheirCommands) {
    using M = PingPongSlotMachine;
    // Each case names a button getter, a step to run before the click, a check on the resulting
    // widgets, and a stats file to start from.
    struct Case {
        const char* name;
        std::function<GameButton*(M&)> button;
        std::function<void(M&)> before;
        std::function<void(M&)> check;
        const char* ini = "";  // the stats file the window starts on ("": a new one)
    };
    // A no-op before-step; every case listed here uses it.
    const auto none = [](M&) {};
    const Case cases[] = {
        {"sound", [](M& m) { return testing::child<GameButton>(m, "btn_sound"); }, none, [](M& m) { EXPECT_EQ(testing::child<GameButton>(m, "btn_sound")->text(), "VOL: 3"); }},
        {"brightness", [](M& m) { return testing::child<GameButton>(m, "btn_bright"); }, none,
         [](M& m) {
             // Raising the brightness also recolours the main container, so the check covers both
             // the button text and the theme it applied.
             EXPECT_EQ(testing::child<GameButton>(m, "btn_bright")->text(), "BRIGHT: HIGH");
             EXPECT_EQ(bg(testing::child<QFrame>(m, "main_container")), "#0E301F");
         }},
        {"mode", [](M& m) { return testing::child<GameButton>(m, "btn_volatility"); }, none,
         [](M& m) {
             EXPECT_EQ(testing::child<GameButton>(m, "btn_volatility")->text(), "MODE: VOLATILE");
             // Changing the mode resets the buy-bonus count to 80. The status text announces this,
             // and the audit line shows the new mode.
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "MACHINE MODE SET TO VOLATILE. BUY BONUS RESET TO 80 SPINS.");
             EXPECT_TRUE(testing::child<FitLabel>(m, "lbl_sub")->text().contains("VOLATILE MODE (95% TARGET)"));
         }},
        {"speed", [](M& m) { return testing::child<GameButton>(m, "btn_speed"); }, none, [](M& m) { EXPECT_EQ(testing::child<GameButton>(m, "btn_speed")->text(), "SPEED: 3x"); }},
        {"RTP up", [](M& m) { return testing::child<GameButton>(m, "btn_rtp_inc"); }, none,
         [](M& m) {
             // One click steps the target by one point each way, from 95 to 96 or to 94.
             EXPECT_EQ(testing::child<QLabel>(m, "lbl_rtp_display")->text(), "RTP: 96%");
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "RTP STEPPED UP TO 96%. BUY BONUS RESET TO 80 SPINS.");
         }},
        {"RTP down", [](M& m) { return testing::child<GameButton>(m, "btn_rtp_dec"); }, none,
         [](M& m) {
             EXPECT_EQ(testing::child<QLabel>(m, "lbl_rtp_display")->text(), "RTP: 94%");
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "RTP STEPPED DOWN TO 94%. BUY BONUS RESET TO 80 SPINS.");
         }},
        {"bet up", [](M& m) { return testing::child<GameButton>(m, "btn_bet_inc"); }, none,
         [](M& m) {
             // Bet steps go in 25s: 50 becomes 75 on the way up and 25 on the way down. At 25 the
             // down button disables, so 25 is the lowest bet.
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_bet_val")->text(), "75 CR");
             EXPECT_EQ(testing::child<GameButton>(m, "btn_spin")->text(), "SPIN (75 CR)");
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "WAGER INCREASED TO 75 CR. BUY BONUS RESET TO 80 SPINS.");
         }},
        {"bet down to the minimum", [](M& m) { return testing::child<GameButton>(m, "btn_bet_dec"); }, none,
         [](M& m) {
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_bet_val")->text(), "25 CR");
             EXPECT_FALSE(testing::child<GameButton>(m, "btn_bet_dec")->isEnabled());
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "WAGER DECREASED TO 25 CR. BUY BONUS RESET TO 80 SPINS.");
         }},
        {"top-up", [](M& m) { return testing::child<GameButton>(m, "btn_topup"); }, none,
         [](M& m) {
             // After the refill the credits read 5000 and the status names the 5000 banked.
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_credits_val")->text(), "5000");
             EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "REFILLED! +5000 CREDITS BANKED.");
         },
         "[GENERAL]\nbanked_amount = 20\n"},
        {"reset of the current combo", [](M& m) { return testing::child<GameButton>(m, "btn_reset_current"); }, none,
         [](M& m) { EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "STATS FOR CLASSIC @ 95% RTP RESET TO ZERO."); }},
        {"reset of all combos", [](M& m) { return testing::child<GameButton>(m, "btn_reset_all"); }, none,
         [](M& m) { EXPECT_EQ(testing::child<FitLabel>(m, "lbl_status")->text(), "ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO."); }},
    };
    // SCOPED_TRACE labels each failure with its case name. One true answer is queued so any
    // question the command asks through the dialogs is answered yes. A new machine per case keeps
    // one click's effects out of the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_->answers.assign(1, true);
        if (*c.ini != '\0') dir_.load(c.ini);
        else dir_.load_fresh();
        auto m = make();
        c.before(*m);
        GameButton* b = c.button(*m);
        // A disabled QPushButton emits no clicked, so the case must fail here rather than pass its
        // check by accident.
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        c.check(*m);
    }
}

// Every visible child, mapped into window coordinates, must lie wholly inside the window's
// rectangle.
TEST_F(Window, NothingIsCutOff) {
    auto m = make();
    const QRect window_rect = m->rect();
    for (QWidget* w : m->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QRect r(w->mapTo(m.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(window_rect.contains(r)) << w->metaObject()->className() << " "
                                             << w->objectName().toStdString();
    }
    // Each button is wide and high enough for the longest text it will show.
    const struct {
        GameButton* b;
        std::vector<std::string> texts;
    } buttons[] = {
        {testing::child<GameButton>(*m, "btn_sound"), {"VOL: OFF", "VOL: 3"}},
        {testing::child<GameButton>(*m, "btn_bright"), {"BRIGHT: HIGH", "BRIGHT: LOW"}},
        {testing::child<GameButton>(*m, "btn_volatility"), {"MODE: VOLATILE", "MODE: EXTREME"}},
        {testing::child<GameButton>(*m, "btn_speed"), {"SPEED: 6x"}},
        {testing::child<GameButton>(*m, "btn_simulate"), {"SIMULATE 📊"}},
        {testing::child<GameButton>(*m, "btn_reset_current"), {"RESET ↺"}},
        {testing::child<GameButton>(*m, "btn_reset_all"), {"RESET ALL ⚠️"}},
        {testing::child<GameButton>(*m, "btn_paytable"), {"PAY TABLE 📖"}},
        {testing::child<GameButton>(*m, "btn_topup"), {"TOP UP ➕"}},
        {testing::child<GameButton>(*m, "btn_buy_bonus"), {"BUY BONUS\n(20,000 CR)", "NEED 20,000 CR", "LOCKED (80)"}},
        {testing::child<GameButton>(*m, "btn_spin"), {"SPIN (500 CR)", "SKIP / CLAIM ⏩", "FREE SPIN (20)"}},
    };
    for (const auto& b : buttons)
        for (const auto& t : b.texts) {
            // Measures the text centred in a large rectangle, so "\n" yields a two-line box whose
            // height covers both lines. The +4 leaves 2 pixels of margin on each side of the
            // measured text.
            const QFontMetrics fm(b.b->font());
            const QRect need = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, QString::fromStdString(t));
            EXPECT_LE(need.width() + 4, b.b->width()) << t;
            EXPECT_LE(need.height() + 4, b.b->height()) << t;
        }
    // The welcome text fits the status line at its full size.
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_status")->font().pointSizeF(), testing::child<FitLabel>(*m, "lbl_status")->base_font().pointSizeF());
    // A status text longer than the line shrinks instead of being cut.
    m->show_status_text(QStringLiteral("🌟 MASSIVE WIN! 123456789 CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM) AND EVEN MORE TEXT HERE"));
    // The long text is measured in the label's current, possibly shrunken font, and must fit the
    // label's content width.
    const QFontMetrics fm(testing::child<FitLabel>(*m, "lbl_status")->font());
    EXPECT_LE(fm.horizontalAdvance(testing::child<FitLabel>(*m, "lbl_status")->text()), testing::child<FitLabel>(*m, "lbl_status")->contentsRect().width());
    // processEvents runs any layout the new text queued, so a size change would already have
    // happened by the comparison.
    const QSize before = m->size();
    QApplication::processEvents();
    EXPECT_EQ(m->size(), before) << "a status text never changes the window size";
}

// Ink of a grabbed button in a band of its text, found by its difference from the face colour.
QRect ink_in(const QImage& img, const QColor& face, int x0, int x1) {
    // Scans every row and the columns of [x0, x1), keeping 3 pixels clear of the image edges. A
    // pixel is ink when its summed channel distance from the face exceeds 90. Against a face of
    // (30, 60, 40), a pixel of (60, 100, 80) scores 110 and counts, while (50, 80, 60) scores 60
    // and does not. The result is the bounding box of all ink, or an empty rect if there is none.
    QRect box;
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = std::max(3, x0); x < std::min(img.width() - 3, x1); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) > 90)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The emoji of a one-line centred text against its words, read from the pixels: each emoji's ink is
// as tall as the letters (1.3-1.5 capitals, a pixel either way for the measure), centred on the
// capitals and inside the widget; the capitals stay on the rows where drawText puts them.
void expect_emoji_sized(QWidget* w, const QRect& area, const QColor& face, const QColor& ink, const QString& text,
                        const QFont& font) {
    SCOPED_TRACE(text.toStdString());
    // The grab is taken in device pixels and scaled to the widget's logical size, so the x
    // positions from font metrics line up at any screen scale.
    const qreal dpr = w->devicePixelRatioF();
    const QImage img = w->grab().toImage().scaled(w->size());  // logical pixels at any screen scale
    // The start of the centred text is area.x plus half the spare width. An area at x 2 that is
    // 100 wide, holding a text 60 wide, starts at 22; at(n) then gives the x of the boundary after
    // n characters.
    const int left = area.x() + (area.width() - text_with_emoji_width(text, font)) / 2;
    auto at = [&](qsizetype n) { return left + text_with_emoji_width(text.left(n), font); };
    QRect caps;
    std::vector<QRect> emoji;
    qsizetype start = 0;
    for (const QString& token : text.split(QLatin1Char(' '))) {
        // Each token's column band is narrowed by one pixel on each side so anti-aliasing from a
        // neighbouring token stays out. start skips the token plus its one space.
        const int x0 = at(start) + 1;
        const int x1 = at(start + token.size()) - 1;
        start += token.size() + 1;
        // A token counts as an emoji when its first code point is one, or when it holds the U+FE0F
        // variation selector. Tokens made only of A–Z count as capitals, and all other tokens are
        // ignored.
        if (is_emoji(token.toUcs4().front()) || token.contains(QChar(0xFE0F))) emoji.push_back(ink_in(img, face, x0, x1));
        else if (std::all_of(token.begin(), token.end(), [](QChar c) { return c >= 'A' && c <= 'Z'; }))
            caps |= ink_in(img, face, x0, x1);
    }
    ASSERT_FALSE(caps.isEmpty());
    ASSERT_FALSE(emoji.empty());
    for (const QRect& e : emoji) {
        ASSERT_FALSE(e.isEmpty());
        // Integer ratios with one pixel of slack: for capitals 20 high, an emoji passes when its
        // height lies from 25 to 31.
        EXPECT_GE(e.height() + 1, caps.height() * 13 / 10);
        EXPECT_LE(e.height() - 1, caps.height() * 15 / 10);
        // Sums of top and bottom are twice each centre, so a tolerance of 2 allows one pixel of
        // centre offset.
        EXPECT_LE(std::abs((e.top() + e.bottom()) - (caps.top() + caps.bottom())), 2)
            << "on the line of the text, not above or below it";
        EXPECT_GT(e.top(), 0);
        EXPECT_LT(e.bottom(), w->height() - 1);
    }
    // The same words drawn by drawText alone, at the same screen scale.
    QImage plain((w->size() * dpr), QImage::Format_ARGB32_Premultiplied);
    plain.setDevicePixelRatio(dpr);
    plain.fill(face);
    {
        QPainter p(&plain);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(area, Qt::AlignCenter, text);
    }
    const QImage plain_px = plain.scaled(w->size());
    // The reference ink is read only in the columns the capitals occupied, so its top and bottom
    // compare like with like.
    const QRect plain_caps = ink_in(plain_px, face, caps.left(), caps.right() + 1);
    EXPECT_NEAR(caps.top(), plain_caps.top(), 1);
    EXPECT_NEAR(caps.bottom(), plain_caps.bottom(), 1);
}

// Runs the pixel check on the four buttons whose texts carry emoji and on the header. The 2-pixel
// inset matches the margin the width checks allow.
TEST_F(Window, EmojiAreAsTallAsTheLettersBesideThem) {
    auto m = make();
    for (GameButton* b : {testing::child<GameButton>(*m, "btn_paytable"), testing::child<GameButton>(*m, "btn_topup"), testing::child<GameButton>(*m, "btn_simulate"), testing::child<GameButton>(*m, "btn_reset_all")})
        expect_emoji_sized(b, b->rect().adjusted(2, 2, -2, -2), b->background(), b->foreground(), b->text(), b->font());
    QLabel* h = testing::child<QLabel>(*m, "lbl_header");
    expect_emoji_sized(h, h->contentsRect(), h->palette().color(QPalette::Window), h->palette().color(QPalette::WindowText),
                       h->text(), h->font());
    // The header and the buttons are wide enough for their texts drawn this way.
    EXPECT_GE(h->contentsRect().width(), text_with_emoji_width(h->text(), h->font()));
    GameButton* spin = testing::child<GameButton>(*m, "btn_spin");
    // Spin must fit its longest emoji text with 2 pixels to spare on each side.
    EXPECT_GE(spin->width() - 4, text_with_emoji_width(QStringLiteral("SKIP / CLAIM ⏩"), spin->font()));
}

TEST_F(Window, ThemesColourOnlyTheirWidgets) {
    auto m = make();
    // Visits theme 2 before theme 1, so each check follows a change from a different theme.
    for (int b : {0, 2, 1}) {
        SCOPED_TRACE(b);
        m->view().apply_theme(b);
        const Theme& t = BRIGHTNESS_THEMES[static_cast<std::size_t>(b)];
        // Takes the first seven characters of the theme field. bg() returns upper case, so the
        // comparison holds only while the theme stores upper-case hex.
        const QString bg_main = QString::fromLatin1(t.bg_main.data(), 7);
        const QString dash_bg = QString::fromLatin1(t.dash_bg.data(), 7);
        for (QWidget* w : {static_cast<QWidget*>(m.get()), static_cast<QWidget*>(testing::child<QFrame>(*m, "main_container")),
                           static_cast<QWidget*>(testing::child<QLabel>(*m, "lbl_header")), static_cast<QWidget*>(testing::child<FitLabel>(*m, "lbl_sub")),
                           static_cast<QWidget*>(testing::child<QFrame>(*m, "ctrls"))})
            EXPECT_EQ(bg(w), bg_main);
        EXPECT_EQ(bg(testing::child<QFrame>(*m, "dash_frame")), dash_bg);
        EXPECT_EQ(bg(testing::child<QFrame>(*m, "b_inner_frame")), dash_bg);
        for (const auto& box : testing::stat_boxes(*m)) {
            EXPECT_EQ(bg(box.box), dash_bg);
            EXPECT_EQ(bg(box.title), dash_bg);
            EXPECT_EQ(bg(box.value), dash_bg);
            EXPECT_EQ(fg(box.title), QString::fromLatin1(t.lbl_title.data(), 7));
        }
        // Fixed in every theme.
        EXPECT_EQ(bg(testing::child<FitLabel>(*m, "lbl_status")), "#122A1E");
        EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_status")), "#FFFFFF");
        EXPECT_EQ(bg(testing::child<QFrame>(*m, "grid_frame")), "#00140A");
        // Compared in upper case because bg() always returns upper case.
        EXPECT_EQ(bg(testing::child<QFrame>(*m, "top_bar")), QString(style::TOOLKIT_DEFAULT_BG).toUpper());
        EXPECT_EQ(bg(testing::child<QFrame>(*m, "rtp_frame")), "#1B5E20");
        EXPECT_EQ(fg(testing::child<QLabel>(*m, "lbl_header")), "#FFD700");
        EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_sub")), "#81C784");
        EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_sound")->background()), "#2E4C3E");
        EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_volatility")->background()), "#512DA8");
        EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_volatility")->foreground()), "#FFD700");
        EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_credits_val")), "#69F0AE");
        EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_win_val")), "#FFD700");
        EXPECT_EQ(fg(testing::child<FitLabel>(*m, "lbl_bonus_val")), "#FF80AB");

        // What a player sees: the control row and a stat box title area, read from the pixels.
        const QImage shot = m->grab().toImage();
        const QPoint in_ctrls = testing::child<QFrame>(*m, "ctrls")->mapTo(m.get(), QPoint(1, 1));
        EXPECT_EQ(hex(shot.pixelColor(in_ctrls)), bg_main);
        const QPoint in_box = testing::stat_boxes(*m)[2].box->mapTo(m.get(), QPoint(4, 40));
        EXPECT_EQ(hex(shot.pixelColor(in_box)), dash_bg);
        const QPoint in_grid = testing::child<QFrame>(*m, "grid_frame")->mapTo(m.get(), QPoint(5, 5));
        EXPECT_EQ(hex(shot.pixelColor(in_grid)), "#00140A");
        // A point at x 4, y 55 lies inside the 110-pixel tile, away from its border and centre.
        const QPoint tile = testing::cell_at(*m, 0, 0)->mapTo(m.get(), QPoint(4, 55));
        EXPECT_EQ(hex(shot.pixelColor(tile)), QString::fromLatin1(t.bg_cell.data(), 7));
    }
}

// Draws two cells with the last flag true, then changes the theme. The wild keeps its symbol,
// multiplier and badge, and takes the theme's tile and border at the plain width of 2. The coin
// keeps its multiplier without showing a badge.
TEST_F(Window, ThemeRedrawDropsHighlightsAndKeepsSymbolsAndBadges) {
    auto m = make();
    m->view().render_cell(1, 2, Symbol::WILD, 5, true);
    m->view().render_cell(0, 0, Symbol::COIN, 3, true);
    m->view().apply_theme(2);
    SlotCellWidget* wild = testing::cell_at(*m, 1, 2);
    EXPECT_EQ(wild->current_symbol(), Symbol::WILD);
    EXPECT_EQ(wild->multiplier(), 5);
    EXPECT_TRUE(wild->items().badge);
    EXPECT_EQ(hex(wild->items().tile), "#143D2A");
    EXPECT_EQ(hex(wild->items().border), "#2E7D52");
    EXPECT_EQ(wild->items().border_width, 2);
    SlotCellWidget* coin = testing::cell_at(*m, 0, 0);
    EXPECT_EQ(coin->multiplier(), 3) << "passed again by the re-draw";
    EXPECT_FALSE(coin->items().badge);
    EXPECT_EQ(hex(coin->items().tile), "#143D2A");
}

// The values from the stats file replace the start values, and 90 bonus spins unlock the buy-bonus
// button with a grouped price.
TEST_F(Window, StatsFileValuesShowAtStart) {
    dir_.load("[GENERAL]\nbanked_amount = 3000\nbonus_bank = 700\nbonus_spins_count = 90\n");
    auto m = make();
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_credits_val")->text(), "3000");
    EXPECT_EQ(testing::child<FitLabel>(*m, "lbl_bonus_val")->text(), "700");
    EXPECT_EQ(testing::child<GameButton>(*m, "btn_buy_bonus")->text(), "BUY BONUS\n(1,200 CR)");
    EXPECT_TRUE(testing::child<GameButton>(*m, "btn_buy_bonus")->isEnabled());
    EXPECT_EQ(hex(testing::child<GameButton>(*m, "btn_buy_bonus")->background()), "#E65100");
}

// The window-wide hook counts a press even on a disabled button. Here the press ends the roll-up
// and sets _just_interrupted. The release is not counted, and the disabled button never emits
// clicked.
TEST_F(Window, PressOnADisabledButtonReachesTheHook) {
    auto m = make();
    ASSERT_FALSE(testing::child<GameButton>(*m, "btn_buy_bonus")->isEnabled());
    start_a_roll_up(*m);
    QSignalSpy clicked(testing::child<GameButton>(*m, "btn_buy_bonus"), &QPushButton::clicked);
    QTest::mousePress(testing::child<GameButton>(*m, "btn_buy_bonus"), Qt::LeftButton);
    EXPECT_EQ(m->presses_seen(), 1);
    EXPECT_FALSE(m->play().state().is_rolling_up) << "the press skipped it";
    EXPECT_TRUE(m->play().state()._just_interrupted);
    QTest::mouseRelease(testing::child<GameButton>(*m, "btn_buy_bonus"), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(m->presses_seen(), 1) << "a release is no press";
}

// The press is handled by the hook first, ending the roll-up at once. QPushButton emits clicked
// only on release, so the button's command runs afterwards.
TEST_F(Window, HookRunsOnThePressBeforeTheButtonsCommand) {
    auto m = make();
    QSignalSpy clicked(testing::child<GameButton>(*m, "btn_spin"), &QPushButton::clicked);
    start_a_roll_up(*m);
    QTest::mousePress(testing::child<GameButton>(*m, "btn_spin"), Qt::LeftButton);
    EXPECT_FALSE(m->play().state().is_rolling_up) << "the hook skipped the roll-up on the press";
    EXPECT_EQ(clicked.count(), 0) << "the command waits for the release";
    QTest::mouseRelease(testing::child<GameButton>(*m, "btn_spin"), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Presses on a cell, the labels, the frames and a button each count once. A right click counts
// nothing, and a double click counts as two presses.
TEST_F(Window, EveryPartOfTheWindowReachesTheHookOnlyWithThePrimaryButton) {
    auto m = make();
    QWidget* targets[] = {testing::cell_at(*m, 2, 3), testing::child<FitLabel>(*m, "lbl_status"), testing::child<QLabel>(*m, "lbl_header"), testing::child<QFrame>(*m, "main_container"), testing::child<GameButton>(*m, "btn_sound"),
                          testing::child<FitLabel>(*m, "lbl_credits_val"), testing::child<QFrame>(*m, "grid_frame")};
    int n = 0;
    for (QWidget* w : targets) {
        // QPoint(3, 3) keeps each press inside the widget, clear of its edge.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(m->presses_seen(), ++n) << w->metaObject()->className();
    }
    QTest::mouseClick(testing::cell_at(*m, 0, 0), Qt::RightButton);
    EXPECT_EQ(m->presses_seen(), n) << "only the primary button";
    QTest::mouseDClick(testing::cell_at(*m, 0, 0), Qt::LeftButton);
    EXPECT_EQ(m->presses_seen(), n + 2) << "a double click is two presses";

    // Another window of the program is not the main window.
    QWidget other;
    other.resize(100, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(m->presses_seen(), n + 2);
    // Idle: presses change nothing.
    EXPECT_FALSE(m->play().state()._just_interrupted);
}

// A spin schedules at least two timers on the shared clock. Destroying the window in the inner
// scope must cancel them all. The final advance would fire any timer left over after its owners
// are gone.
TEST_F(Window, NoTimerOutlivesTheWindow) {
    {
        auto m = make();
        grids_->push_grid(testing::paddle_line(2));
        m->play().on_spin_button_clicked();
        EXPECT_GE(clock_->pending_count(), 2u) << "the next reel frame and the mention of the extras";
    }
    EXPECT_EQ(clock_->pending_count(), 0u) << "the window's and the play's timers went with it";
    clock_->advance(10'000);
}

}  // namespace
}  // namespace slot
