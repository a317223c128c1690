/*
 * Binds the play's platform seams to the toolkit: one-shot timers, modal message boxes, the
 * clipboard and the desktop URL opener. The scheduler hands out increasing ids and keeps each
 * pending timer in a map by id. Firing and cancelling both remove the entry and leave deletion to
 * the event loop.
 */
#include "ui/qt_platform.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include "ui/texts.h"

namespace slot {

QtScheduler::QtScheduler(QObject* context) : context_(context) { clock_.start(); }

QtScheduler::~QtScheduler() {
    // QPointer entries become null once a timer dies with its context, so only live timers are
    // deleted here.
    for (auto& [id, timer] : timers_)
        if (timer) delete timer.data();
}

TimerId QtScheduler::schedule(int delay_ms, Callback callback) {
    const TimerId id = next_id_++;
    // The id is still used up, so ids stay unique and cancelling it later does nothing.
    if (!context_) return id;  // the window is gone: nothing may run any more
    auto* timer = new QTimer(context_.data());
    timer->setSingleShot(true);
    // Frames come down to 8 ms apart: the coarse timer's 5 % slack would be visible.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, cb = std::move(callback)]() mutable {
        // Erased first, so a cancel of this id from inside the callback finds nothing.
        timers_.erase(id);
        // Keep the callback alive while it runs, then let the timer go.
        auto run = std::move(cb);
        // Deleted later, not now, because the timer is still emitting its timeout.
        timer->deleteLater();
        if (run) run();
    });
    timers_.emplace(id, timer);
    // A negative delay fires on the next pass of the event loop, as 0 does.
    timer->start(std::max(0, delay_ms));
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    timers_.erase(it);
}

bool QtDialogs::ask_yes_no(const Question& question) {
    const texts::BoxTexts t = texts::question(question);
    const auto answer =
        QMessageBox::question(parent_.data(), t.title, t.text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void QtDialogs::show_info(const Notice& notice) {
    const texts::BoxTexts t = texts::notice(notice);
    QMessageBox::information(parent_.data(), t.title, t.text);
}

void QtClipboard::set_text(const std::string& text) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (cb == nullptr) return;
    cb->clear();
    cb->setText(QString::fromStdString(text));
}

bool QtBrowser::open_url(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}  // namespace slot
