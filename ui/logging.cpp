/*
 * Defines the game's Qt logging categories and routes lines from the Qt-free log layer to them.
 * log_category picks a category by area name, and QtLogSink::write emits the line at the matching
 * level, only when that category has the level enabled. lc_ui and lc_app sit outside the unnamed
 * namespace because the header declares them for other files; the rest are reached only through
 * log_category.
 */
#include "ui/logging.h"

#include <QDebug>

// QtInfoMsg makes info the default threshold, so debug lines stay off unless logging rules enable
// them.
Q_LOGGING_CATEGORY(lc_ui, "slot.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_app, "slot.app", QtInfoMsg)

namespace slot {
namespace {
Q_LOGGING_CATEGORY(lc_engine, "slot.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_store, "slot.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_sound, "slot.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_play, "slot.play", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_other, "slot.other", QtInfoMsg)
}  // namespace

// Matching is exact and case-sensitive: "Sound" falls through to slot.other.
const QLoggingCategory& log_category(std::string_view area) {
    if (area == "engine") return lc_engine();
    if (area == "store") return lc_store();
    if (area == "sound") return lc_sound();
    if (area == "play") return lc_play();
    if (area == "ui") return lc_ui();
    if (area == "app") return lc_app();
    return lc_other();
}

void QtLogSink::write(log::Level level, std::string_view area, std::string_view message) {
    const QLoggingCategory& category = log_category(area);
    // The size is passed along with the data, so the view need not be null-terminated.
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    switch (level) {
        case log::Level::debug:
            // No file, line or function is given because the line comes from another layer;
            // noquote keeps QDebug from wrapping the QString in quotes.
            if (category.isDebugEnabled()) QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << text;
            break;
        case log::Level::info:
            if (category.isInfoEnabled()) QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info().noquote() << text;
            break;
        case log::Level::warning:
            if (category.isWarningEnabled()) QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote() << text;
            break;
        case log::Level::critical:
            if (category.isCriticalEnabled()) QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
            break;
    }
}

}  // namespace slot
