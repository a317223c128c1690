// The play's platform seams bound to the window toolkit: timers, message boxes, clipboard, browser.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <unordered_map>

#include "play/platform.h"

namespace slot {

// One-shot QTimers on the user-interface thread, children of a context object: when the context
// dies its timers die with it and never fire.
class QtScheduler final : public Scheduler {
public:
    explicit QtScheduler(QObject* context);
    ~QtScheduler() override;
    TimerId schedule(int delay_ms, Callback callback) override;
    void cancel(TimerId id) override;
    std::int64_t now_ms() const override { return clock_.elapsed(); }

private:
    QPointer<QObject> context_;
    std::unordered_map<TimerId, QPointer<QTimer>> timers_;
    TimerId next_id_ = 1;
    QElapsedTimer clock_;
};

// Modal message boxes over a parent window, in the game's words (ui/texts).
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    bool ask_yes_no(const Question& question) override;
    void show_info(const Notice& notice) override;

private:
    QPointer<QWidget> parent_;
};

class QtClipboard final : public Clipboard {
public:
    void set_text(const std::string& text) override;
};

// The desktop's URL opener.
class QtBrowser final : public Browser {
public:
    bool open_url(const std::string& url) override;
};

}  // namespace slot
