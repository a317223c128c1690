#pragma once
// The game's logging categories ("slot.ui", "slot.app", and one per Qt-free layer), and the sink
// that hands the Qt-free layers' lines to them. Turn one on with, for example,
// QT_LOGGING_RULES="slot.sound.debug=true".
#include <QLoggingCategory>

#include "base/log.h"

Q_DECLARE_LOGGING_CATEGORY(lc_ui)
Q_DECLARE_LOGGING_CATEGORY(lc_app)

namespace slot {

// Maps an area of base/log.h to its category ("sound" to "slot.sound"); an area it does not
// know goes to "slot.other".
const QLoggingCategory& log_category(std::string_view area);

class QtLogSink final : public log::Sink {
public:
    void write(log::Level level, std::string_view area, std::string_view message) override;
};

// Installs a QtLogSink for as long as it lives, and puts back what was there before.
class ScopedQtLogSink {
public:
    ScopedQtLogSink() : previous_(log::set_sink(&sink_)) {}
    ~ScopedQtLogSink() { log::set_sink(previous_); }
    ScopedQtLogSink(const ScopedQtLogSink&) = delete;
    ScopedQtLogSink& operator=(const ScopedQtLogSink&) = delete;

private:
    QtLogSink sink_;
    log::Sink* previous_;
};

}  // namespace slot
