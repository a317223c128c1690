// Test double for the cue tests: a sound service with a virtual timeline that moves only when the
// test moves it, which records every image started and every tone placed, and decides each tone's
// stop when the timeline reaches it, as the mixer does.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sound/cues.h"
#include "sound/sound_service.h"

namespace slot::testing_sound {

struct Placed {
    int hz;
    int ms;
    double at_ms;  // where it was placed
    ToneStop stop;
    std::thread::id thread;
    double placed_at_ms;  // the timeline when it was placed
    bool decided = false;
    bool sounded = false;  // decided and not stopped
};

class ScriptedService final : public SoundService {
public:
    enum class Failure { none, refuse, throw_error };

    Result start_wav(std::span<const std::uint8_t> wav) override {
        std::lock_guard lk(m_);
        threads_.push_back(std::this_thread::get_id());
        if (closed_) return Result::closed;
        if (failure_ == Failure::throw_error) throw std::runtime_error("device gone");
        images_.emplace_back(wav.begin(), wav.end());
        image_at_ms_.push_back(now_);
        return failure_ == Failure::refuse ? Result::failed : Result::ok;
    }
    double timeline_ms() override {
        std::lock_guard lk(m_);
        return now_;
    }
    TonePlace place_tone(int hz, int ms, double at_ms, ToneStop stop) override {
        std::lock_guard lk(m_);
        threads_.push_back(std::this_thread::get_id());
        if (closed_) return {Result::closed, at_ms};
        if (failure_ == Failure::throw_error) throw std::runtime_error("device gone");
        if (failure_ == Failure::refuse) return {Result::failed, at_ms};
        placed_.push_back(Placed{hz, ms, at_ms, stop, std::this_thread::get_id(), now_});
        return {Result::ok, at_ms};
    }
    // The timeline moves only in advance_to(): the player sleeps until woken.
    std::optional<std::chrono::microseconds> real_time_until(double) override { return std::nullopt; }
    double placement_lead_ms() const override { return lead_ms_; }
    void set_gain(double gain) override {
        std::lock_guard lk(m_);
        gain_ = gain;
    }
    void close() override {
        std::lock_guard lk(m_);
        closed_ = true;
    }

    // Moves the timeline to ms. Every tone whose start it reaches is decided first, with the stop
    // signals as they stand: a stop given before the move drops the tones due in it.
    void advance_to(double ms) {
        std::lock_guard lk(m_);
        for (auto& p : placed_) {
            if (p.decided || std::max(p.at_ms, p.placed_at_ms) > ms) continue;
            p.decided = true;
            p.sounded = !p.stop.stopped();
        }
        now_ = std::max(now_, ms);
    }

    void fail_with(Failure f) {
        std::lock_guard lk(m_);
        failure_ = f;
    }
    void set_lead(double ms) {
        std::lock_guard lk(m_);
        lead_ms_ = ms;
    }

    std::vector<Placed> placed() {
        std::lock_guard lk(m_);
        return placed_;
    }
    // The tones that sounded, in the order of their start.
    std::vector<Placed> sounded() {
        std::vector<Placed> out;
        for (const auto& p : placed())
            if (p.sounded) out.push_back(p);
        std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.at_ms < b.at_ms; });
        return out;
    }
    std::vector<std::vector<std::uint8_t>> images() {
        std::lock_guard lk(m_);
        return images_;
    }
    std::vector<double> image_times() {
        std::lock_guard lk(m_);
        return image_at_ms_;
    }
    // Every thread that called into the service to start or place a sound.
    std::vector<std::thread::id> threads() {
        std::lock_guard lk(m_);
        return threads_;
    }
    double gain() {
        std::lock_guard lk(m_);
        return gain_;
    }

private:
    std::mutex m_;
    double now_ = 0;
    double lead_ms_ = 20;
    double gain_ = 1.0;
    bool closed_ = false;
    Failure failure_ = Failure::none;
    std::vector<Placed> placed_;
    std::vector<std::vector<std::uint8_t>> images_;
    std::vector<double> image_at_ms_;
    std::vector<std::thread::id> threads_;
};

}  // namespace slot::testing_sound
