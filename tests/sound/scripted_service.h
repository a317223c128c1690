// Test doubles for the cue tests: a virtual clock and a sound service that records every call and
// can hold callers until the test lets them go.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sound/cues.h"
#include "sound/sound_service.h"

namespace slot::testing_sound {

// Time moves only when a player sleeps or a tone "plays"; it is the scripted service's timeline.
class VirtualClock final : public SoundClock {
public:
    double now_ms() {
        std::lock_guard lk(m_);
        return now_;
    }
    void sleep_ms(int ms) override { advance(ms); }
    void advance(double ms) {
        std::lock_guard lk(m_);
        now_ += ms;
    }
    void advance_to(double ms) {
        std::lock_guard lk(m_);
        now_ = std::max(now_, ms);
    }

private:
    std::mutex m_;
    double now_ = 0;
};

struct Call {
    bool is_wav;
    int hz;
    int ms;
    std::vector<std::uint8_t> wav;
    std::thread::id thread;
    double at_ms;  // virtual time at the call
};

class ScriptedService final : public SoundService {
public:
    enum class Failure { none, return_false, throw_error };

    explicit ScriptedService(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}

    bool play_wav(std::span<const std::uint8_t> wav) override {
        return outcome(record(Call{true, 0, 0, {wav.begin(), wav.end()}, std::this_thread::get_id(), clock_->now_ms()}));
    }
    // The virtual clock is the service's timeline.
    double timeline_ms() override { return clock_->now_ms(); }
    TonePlay play_tone_at(int hz, int ms, double at_ms, std::function<bool()> skip, double) override {
        clock_->advance_to(at_ms);  // the time before the tone passes
        if (skip && skip()) return {true, clock_->now_ms()};
        const double start = clock_->now_ms();
        const Failure f = record(Call{false, hz, ms, {}, std::this_thread::get_id(), start});
        clock_->advance(ms);  // a real service blocks this long
        return {outcome(f), start};
    }
    void close() override {
        std::lock_guard lk(m_);
        closed_ = true;
        cv_.notify_all();
    }

    // While holding, every call waits inside the service until a permit or release_all().
    void hold() {
        std::lock_guard lk(m_);
        holding_ = true;
    }
    void permit(int n) {
        std::lock_guard lk(m_);
        permits_ += n;
        cv_.notify_all();
    }
    void release_all() {
        std::lock_guard lk(m_);
        holding_ = false;
        cv_.notify_all();
    }
    // Calls from this thread never wait, even while holding.
    void let_through(std::thread::id t) {
        std::lock_guard lk(m_);
        free_threads_.push_back(t);
        cv_.notify_all();
    }
    void fail_with(Failure f) {
        std::lock_guard lk(m_);
        failure_ = f;
    }

    // Waits (real time, only as a guard against a hang) until n calls have arrived.
    bool wait_for_calls(std::size_t n) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    }
    std::vector<Call> calls() {
        std::lock_guard lk(m_);
        return calls_;
    }
    std::vector<Call> calls_of(std::thread::id t) {
        std::vector<Call> out;
        for (auto& c : calls())
            if (c.thread == t) out.push_back(c);
        return out;
    }

private:
    Failure record(Call c) {
        std::unique_lock lk(m_);
        const auto me = c.thread;
        calls_.push_back(std::move(c));
        cv_.notify_all();
        auto free = [&] { return std::find(free_threads_.begin(), free_threads_.end(), me) != free_threads_.end(); };
        cv_.wait(lk, [&] { return !holding_ || permits_ > 0 || closed_ || free(); });
        if (holding_ && !closed_ && !free()) --permits_;
        return failure_;
    }
    static bool outcome(Failure f) {
        if (f == Failure::throw_error) throw std::runtime_error("device gone");
        return f == Failure::none;
    }

    std::shared_ptr<VirtualClock> clock_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::vector<std::thread::id> free_threads_;
    bool holding_ = false;
    bool closed_ = false;
    int permits_ = 0;
    Failure failure_ = Failure::none;
};

}  // namespace slot::testing_sound
