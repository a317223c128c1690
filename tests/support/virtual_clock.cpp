/*
 * Pending timers live in two maps that are always updated together: timers_, ordered by (due time,
 * id), for running, and due_of_, keyed by id, for cancelling and lookups. run_next_due takes out
 * the earliest timer due by a limit, moves now_ to its due time and calls it. advance and
 * run_until_idle loop on it, so a timer scheduled by a callback runs in the same call when it
 * falls within reach.
 */
#include "tests/support/virtual_clock.h"

#include <algorithm>
#include <limits>

namespace slot {

TimerId VirtualClock::schedule(int delay_ms, Callback callback) {
    const TimerId id = next_id_++;
    // A negative delay is treated as 0, so such a timer is due at the current time.
    const std::int64_t due = now_ + std::max(0, delay_ms);
    timers_.emplace(std::make_pair(due, id), std::move(callback));
    due_of_.emplace(id, due);
    return id;
}

void VirtualClock::cancel(TimerId id) {
    auto it = due_of_.find(id);
    if (it == due_of_.end()) return;
    // Both maps are erased, so is_pending and pending_count agree after a cancel.
    timers_.erase({it->second, id});
    due_of_.erase(it);
}

bool VirtualClock::is_pending(TimerId id) const { return due_of_.count(id) != 0; }

std::int64_t VirtualClock::next_due_in() const {
    if (timers_.empty()) return -1;
    return timers_.begin()->first.first - now_;
}

bool VirtualClock::run_next_due(std::int64_t limit) {
    if (timers_.empty()) return false;
    auto it = timers_.begin();
    const auto [due, id] = it->first;
    if (due > limit) return false;
    // Taken out before it runs: a callback that cancels itself or reschedules sees a clean state.
    Callback cb = std::move(it->second);
    timers_.erase(it);
    due_of_.erase(id);
    now_ = std::max(now_, due);
    if (cb) cb();
    return true;
}

int VirtualClock::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    int ran = 0;
    while (run_next_due(target)) ++ran;
    // The clock ends at the target even when no timer fell due; e.g. advance(100) from 0 with a
    // timer due at 250 leaves now_ at 100 and next_due_in() at 150.
    now_ = target;
    return ran;
}

int VirtualClock::run_until_idle(int max_callbacks) {
    int ran = 0;
    while (ran < max_callbacks && run_next_due(std::numeric_limits<std::int64_t>::max())) ++ran;
    return ran;
}

}  // namespace slot
