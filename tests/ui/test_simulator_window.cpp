// The simulator window: placement, layout and texts, runs handed over in order, the copy table and
// its message boxes, and closing it (or the whole program) in the middle of a run.
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_report.h"
#include "engine/symbols.h"
#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"
#include "tests/ui/window_widgets.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/simulator_window.h"

namespace slot {
namespace {

// A bound that only a broken run ever reaches: a stopped or tiny run is done in milliseconds.
constexpr int HANG_MS = 120'000;
// Far more spins than any test could wait for: a run of these ends only by being stopped.
constexpr std::int64_t ENDLESS_SPINS = 1'000'000'000'000LL;

bool wait_until(const std::function<bool()>& done, int limit_ms = HANG_MS) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

// Waits for every worker to end without carrying out any of their hand-overs.
bool workers_gone() {
    QElapsedTimer t;
    t.start();
    while (simulator_workers_running() != 0) {
        if (t.elapsed() > HANG_MS) return false;
        QTest::qSleep(1);
    }
    return true;
}

std::string text_of(const QLabel* l) { return l->text().toStdString(); }
QString bg(QWidget* w) { return w->palette().color(QPalette::Window).name().toUpper(); }
QString fg(QWidget* w) { return w->palette().color(QPalette::WindowText).name().toUpper(); }
QString hex(const QColor& c) { return c.name().toUpper(); }

// The combo of row k of a full run, in walk order.
std::pair<std::string, int> combo_at(int k) {
    return {std::string(VOLATILITY_MODES[static_cast<std::size_t>(k / 12)]), RTP_OPTIONS[static_cast<std::size_t>(k % 12)]};
}

TEST(SimulatorPlacement, CentredOverTheMainWindowByFloorDivisionNeverNegative) {
    const struct {
        int x, y, w, h;
        QPoint expected;
    } cases[] = {
        {40, 30, 900, 700, {110, 90}},
        {0, 0, 700, 500, {0, 0}},       // both edges would be negative
        {10, 20, 760, 580, {10, 20}},   // same size: same place
        {0, 0, 901, 701, {70, 60}},     // odd surplus rounds down
        {100, 100, 699, 579, {69, 99}}, // odd shortfall rounds down too (floor, not toward zero)
        {20, 5, 600, 400, {0, 0}},      // partly negative: clamped at 0
        {-300, -200, 900, 700, {0, 0}}, // main window partly off the screen
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim_window_position(c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

class SimWin : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.load_fresh();
        dialogs_ = std::make_shared<testing::RecordingDialogs>();
        clipboard_ = std::make_shared<testing::RecordingClipboard>();
        Platform platform;
        platform.scheduler = std::make_shared<VirtualClock>();
        platform.grids = std::make_shared<testing::ScriptedGridSource>();
        platform.dialogs = dialogs_;
        platform.clipboard = clipboard_;
        platform.store = dir_.store;
        machine_ = std::make_unique<PingPongSlotMachine>(platform);
        machine_->move(40, 30);
        machine_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(machine_.get()));
    }
    void TearDown() override {
        machine_.reset();
        // No run may outlive its test: a leftover worker would mean a stop signal was lost.
        EXPECT_TRUE(workers_gone());
    }

    // Presses the main window's SIMULATE button and returns the window it opened.
    SimulatorWindow* open() {
        const auto before = windows();
        QTest::mouseClick(testing::child<GameButton>(*machine_, "btn_simulate"), Qt::LeftButton);
        const auto after = windows();
        EXPECT_EQ(after.size(), before.size() + 1);
        for (SimulatorWindow* w : after)
            if (std::find(before.begin(), before.end(), w) == before.end()) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
                QApplication::processEvents();
                return w;
            }
        return nullptr;
    }
    std::vector<SimulatorWindow*> windows() const {
        std::vector<SimulatorWindow*> out;
        for (QWidget* w : machine_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* s = dynamic_cast<SimulatorWindow*>(w)) out.push_back(s);
        return out;
    }
    // Starts a run of `spins` per combo from the Run button and waits for its end.
    void run_to_end(SimulatorWindow* w, std::int64_t spins) {
        w->set_selected_spins(spins);
        QTest::mouseClick(testing::widgets(*w).btn_run, Qt::LeftButton);
        ASSERT_TRUE(w->is_running());
        ASSERT_TRUE(wait_until([w] { return !w->is_running(); }));
    }

    testing::StatsDir dir_;
    std::shared_ptr<testing::RecordingDialogs> dialogs_;
    std::shared_ptr<testing::RecordingClipboard> clipboard_;
    std::unique_ptr<PingPongSlotMachine> machine_;
};

TEST_F(SimWin, OpensIdleCentredOverTheMainWindowAsAnIndependentToolWindow) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    EXPECT_EQ(w->windowTitle(), "Monte Carlo RTP Simulator - Quorvin's Slot");
    EXPECT_EQ(w->size(), QSize(760, 580));
    EXPECT_EQ(w->pos(), sim_window_position(machine_->x(), machine_->y(), machine_->width(), machine_->height()));
    EXPECT_EQ(w->parentWidget(), machine_.get()) << "transient for the main window";
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowType(), Qt::Dialog) << "no task-bar entry of its own";
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(bg(w), "#0B1E14");

    // Idle: Run enabled, the first choice taken, the list not editable, empty table.
    EXPECT_EQ(text_of(ui.lbl_sim_status), "Ready to simulate.");
    EXPECT_TRUE(ui.btn_run->isEnabled());
    EXPECT_TRUE(ui.combo_spins->isEnabled());
    EXPECT_FALSE(ui.combo_spins->isEditable());
    EXPECT_EQ(ui.combo_spins->currentIndex(), 0);
    EXPECT_EQ(w->selected_spins(), 50000);
    EXPECT_EQ(ui.tree->topLevelItemCount(), 0);
    EXPECT_FALSE(w->is_running());

    // Every press opens one more, each with its own state; the main window keeps working.
    SimulatorWindow* second = open();
    EXPECT_NE(second, w);
    EXPECT_EQ(windows().size(), 2u);
    EXPECT_TRUE(testing::child<GameButton>(*machine_, "btn_simulate")->isEnabled());
}

TEST_F(SimWin, ControlsTextsColoursAndColumns) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    EXPECT_EQ(ui.lbl_spins->text(), "Spins per Mode/RTP:");
    EXPECT_EQ(fg(ui.lbl_spins), "#FFD700");
    EXPECT_EQ(bg(ui.lbl_spins), "#081810");
    EXPECT_EQ(bg(ui.control_strip), "#081810");
    EXPECT_EQ(ui.btn_run->text(), "RUN SIMULATION ▶");
    EXPECT_EQ(hex(ui.btn_run->background()), "#00E676");
    EXPECT_EQ(hex(ui.btn_run->foreground()), "#000000");
    EXPECT_EQ(fg(ui.lbl_sim_status), "#A5D6A7");
    EXPECT_EQ(ui.btn_copy->text(), "📋 Copy Table");
    EXPECT_EQ(hex(ui.btn_copy->background()), "#1976D2");
    EXPECT_EQ(hex(ui.btn_copy->foreground()), "#FFFFFF");
    EXPECT_EQ(ui.btn_close->text(), "Close");
    EXPECT_EQ(hex(ui.btn_close->background()), "#424242");
    EXPECT_EQ(hex(ui.btn_close->foreground()), "#FFFFFF");
    EXPECT_EQ(bg(ui.table_area), "#0B1E14");
    EXPECT_EQ(bg(ui.bottom_strip), "#0B1E14");

    const QStringList labels{"50,000 (Fast)", "100,000", "250,000", "500,000", "1,000,000 (High Precision)"};
    ASSERT_EQ(ui.combo_spins->count(), labels.size());
    for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(ui.combo_spins->itemText(i), labels[i]);
    // 22 characters of entry text, so the longest label shows whole.
    EXPECT_GE(ui.combo_spins->width(), 22 * QFontMetrics(ui.combo_spins->font()).horizontalAdvance('0'));
    EXPECT_GE(ui.combo_spins->width(), QFontMetrics(ui.combo_spins->font()).horizontalAdvance(labels.back()));

    const struct {
        const char* heading;
        Qt::Alignment align;
        int width;
    } columns[] = {{"Mode", Qt::AlignHCenter, 110},
                   {"Target RTP", Qt::AlignHCenter, 90},
                   {"Coin In", Qt::AlignRight, 150},
                   {"Coin Out", Qt::AlignRight, 150},
                   {"Actual RTP", Qt::AlignRight, 120}};
    ASSERT_EQ(ui.tree->columnCount(), 5);
    EXPECT_FALSE(ui.tree->rootIsDecorated()) << "no tree column";
    EXPECT_TRUE(ui.tree->isHeaderHidden() == false);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(ui.tree->headerItem()->text(c), columns[c].heading);
        EXPECT_EQ(Qt::Alignment(ui.tree->headerItem()->textAlignment(c)) & Qt::AlignHorizontal_Mask, columns[c].align);
        EXPECT_EQ(ui.tree->columnWidth(c), columns[c].width) << columns[c].heading;
    }
    // Asks for 16 rows of height (the header above them).
    EXPECT_GE(ui.tree->sizeHint().height(), 16 * QFontMetrics(ui.tree->font()).height());
}

TEST_F(SimWin, LayoutFromTopToBottomAndLeftToRight) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    const auto in_window = [w](QWidget* x) { return QRect(x->mapTo(w, QPoint(0, 0)), x->size()); };
    const QRect strip = in_window(ui.control_strip);
    const QRect area = in_window(ui.table_area);
    const QRect bottom = in_window(ui.bottom_strip);
    // Control strip: 10 px from the sides, 8 above; table 8 + 4 below it; bottom strip 4 + 10 below
    // the table and 10 above the window's lower edge.
    EXPECT_EQ(strip.left(), 10);
    EXPECT_EQ(strip.right(), w->width() - 11);
    EXPECT_EQ(strip.top(), 8);
    EXPECT_EQ(area.left(), 10);
    EXPECT_EQ(area.right(), w->width() - 11);
    EXPECT_EQ(area.top(), strip.bottom() + 1 + 8 + 4);
    EXPECT_EQ(bottom.top(), area.bottom() + 1 + 4 + 10);
    EXPECT_EQ(bottom.bottom(), w->height() - 11);
    EXPECT_EQ(bottom.left(), 10);
    EXPECT_EQ(bottom.right(), w->width() - 11);

    // In the strip, left to right, each whole; the status takes what is left.
    const QRect label = in_window(ui.lbl_spins);
    const QRect combo = in_window(ui.combo_spins);
    const QRect run = in_window(ui.btn_run);
    const QRect status = in_window(ui.lbl_sim_status);
    EXPECT_EQ(combo.left() - label.right() - 1, 5 + 6);
    EXPECT_EQ(run.left() - combo.right() - 1, 6 + 10);
    EXPECT_EQ(status.left() - run.right() - 1, 10 + 5);
    EXPECT_GE(ui.btn_run->width(), QFontMetrics(ui.btn_run->font()).horizontalAdvance(ui.btn_run->text()) + 20);
    EXPECT_GE(ui.lbl_spins->width(), QFontMetrics(ui.lbl_spins->font()).horizontalAdvance(ui.lbl_spins->text()));
    EXPECT_LE(status.right(), strip.right());
    // The longest notice shows whole, in a smaller font if need be.
    ui.lbl_sim_status->set_text("Simulating VOLATILE @ 88% (13/36)...");
    EXPECT_LE(QFontMetrics(ui.lbl_sim_status->font()).horizontalAdvance(ui.lbl_sim_status->text()), status.width());
    EXPECT_GE(ui.lbl_sim_status->font().pointSizeF(), 7.0);

    // The table fills the area up to its scroll bar, which is as tall as the area.
    const QRect table = in_window(ui.tree);
    const QRect bar = in_window(ui.scrollbar);
    EXPECT_EQ(table.left(), area.left());
    EXPECT_EQ(table.height(), area.height());
    EXPECT_EQ(bar.left(), table.right() + 1);
    EXPECT_EQ(bar.right(), area.right());
    EXPECT_EQ(bar.height(), area.height());

    // Copy at the left, Close at the right, 5 px in.
    EXPECT_EQ(in_window(ui.btn_copy).left(), bottom.left() + 5);
    EXPECT_EQ(in_window(ui.btn_close).right(), bottom.right() - 5);
    EXPECT_GE(ui.btn_copy->width(), 14 * QFontMetrics(ui.btn_copy->font()).horizontalAdvance('0'));
    EXPECT_GE(ui.btn_close->width(), 10 * QFontMetrics(ui.btn_close->font()).horizontalAdvance('0'));
}

TEST_F(SimWin, SpinChoiceSetsTheSpinsOfItsPlace) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    const std::int64_t spins[] = {50000, 100000, 250000, 500000, 1000000};
    for (int place : {4, 2, 1, 3, 0}) {
        ui.combo_spins->setCurrentIndex(place);
        Q_EMIT ui.combo_spins->activated(place);
        EXPECT_EQ(w->selected_spins(), spins[place]) << place;
    }
}

TEST_F(SimWin, RunHandsOverEveryTextBeforeItsRowInOrderThenCompletes) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    // At the moment each row appears, the status shows the notice of that row's combo: every
    // notice came before its row, and no later notice overtook it.
    std::vector<std::string> status_at_row;
    std::vector<bool> running_at_row;
    QObject::connect(ui.tree->model(), &QAbstractItemModel::rowsInserted, w, [&](const QModelIndex&, int first, int) {
        status_at_row.push_back(text_of(ui.lbl_sim_status));
        running_at_row.push_back(w->is_running() && !ui.btn_run->isEnabled() && !ui.combo_spins->isEnabled());
        EXPECT_EQ(first, static_cast<int>(status_at_row.size()) - 1);
    });

    run_to_end(w, 40);
    ASSERT_EQ(status_at_row.size(), 36u);
    EXPECT_EQ(status_at_row.front(), "Simulating CLASSIC @ 88% (1/36)...");
    EXPECT_EQ(status_at_row[11], "Simulating CLASSIC @ 99% (12/36)...");
    EXPECT_EQ(status_at_row[12], "Simulating VOLATILE @ 88% (13/36)...");
    EXPECT_EQ(status_at_row.back(), "Simulating EXTREME @ 99% (36/36)...");
    for (int k = 0; k < 36; ++k) EXPECT_TRUE(running_at_row[static_cast<std::size_t>(k)]) << k;

    EXPECT_EQ(text_of(ui.lbl_sim_status), "Simulation Complete!");
    EXPECT_TRUE(ui.btn_run->isEnabled());
    EXPECT_TRUE(ui.combo_spins->isEnabled());
    EXPECT_FALSE(ui.combo_spins->isEditable());

    const auto rows = w->table_rows();
    ASSERT_EQ(rows.size(), 36u);
    for (int k = 0; k < 36; ++k) {
        const auto [mode, rtp] = combo_at(k);
        const SimRowTexts& r = rows[static_cast<std::size_t>(k)];
        EXPECT_EQ(r[0], mode);
        EXPECT_EQ(r[1], std::to_string(rtp) + "%");
        EXPECT_EQ(r[2], "2,000");
        EXPECT_EQ(r[4].back(), '%');
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(Qt::Alignment(ui.tree->topLevelItem(k)->textAlignment(c)) & Qt::AlignHorizontal_Mask,
                      c < 2 ? Qt::AlignHCenter : Qt::AlignRight);
        }
    }
    // The view has followed the rows down: the last row is in sight, and the window's bar agrees.
    QApplication::processEvents();
    const QRect last = ui.tree->visualItemRect(ui.tree->topLevelItem(35));
    EXPECT_TRUE(ui.tree->viewport()->rect().contains(last)) << "last row not in view";
    EXPECT_GT(ui.scrollbar->maximum(), 0);
    EXPECT_EQ(ui.scrollbar->value(), ui.scrollbar->maximum());
    // And the bar moves the table back.
    ui.scrollbar->setValue(0);
    EXPECT_EQ(ui.tree->verticalScrollBar()->value(), 0);
}

TEST_F(SimWin, DefaultChoiceGivesCoinIn2500000OnEveryRow) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    // The default choice, untouched: 50,000 spins per combo.
    QTest::mouseClick(ui.btn_run, Qt::LeftButton);
    ASSERT_TRUE(wait_until([w] { return !w->is_running(); }));
    const auto rows = w->table_rows();
    ASSERT_EQ(rows.size(), 36u);
    for (const SimRowTexts& r : rows) {
        EXPECT_EQ(r[2], "2,500,000");
        // A real machine returns something near its target at 50,000 spins.
        const double act = std::stod(r[4]);
        EXPECT_GT(act, 50.0) << r[0] << " " << r[1];
        EXPECT_LT(act, 150.0) << r[0] << " " << r[1];
    }
}

TEST_F(SimWin, ZeroSpinsGiveZeroRows) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    w->set_selected_spins(0);
    w->run_simulation();
    // All 73 hand-overs wait in the queue and are then carried out in one go.
    ASSERT_TRUE(workers_gone());
    ASSERT_TRUE(wait_until([w] { return !w->is_running(); }));
    QApplication::processEvents();
    // The window's scroll bar stands at the bottom with the view, though the view moved first and
    // its range grew after.
    EXPECT_GT(ui.scrollbar->maximum(), 0);
    EXPECT_EQ(ui.scrollbar->value(), ui.scrollbar->maximum());
    EXPECT_EQ(ui.tree->verticalScrollBar()->value(), ui.tree->verticalScrollBar()->maximum());
    const auto rows = w->table_rows();
    ASSERT_EQ(rows.size(), 36u);
    for (const SimRowTexts& r : rows) {
        EXPECT_EQ(r[2], "0");
        EXPECT_EQ(r[3], "0");
        EXPECT_EQ(r[4], "0.00%");
    }
    EXPECT_EQ(text_of(ui.lbl_sim_status), "Simulation Complete!");
}

TEST_F(SimWin, SecondRunFirstEmptiesTheTable) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    run_to_end(w, 0);
    ASSERT_EQ(ui.tree->topLevelItemCount(), 36);

    w->set_selected_spins(10);
    QTest::mouseClick(ui.btn_run, Qt::LeftButton);
    // Straight away, before any hand-over: empty, Run and the list disabled.
    EXPECT_EQ(ui.tree->topLevelItemCount(), 0);
    EXPECT_FALSE(ui.btn_run->isEnabled());
    EXPECT_FALSE(ui.combo_spins->isEnabled());
    // The Run command does nothing while its run goes on.
    w->run_simulation();
    ASSERT_TRUE(wait_until([w] { return !w->is_running(); }));
    const auto rows = w->table_rows();
    ASSERT_EQ(rows.size(), 36u) << "one row per combo, none left over and none twice";
    EXPECT_EQ(rows.front()[2], "500");
    EXPECT_EQ(rows.back()[2], "500");
}

TEST_F(SimWin, CopyEmptyTableShowsTheClipboardBoxAndLeavesTheClipboard) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    QTest::mouseClick(ui.btn_copy, Qt::LeftButton);
    EXPECT_TRUE(clipboard_->texts.empty());
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_FALSE(dialogs_->shown[0].question);
    EXPECT_EQ(dialogs_->shown[0].title, "Clipboard");
    EXPECT_EQ(dialogs_->shown[0].text, "No simulation results to copy!");
}

TEST_F(SimWin, CopyPutsTheFixedWidthTableOnTheClipboard) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    run_to_end(w, 30);
    QTest::mouseClick(ui.btn_copy, Qt::LeftButton);
    ASSERT_EQ(clipboard_->texts.size(), 1u);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].title, "Copied");
    EXPECT_EQ(dialogs_->shown[0].text, "Simulation results copied to clipboard!");

    const QString text = QString::fromStdString(clipboard_->texts[0]);
    EXPECT_FALSE(text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 38);
    const QString& header = lines[0];
    ASSERT_EQ(header.size(), 78);
    EXPECT_EQ(header.mid(0, 4), "Mode");                          // columns 1-4
    EXPECT_EQ(header.mid(13, 10), "Target RTP");                  // columns 14-23
    EXPECT_EQ(header.mid(44 - 7, 7), "Coin In");                  // ends in column 44
    EXPECT_EQ(header.mid(63 - 8, 8), "Coin Out");                 // ends in column 63
    EXPECT_EQ(header.mid(78 - 10, 10), "Actual RTP");             // ends in column 78
    EXPECT_EQ(lines[1], QString(78, '-'));
    const auto rows = w->table_rows();
    for (int k = 0; k < 36; ++k) {
        const QString& line = lines[k + 2];
        EXPECT_EQ(line.size(), 78) << k;
        EXPECT_EQ(line.toStdString(), sim_copy_line(rows[static_cast<std::size_t>(k)])) << k;
        EXPECT_TRUE(line.startsWith(QString::fromStdString(combo_at(k).first))) << k;
    }
}

TEST_F(SimWin, CopyDuringARunTakesTheRowsSoFar) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    bool copied_while_running = false;
    QObject::connect(ui.tree->model(), &QAbstractItemModel::rowsInserted, w, [&](const QModelIndex&, int first, int) {
        if (first != 4) return;
        copied_while_running = w->is_running();
        w->copy_results();
    });
    run_to_end(w, 20);
    EXPECT_TRUE(copied_while_running);
    ASSERT_EQ(clipboard_->texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(clipboard_->texts[0]).split('\n').size(), 2 + 5);
}

TEST_F(SimWin, SeveralWindowsRunAtOnceEachWithItsOwnTable) {
    SimulatorWindow* a = open();
    SimulatorWindow* b = open();
    ASSERT_TRUE(a && b);
    a->set_selected_spins(10);
    b->set_selected_spins(0);
    a->run_simulation();
    b->run_simulation();
    ASSERT_TRUE(wait_until([&] { return !a->is_running() && !b->is_running(); }));
    ASSERT_EQ(testing::widgets(*a).tree->topLevelItemCount(), 36);
    ASSERT_EQ(testing::widgets(*b).tree->topLevelItemCount(), 36);
    EXPECT_EQ(a->table_rows()[0][2], "500");
    EXPECT_EQ(b->table_rows()[0][2], "0");
}

TEST_F(SimWin, CloseButtonDestroysTheIdleWindow) {
    QPointer<SimulatorWindow> w = open();
    ASSERT_TRUE(w);
    QTest::mouseClick(testing::widgets(*w).btn_close, Qt::LeftButton);
    EXPECT_FALSE(w && w->isVisible());
    ASSERT_TRUE(wait_until([&] { return w.isNull(); }));
    EXPECT_TRUE(windows().empty());
}

TEST_F(SimWin, ClosingDuringARunStopsItAndShowsNothingMore) {
    QPointer<SimulatorWindow> w = open();
    ASSERT_TRUE(w);
    w->set_selected_spins(ENDLESS_SPINS);
    w->run_simulation();
    ASSERT_TRUE(wait_until([&] { return testing::widgets(*w).lbl_sim_status->text().startsWith("Simulating CLASSIC @ 88%"); }));
    ASSERT_EQ(simulator_workers_running(), 1);
    // Kept alive after the close only to look at it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    QTest::mouseClick(testing::widgets(*w).btn_close, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // The run sees its stop signal within a few thousand spins, not after a trillion.
    ASSERT_TRUE(workers_gone());
    QApplication::processEvents();
    EXPECT_EQ(text_of(testing::widgets(*w).lbl_sim_status), "Simulating CLASSIC @ 88% (1/36)...");
    EXPECT_EQ(testing::widgets(*w).tree->topLevelItemCount(), 0);
    EXPECT_FALSE(testing::widgets(*w).btn_run->isEnabled()) << "the end of a stopped run is not handed over";
    delete w.data();
    // The main window plays on.
    EXPECT_TRUE(testing::child<GameButton>(*machine_, "btn_spin")->isEnabled());
}

TEST_F(SimWin, HandOversQueuedBeforeTheCloseAreDropped) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    w->set_selected_spins(0);
    w->run_simulation();
    // The whole run is done and every hand-over is waiting in the queue; none carried out yet.
    ASSERT_TRUE(workers_gone());
    EXPECT_EQ(text_of(ui.lbl_sim_status), "Ready to simulate.");
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->close();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(text_of(ui.lbl_sim_status), "Ready to simulate.");
    EXPECT_EQ(ui.tree->topLevelItemCount(), 0);
    EXPECT_FALSE(ui.btn_run->isEnabled());
    delete w;
}

TEST_F(SimWin, DestroyingTheMainWindowStopsItsRuns) {
    SimulatorWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    w->set_selected_spins(ENDLESS_SPINS);
    w->run_simulation();
    ASSERT_TRUE(wait_until([&] { return ui.lbl_sim_status->text().startsWith("Simulating"); }));
    machine_.reset();  // takes the simulator window with it, without a close event
    EXPECT_TRUE(workers_gone());
    QApplication::processEvents();
}

TEST(SimulatorExit, ClosingTheMainWindowDuringARunEndsTheProgramAtOnce) {
    testing::StatsDir dir;
    QProcess probe;
    probe.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(SLOT_SIM_PROBE), {QStringLiteral("exit")});
    ASSERT_TRUE(probe.waitForStarted());
    // The run inside would take days; only an exit that does not wait for it ends in time.
    const bool finished = probe.waitForFinished(HANG_MS);
    if (!finished) probe.kill();
    ASSERT_TRUE(finished) << "the program waited for its simulation";
    const QByteArray err = probe.readAllStandardError();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("closing the main window during the run")) << err.toStdString();
    // The worker did not outlive the program's objects: stopped and joined on the way out.
    EXPECT_TRUE(err.contains("simulation workers at exit: 0")) << err.toStdString();
}

}  // namespace
}  // namespace slot
