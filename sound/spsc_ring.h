// A fixed ring of values handed from one thread to another without a lock: the hand-over from
// the callers of the sound service to its audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace slot {

// One thread pushes (callers serialise among themselves), one thread drains. T is copied in and
// out; nothing is allocated after construction.
template <class T, std::size_t N>
class SpscRing {
public:
    // False when the ring is full; the value is then not handed over.
    bool push(const T& value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == N) return false;
        items_[tail % N] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Hands every value pushed so far to fn, in order; returns how many.
    template <class Fn>
    std::size_t drain(Fn&& fn) {
        std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t n = tail - head;
        for (; head != tail; ++head) fn(items_[head % N]);
        head_.store(head, std::memory_order_release);
        return n;
    }

private:
    std::array<T, N> items_{};
    std::atomic<std::size_t> head_{0};  // next to drain
    std::atomic<std::size_t> tail_{0};  // next to fill
};

}  // namespace slot
