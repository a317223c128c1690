#pragma once
// A log sink for tests: keeps every line written while it is installed.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace slot::testing {

class LogRecorder final : public log::Sink {
public:
    struct Line {
        log::Level level;
        std::string area;
        std::string message;
    };

    LogRecorder() : previous_(log::set_sink(this)) {}
    ~LogRecorder() override { log::set_sink(previous_); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void write(log::Level level, std::string_view area, std::string_view message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(area), std::string(message)});
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // How many lines of `area` (any area when empty) contain `part`.
    std::size_t count(std::string_view area, std::string_view part = {}) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const Line& l : lines_)
            if ((area.empty() || l.area == area) && l.message.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    log::Sink* previous_;
};

}  // namespace slot::testing
