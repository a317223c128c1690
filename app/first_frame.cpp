#include "app/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace slot {

namespace {

// Lives as a child of the window, so it goes with it.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> then, int fallback_ms)
        : QObject(window), window_(window), then_(std::move(then)) {
        // Every widget is watched: a window covered by its children gets no paint event of its own.
        qApp->installEventFilter(this);
        QTimer::singleShot(fallback_ms, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == window_) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] { fire(); });
            }
        }
        return false;
    }

private:
    void fire() {
        if (fired_) return;
        fired_ = true;
        qApp->removeEventFilter(this);
        then_();
        deleteLater();
    }

    QWidget* window_;
    std::function<void()> then_;
    bool fired_ = false;
};

}  // namespace

void after_first_frame(QWidget* window, std::function<void()> then, int fallback_ms) {
    if (window == nullptr || !then) return;
    new FirstFrameWatch(window, std::move(then), fallback_ms);
}

}  // namespace slot
