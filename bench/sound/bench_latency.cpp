// Press-to-sound latency on the real SDL service: from the call of start_spin_tune to the first
// non-silent sample handed to the device, with the player thread's start shown apart.
// Run with SDL_AUDIODRIVER=dummy (no card needed) or a real driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/settings.h"
#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Forwards to the real service and notes when the first call of a run arrives.
class Timed final : public slot::SoundService {
public:
    explicit Timed(std::shared_ptr<slot::SoundService> real) : real_(std::move(real)) {
        real_->set_output_tap([this](std::span<const std::int16_t> block) {
            if (first_sound_ns.load() != 0) return;
            if (std::any_of(block.begin(), block.end(), [](std::int16_t v) { return v != 0; }))
                first_sound_ns.store(now_ns());
        });
    }
    ~Timed() override { real_->set_output_tap({}); }
    bool play_wav(std::span<const std::uint8_t> wav) override { return real_->play_wav(wav); }
    double timeline_ms() override { return real_->timeline_ms(); }
    TonePlay play_tone_at(int hz, int ms, double at_ms, std::function<bool()> skip, double early_ms) override {
        std::int64_t zero = 0;
        first_call_ns.compare_exchange_strong(zero, now_ns());
        return real_->play_tone_at(hz, ms, at_ms, std::move(skip), early_ms);
    }
    void close() override { real_->close(); }
    int sounding() override { return real_->sounding(); }

    std::atomic<std::int64_t> first_call_ns{0};
    std::atomic<std::int64_t> first_sound_ns{0};

private:
    std::shared_ptr<slot::SoundService> real_;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Each iteration starts the base tune, waits for its first sample, then stops it and lets it end.
// The iteration time is the latency (manual time); the counters give its spread in milliseconds.
void BM_SpinTuneStartLatency(benchmark::State& state) {
    slot::init_bells();
    auto real = slot::open_sdl_sound_service();
    if (!real) {
        state.SkipWithError("no audio device (set SDL_AUDIODRIVER=dummy)");
        return;
    }
    auto timed = std::make_shared<Timed>(real);
    slot::set_sound_service(timed);
    slot::SOUND_SETTING = 2;
    std::vector<double> latency, thread_start;
    std::mt19937 rng(7);
    for (auto _ : state) {
        // A random moment in the audio callback's period, as a click would be.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 6000));
        timed->first_call_ns = 0;
        timed->first_sound_ns = 0;
        const std::int64_t t0 = now_ns();
        slot::start_spin_tune(false);
        while (timed->first_sound_ns.load() == 0 && now_ns() - t0 < 2'000'000'000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double ms = static_cast<double>(timed->first_sound_ns.load() - t0) / 1e6;
        latency.push_back(ms);
        thread_start.push_back(static_cast<double>(timed->first_call_ns.load() - t0) / 1e6);
        state.SetIterationTime(ms / 1000.0);
        slot::stop_spin_tune();
        slot::wait_for_sound_players(std::chrono::seconds(2));
    }
    slot::set_sound_service(nullptr);
    timed.reset();
    real->close();
    state.counters["median_ms"] = percentile(latency, 0.5);
    state.counters["p99_ms"] = percentile(latency, 0.99);
    state.counters["max_ms"] = percentile(latency, 1.0);
    state.counters["thread_median_ms"] = percentile(thread_start, 0.5);
    state.counters["thread_max_ms"] = percentile(thread_start, 1.0);
}
BENCHMARK(BM_SpinTuneStartLatency)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
