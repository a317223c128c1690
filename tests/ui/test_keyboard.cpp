// The main window played from the keyboard: what Tab, Space, Return and the game's keys reach, the
// focus ring that marks it, and the pixels a mouse player sees, which keyboard support must leave
// exactly as they were.
#define QTEST_QPA_MOUSE_HANDLING  // presses travel the real path: platform window first, then widgets
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "play/testing/doubles.h"
#include "tests/play/play_rig.h"
#include "tests/ui/window_widgets.h"
#include "ui/pingpong_slot_machine.h"

namespace slot {
namespace {

class KeyboardWindow : public ::testing::Test {
protected:
    void SetUp() override { dir_.load_fresh(); }
    void TearDown() override { m_.reset(); }

    void open() {
        m_ = std::make_unique<PingPongSlotMachine>(
            Platform{clock_, grids_, nullptr, nullptr, nullptr, sounds_, dir_.store, nullptr});
        m_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_.get()));
        QApplication::processEvents();
    }

    testing::StatsDir dir_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<testing::ScriptedGridSource> grids_ = std::make_shared<testing::ScriptedGridSource>();
    std::shared_ptr<testing::RecordingSoundCues> sounds_ = std::make_shared<testing::RecordingSoundCues>();
    std::unique_ptr<PingPongSlotMachine> m_;
};

// The window as a mouse player sees it at scale 1, compared pixel for pixel with the picture kept
// from before the keyboard came in (SLOT_WRITE_GOLDEN=1 writes it anew, for a change of look).
TEST_F(KeyboardWindow, MousePlayerSeesTheWindowAsBefore) {
    open();
    ASSERT_EQ(m_->devicePixelRatioF(), 1.0);
    // A mouse player's press that changes nothing: no roll-up runs.
    QWidget* header = testing::child<QWidget>(*m_, "lbl_header");
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    const QImage now = m_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString golden = QStringLiteral(SLOT_SOURCE_DIR "/tests/ui/data/main_window_mouse_only.png");
    if (qEnvironmentVariableIsSet("SLOT_WRITE_GOLDEN")) ASSERT_TRUE(now.save(golden));
    const QImage before = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(before.isNull()) << "missing " << golden.toStdString();
    ASSERT_EQ(now.size(), before.size());
    int differing = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) differing += now.pixel(x, y) != before.pixel(x, y);
    if (differing > 0) now.save(QDir::temp().filePath(QStringLiteral("main_window_mouse_only.now.png")));
    EXPECT_EQ(differing, 0) << "the grab is kept in the temporary folder as main_window_mouse_only.now.png";
}

}  // namespace
}  // namespace slot
