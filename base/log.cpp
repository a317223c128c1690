#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace slot::log {
namespace {

// Without a sink the lines still reach someone: one line each on standard error.
class StderrSink final : public Sink {
public:
    void write(Level level, std::string_view area, std::string_view message) override {
        static constexpr const char* names[] = {"debug", "info", "warning", "critical"};
        if (level == Level::debug) return;
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "slot.%.*s: %s: %.*s\n", static_cast<int>(area.size()), area.data(),
                     names[static_cast<int>(level)], static_cast<int>(message.size()), message.data());
    }

private:
    std::mutex mutex_;
};

StderrSink& stderr_sink() {
    static StderrSink sink;
    return sink;
}

std::atomic<Sink*> installed{nullptr};

}  // namespace

Sink* set_sink(Sink* sink) { return installed.exchange(sink); }

void write(Level level, std::string_view area, std::string_view message) {
    Sink* sink = installed.load();
    (sink ? *sink : static_cast<Sink&>(stderr_sink())).write(level, area, message);
}

std::string_view current_exception_text() noexcept {
    // A thread-local copy: what() of an exception object ends with the catch block.
    thread_local std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            text = e.what();
        } catch (...) {
            return "exception (its text could not be kept)";
        }
        return text;
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace slot::log
