// Time that moves only when a test says so: the scheduler of every test of the play and the window.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "play/platform.h"

namespace slot {

// advance(ms) runs every timer that falls due within the step in time order; a callback may
// schedule further timers, and those that fall due within the same step run in it too. A negative
// delay counts as 0.
class VirtualClock final : public Scheduler {
public:
    TimerId schedule(int delay_ms, Callback callback) override;
    void cancel(TimerId id) override;
    std::int64_t now_ms() const override { return now_; }

    // Moves the clock forward by ms (0 runs what is already due) and returns the number of
    // callbacks run.
    int advance(std::int64_t ms);
    // Runs timers in time order until none is pending or max_callbacks have run (guards against a
    // timer chain without end); returns the number run.
    int run_until_idle(int max_callbacks = 1'000'000);

    bool is_pending(TimerId id) const;
    std::size_t pending_count() const { return timers_.size(); }
    // Delay from now to the earliest pending timer, or -1 when none is pending.
    std::int64_t next_due_in() const;

private:
    // Key: (due time, sequence number), so equal due times keep scheduling order.
    std::map<std::pair<std::int64_t, TimerId>, Callback> timers_;
    std::map<TimerId, std::int64_t> due_of_;
    std::int64_t now_ = 0;
    TimerId next_id_ = 1;

    bool run_next_due(std::int64_t limit);
};

}  // namespace slot
