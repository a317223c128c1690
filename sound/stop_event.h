// Stop signals shared by the user-interface thread, the sound player and the audio callback.
#pragma once

#include <atomic>
#include <cstdint>

namespace slot {

// A stop signal that can be set, cleared and tested from any thread. Every set() is also counted,
// in the same atomic word as the signal itself: a run notes the count at its start and ends once
// it has changed, so a stop ends the runs begun before it and none begun after it, and a run told
// to stop never resumes after a clear().
class StopEvent {
public:
    constexpr StopEvent() = default;
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    void set() noexcept {
        std::uint64_t w = word_.load(std::memory_order_relaxed);
        // Raise the signal and count the stop in one step.
        while (!word_.compare_exchange_weak(w, (w | SIGNAL) + ONE_STOP, std::memory_order_acq_rel)) {
        }
    }
    void clear() noexcept { word_.fetch_and(~SIGNAL, std::memory_order_acq_rel); }
    bool is_set() const noexcept { return (word_.load(std::memory_order_acquire) & SIGNAL) != 0; }
    // How many times the signal has been set so far.
    std::uint64_t stops() const noexcept { return word_.load(std::memory_order_acquire) / ONE_STOP; }
    // Whether a stop has come since stops() read `count`: one atomic read, safe on the audio thread.
    bool stopped_since(std::uint64_t count) const noexcept { return stops() != count; }

private:
    static constexpr std::uint64_t SIGNAL = 1;
    static constexpr std::uint64_t ONE_STOP = 2;
    std::atomic<std::uint64_t> word_{0};
};

// What a placed tone asks when it is due: dropped unheard when `event` has been set since
// `count`. Plain data, so the audio callback tests it with one atomic read and calls nothing.
struct ToneStop {
    const StopEvent* event = nullptr;
    std::uint64_t count = 0;
    bool stopped() const noexcept { return event != nullptr && event->stopped_since(count); }
};

}  // namespace slot
