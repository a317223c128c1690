// Start-up phases for the start-up probe: the game's own entry point compiled a second time with
// SLOT_STARTUP_PROBE, so the probe runs exactly what the game runs. In the game itself every
// call here is empty.
#pragma once

#ifdef SLOT_STARTUP_PROBE
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

#include "ui/image_loader.h"
#endif

namespace slot::startup {

#ifdef SLOT_STARTUP_PROBE

// "phase NAME MONOTONIC_NS PROCESS_CPU_NS" on standard output; the bench takes its own clock
// before exec. The processor time of the whole process (all threads) tells a busy machine's
// waiting apart from the start-up's own work.
inline void mark(const char* phase) {
    timespec ts{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("phase %s %lld %lld\n", phase, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
}

// Marks the window's first frame, then ends the process right after the first frame painted
// once `complete` holds (the symbol images in the cells), marking that too.
class FirstFrameExit : public QObject {
public:
    // Watches every widget: a window covered by its children gets no paint event of its own.
    FirstFrameExit(QWidget* window, std::function<bool()> complete)
        : QObject(window), window_(window), complete_(std::move(complete)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (widget != nullptr && widget->window() == window_ && !frame_queued_) {
            frame_queued_ = true;
            const bool complete = complete_();
            // The widgets of one frame paint in one pass and then reach the screen: the frame is
            // out on the next turn of the loop.
            QTimer::singleShot(0, this, [this, complete] {
                frame_queued_ = false;
                if (!first_seen_) {
                    first_seen_ = true;
                    mark("first_frame");
                }
                if (!complete) return;
                mark("complete_frame");
                std::printf("size %d %d\n", window_->width(), window_->height());
                std::fflush(stdout);
                // A cold start writes the symbol cache after this frame; let it land, so that the
                // next run measures a warm start as the game's next start would be.
                wait_for_symbol_image_load();
                ::_exit(0);
            });
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<bool()> complete_;
    bool frame_queued_ = false;
    bool first_seen_ = false;
};

inline void exit_after_first_frame(QWidget* window, std::function<bool()> complete) {
    new FirstFrameExit(window, std::move(complete));
}

#else

inline void mark(const char*) {}
template <class W, class F>
inline void exit_after_first_frame(W*, F&&) {}

#endif

}  // namespace slot::startup
