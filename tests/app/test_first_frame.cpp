// Work put off until the window's first frame: it runs once, only after that frame was painted,
// and not at all when the window goes first.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/first_frame.h"

namespace slot {
namespace {

// A child widget that covers the window and notes its paints: the window itself may get none.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

void spin_events_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(AfterFirstFrame, RunsOnceAfterThePaint) {
    QWidget window;
    window.resize(200, 100);
    auto* child = new PaintCounter(&window);
    child->resize(200, 100);
    int runs = 0, paints_then = -1;
    after_first_frame(&window, [&] {
        ++runs;
        paints_then = child->paints;
    }, 60000);
    spin_events_for(50);
    EXPECT_EQ(runs, 0) << "not before the window is shown";
    window.show();
    for (int i = 0; i < 200 && runs == 0; ++i) spin_events_for(10);
    ASSERT_EQ(runs, 1);
    EXPECT_GE(paints_then, 1) << "the frame came first";
    child->update();
    spin_events_for(50);
    EXPECT_EQ(runs, 1) << "once";
}

TEST(AfterFirstFrame, FallsBackWhenNoFrameComesAndNeverOutlivesTheWindow) {
    int runs = 0;
    {
        QWidget hidden;
        after_first_frame(&hidden, [&] { ++runs; }, 30);
        spin_events_for(150);
        EXPECT_EQ(runs, 1) << "a window never shown still gets its work done";
    }
    {
        auto* gone = new QWidget;
        after_first_frame(gone, [&] { ++runs; }, 30);
        delete gone;
        spin_events_for(150);
        EXPECT_EQ(runs, 1) << "nothing for a window that is gone";
    }
}

}  // namespace
}  // namespace slot

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
