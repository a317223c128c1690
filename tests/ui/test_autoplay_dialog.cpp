// The autoplay dialog (it shows and returns settings, nothing else), the right-click menu with its
// keys, and the texts the extras put on the main window's status line and SPIN button, measured
// in the window's own fonts.
#include <QCheckBox>
#include <QLocale>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"
#include "tests/ui/window_widgets.h"
#include "ui/autoplay_dialog.h"
#include "ui/game_actions.h"
#include "ui/texts.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/widget_kit.h"

namespace slot {
namespace {

AutoplaySettings every_condition() {
    AutoplaySettings s;
    s.spins = 100;
    s.stop_on_bonus = true;
    s.stop_on_win = {true, 12'500};
    s.stop_below_balance = {false, 750};
    s.stop_on_loss = {true, 3'000};
    return s;
}

TEST(AutoplayDialog, ShowsAndReturnsTheSettings) {
    const AutoplaySettings s = every_condition();
    AutoplayDialog d(nullptr, s);
    EXPECT_EQ(d.windowTitle(), "Autoplay - Quorvin's Slot");
    EXPECT_EQ(d.settings(), s);
    EXPECT_TRUE(d.win_amount()->isEnabled());
    EXPECT_FALSE(d.balance_amount()->isEnabled()) << "an amount that is off is shown, greyed";
    EXPECT_EQ(d.balance_amount()->value(), 750);
    EXPECT_EQ(d.win_amount()->text(), "12,500");

    // The chosen count in gold, the others in the top row's grey-green.
    for (std::size_t i = 0; i < AUTOPLAY_SPIN_CHOICES.size(); ++i) {
        const bool chosen = AUTOPLAY_SPIN_CHOICES[i] == 100;
        EXPECT_EQ(d.spin_button(i)->background().name().toUpper(), chosen ? "#FFD700" : "#2E4C3E") << i;
    }
    QTest::mouseClick(d.spin_button(4), Qt::LeftButton);
    EXPECT_EQ(d.settings().spins, 250);
    EXPECT_EQ(d.spin_button(4)->background().name().toUpper(), "#FFD700");
    EXPECT_EQ(d.spin_button(3)->background().name().toUpper(), "#2E4C3E");

    // Ticking a condition opens its amount; unticking keeps the amount for next time.
    d.balance_box()->setChecked(true);
    EXPECT_TRUE(d.balance_amount()->isEnabled());
    d.win_box()->setChecked(false);
    EXPECT_FALSE(d.win_amount()->isEnabled());
    d.bonus_box()->setChecked(false);
    const AutoplaySettings now = d.settings();
    EXPECT_FALSE(now.stop_on_bonus);
    EXPECT_EQ(now.stop_on_win, (AmountCondition{false, 12'500}));
    EXPECT_EQ(now.stop_below_balance, (AmountCondition{true, 750}));
    EXPECT_TRUE(autoplay_settings_valid(now));
}

TEST(AutoplayDialog, BringsOddSettingsIntoItsRange) {
    AutoplaySettings s;
    s.spins = 7;
    s.stop_on_win = {true, 0};
    s.stop_on_loss = {true, std::numeric_limits<std::int64_t>::max()};
    s.stop_below_balance = {false, -5};
    AutoplayDialog d(nullptr, s);
    const AutoplaySettings shown = d.settings();
    EXPECT_EQ(shown.spins, 10);
    EXPECT_EQ(shown.stop_on_win, (AmountCondition{true, 1}));
    EXPECT_EQ(shown.stop_on_loss, (AmountCondition{true, AUTOPLAY_MAX_AMOUNT}));
    EXPECT_EQ(shown.stop_below_balance, (AmountCondition{false, 1}));
    EXPECT_TRUE(autoplay_settings_valid(shown)) << "whatever came in, what goes out can run";
}

TEST(AutoplayDialog, AmountsTypedAndShownWithTheGamesGroupingInAnyLocale) {
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        AutoplayDialog d(nullptr, AutoplaySettings{});
        d.show();
        d.loss_box()->setChecked(true);
        QSpinBox* box = d.loss_amount();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "1234567");
        box->interpretText();
        EXPECT_EQ(box->value(), 1'234'567);
        EXPECT_EQ(box->text(), "1,234,567");
        // Letters and the desktop's own separator are refused as typed.
        box->selectAll();
        QTest::keyClicks(box, "2.5x00");
        box->interpretText();
        EXPECT_EQ(box->value(), 2'500);
        // Beyond the box's reach it stops at its top.
        box->selectAll();
        QTest::keyClicks(box, "99999999999");
        box->interpretText();
        EXPECT_EQ(box->value(), AUTOPLAY_MAX_AMOUNT);
        // Enter takes the typed text and starts.
        box->selectAll();
        QTest::keyClicks(box, "800");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.settings().stop_on_loss, (AmountCondition{true, 800}));
    }
    QLocale::setDefault(old);
}

TEST(AutoplayDialog, AskReturnsSettingsOnStartAndNothingOtherwise) {
    QWidget parent;
    parent.setGeometry(100, 100, 900, 700);
    const AutoplaySettings s = every_condition();
    const auto answer = [&](auto act) {
        QTimer::singleShot(0, [act] {
            auto* d = dynamic_cast<AutoplayDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) {
                ADD_FAILURE() << "no autoplay dialog open";
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            EXPECT_TRUE(d->isModal());
            act(d);
        });
        return ask_autoplay_settings(&parent, s);
    };
    EXPECT_EQ(answer([](AutoplayDialog* d) { QTest::mouseClick(d->start_button(), Qt::LeftButton); }), s);
    EXPECT_EQ(answer([](AutoplayDialog* d) {
                  QTest::mouseClick(d->spin_button(1), Qt::LeftButton);
                  QTest::mouseClick(d->start_button(), Qt::LeftButton);
              })->spins,
              25);
    EXPECT_EQ(answer([](AutoplayDialog* d) { QTest::mouseClick(d->cancel_button(), Qt::LeftButton); }), std::nullopt);
    EXPECT_EQ(answer([](AutoplayDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }), std::nullopt);
    EXPECT_EQ(answer([](AutoplayDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_W, Qt::ControlModifier); }),
              std::nullopt);
    // A then Return: the first spin count has the focus, unmarked, so Return is the dialog's START.
    set_keyboard_in_use(false);
    EXPECT_EQ(answer([](AutoplayDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }), s);
    // A control the keyboard marked takes Return as its own click.
    EXPECT_EQ(answer([](AutoplayDialog* d) {
                  QTest::keyClick(d->windowHandle(), Qt::Key_Tab);
                  ASSERT_EQ(keyboard_focus_widget(), d->spin_button(0)) << "the first Tab shows the focus";
                  QTest::keyClick(d->windowHandle(), Qt::Key_Tab);
                  QTest::keyClick(d->windowHandle(), Qt::Key_Return);  // chooses 25
                  EXPECT_EQ(d->result(), 0) << "still open";
                  QTest::mouseClick(d->start_button(), Qt::LeftButton);
              })->spins,
              25);
    EXPECT_EQ(answer([](AutoplayDialog* d) { d->close(); }), std::nullopt);
}

TEST(GameMenu, EntriesRunTheirCommandsAndShowTheirKeys) {
    QWidget parent;
    int runs[6] = {};
    int presses = 0;
    GameActions::Commands all;
    all.history = [&] { ++runs[0]; };
    all.autoplay = [&] { ++runs[1]; };
    all.keys = [&] { ++runs[2]; };
    all.spin = [&] { ++runs[3]; };
    all.bet_up = [&] { ++runs[4]; };
    all.bet_down = [&] { ++runs[5]; };
    all.press = [&] { ++presses; };
    const GameActions actions(&parent, all);
    GameActions::Open open;
    open.history = open.autoplay = open.spin = open.bet_up = open.bet_down = true;
    QMenu* menu = actions.build_menu(&parent, open);
    struct Entry {
        const char* text;
        QKeySequence key;
    };
    // The extras, a separator, then the play's keys; each entry labelled with its key.
    const Entry want[] = {{"Game history…", QKeySequence(Qt::Key_H)}, {"Autoplay…", QKeySequence(Qt::Key_A)},
                          {"Keys…", QKeySequence(Qt::Key_F1)},        {"", QKeySequence()},
                          {"Spin", QKeySequence(Qt::Key_Space)},      {"Bet up", QKeySequence(Qt::Key_Plus)},
                          {"Bet down", QKeySequence(Qt::Key_Minus)}};
    ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(std::size(want)));
    int run = 0;
    for (std::size_t i = 0; i < std::size(want); ++i) {
        QAction* a = menu->actions()[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->isSeparator(), want[i].key.isEmpty()) << i;
        if (a->isSeparator()) continue;
        EXPECT_EQ(a->text(), QString::fromUtf8(want[i].text));
        EXPECT_EQ(a->shortcut(), want[i].key) << want[i].text;
        // The keys belong to the window's own handling; in the menu they only label the entries.
        EXPECT_EQ(a->shortcutContext(), Qt::WidgetShortcut);
        a->trigger();
        EXPECT_EQ(runs[run], 1) << want[i].text;
        ++run;
    }
    EXPECT_EQ(presses, 0) << "the menu's Spin presses SPIN, not the marked control";

    GameActions::Open partial;
    partial.autoplay = true;
    QMenu* partial_menu = actions.build_menu(&parent, partial);
    EXPECT_FALSE(partial_menu->actions()[0]->isEnabled());
    EXPECT_TRUE(partial_menu->actions()[1]->isEnabled());
    EXPECT_FALSE(partial_menu->actions()[4]->isEnabled()) << "no spin to run, shown greyed";
}

TEST(GameMenu, KeysOfTheEntries) {
    QObject owner;
    const GameActions actions(&owner, {});
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        QAction* action;
    };
    const Key keys[] = {
        {Qt::Key_H, Qt::NoModifier, actions.history},
        {Qt::Key_A, Qt::NoModifier, actions.autoplay},
        {Qt::Key_H, Qt::ShiftModifier, actions.history},  // caps lock or shift
        {Qt::Key_A, Qt::KeypadModifier, actions.autoplay},
        {Qt::Key_F1, Qt::NoModifier, actions.keys},
        {Qt::Key_Space, Qt::NoModifier, actions.spin},
        {Qt::Key_Plus, Qt::ShiftModifier, actions.bet_up},  // + is Shift+= on many keyboards
        {Qt::Key_Equal, Qt::NoModifier, actions.bet_up},
        {Qt::Key_Plus, Qt::KeypadModifier, actions.bet_up},
        {Qt::Key_Minus, Qt::KeypadModifier, actions.bet_down},
        {Qt::Key_Return, Qt::NoModifier, actions.press},
        {Qt::Key_Enter, Qt::KeypadModifier, actions.press},
        {Qt::Key_Right, Qt::NoModifier, actions.mark_next},
        {Qt::Key_Up, Qt::NoModifier, actions.mark_previous},
        {Qt::Key_Space, Qt::ShiftModifier, nullptr},  // the marked control's own
        {Qt::Key_Left, Qt::ControlModifier, nullptr},
        {Qt::Key_F1, Qt::ControlModifier, nullptr},
        {Qt::Key_H, Qt::ControlModifier, nullptr},
        {Qt::Key_A, Qt::AltModifier, nullptr},
        {Qt::Key_A, Qt::MetaModifier, nullptr},
        {Qt::Key_S, Qt::NoModifier, nullptr},
    };
    for (const Key& k : keys) EXPECT_EQ(actions.for_key(k.key, k.mods), k.action) << k.key << " " << k.mods;
    // The keys window lists every key, the actions' with their own help.
    const std::vector<texts::KeyHelp> rows = actions.key_rows();
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].keys, "Space");
    EXPECT_EQ(rows[0].what, "Spin; at a bonus panel, its button. With a control marked: press it");
    EXPECT_EQ(rows[1].keys, "Return");
    EXPECT_EQ(rows[4].keys, "+ and −");
    EXPECT_EQ(rows[5].keys, "H");
    EXPECT_EQ(rows[7].keys, "F1");
}

// The texts the extras show in the real main window's status line and SPIN button.
class ExtrasInTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.load_fresh();
        m_ = std::make_unique<PingPongSlotMachine>(
            Platform{std::make_shared<VirtualClock>(), nullptr, std::make_shared<testing::RecordingDialogs>(), nullptr,
                     nullptr, nullptr, dir_.store});
        m_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_.get()));
    }
    // True when the status line shows text at its own size, not shrunk.
    bool fits_status_line(const QString& text) {
        m_->show_status_text(text);
        return status()->font().pointSizeF() == status()->base_font().pointSizeF();
    }

    FitLabel* status() { return testing::child<FitLabel>(*m_, "lbl_status"); }

    testing::StatsDir dir_;
    std::unique_ptr<PingPongSlotMachine> m_;
};

TEST_F(ExtrasInTheWindow, HintAndStopTextsFitTheStatusLine) {
    const QFontMetrics fm(status()->base_font());
    const int room = status()->contentsRect().width();
    EXPECT_LE(fm.horizontalAdvance(texts::extras_hint()), room);
    EXPECT_TRUE(fits_status_line(texts::extras_hint()));
    using R = AutoplayStopReason;
    // The longest each stop text gets with amounts of up to nine digits.
    constexpr std::int64_t BIG = 999'999'999;
    // The massive win during autoplay, with the largest win a bet of 500 can bring.
    const QString massive = texts::status(msg::MassiveWin{999'999'999, true});
    EXPECT_TRUE(fits_status_line(massive)) << massive.toStdString();
    EXPECT_TRUE(fits_status_line(texts::status(msg::AutoplayStopped{{R::player, 0, 0}, true})));
    for (const AutoplayStop& stop : {AutoplayStop{R::spins_done, 250, 0}, AutoplayStop{R::player, 0, 0},
                                     AutoplayStop{R::bonus, 0, 0}, AutoplayStop{R::trigger_panel, 0, 0},
                                     AutoplayStop{R::win_reached, BIG, BIG}, AutoplayStop{R::balance_below, BIG, BIG},
                                     AutoplayStop{R::loss_reached, BIG, BIG}, AutoplayStop{R::cannot_cover_bet, 500, 0}}) {
        EXPECT_TRUE(fits_status_line(texts::autoplay_stop(stop))) << texts::autoplay_stop(stop).toStdString();
    }
}

TEST_F(ExtrasInTheWindow, StopTextFitsTheSpinButton) {
    GameButton* spin = testing::child<GameButton>(*m_, "btn_spin");
    const QSize before = spin->size();
    spin->setText(texts::autoplay_button(250));
    EXPECT_EQ(spin->size(), before) << "the button keeps its size";
    // The button is as wide as the widest of its own texts; this one is narrower than the bet's.
    EXPECT_LE(text_with_emoji_width(spin->text(), spin->font()),
              text_with_emoji_width(QStringLiteral("SPIN (500 CR)"), spin->font()));
}

}  // namespace
}  // namespace slot
