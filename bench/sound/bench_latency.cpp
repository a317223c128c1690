// Press-to-sound latency on the real SDL service, to the first non-silent sample handed to the
// device: from the call of start_spin_tune (with the moment the player placed the tone shown apart), and from
// the SPIN command of a whole machine with its stats file (showing what comes before the cue).
// Run with SDL_AUDIODRIVER=dummy (no card needed) or a real driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "play/play_controller.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Forwards to the real service and notes when the first tone of a run is placed; the first sample
// that is not silent is noted by the service's own probe on the audio thread.
class Timed final : public slot::SoundService {
public:
    explicit Timed(std::shared_ptr<slot::SoundService> real)
        : real_(std::move(real)), probe_(dynamic_cast<slot::SoundOutputProbe*>(real_.get())) {}
    Result start_wav(std::span<const std::uint8_t> wav) override { return real_->start_wav(wav); }
    double timeline_ms() override { return real_->timeline_ms(); }
    TonePlace place_tone(int hz, int ms, double at_ms, slot::ToneStop stop) override {
        std::int64_t zero = 0;
        first_call_ns.compare_exchange_strong(zero, now_ns());
        return real_->place_tone(hz, ms, at_ms, stop);
    }
    std::optional<std::chrono::microseconds> real_time_until(double at_ms) override { return real_->real_time_until(at_ms); }
    double placement_lead_ms() const override { return real_->placement_lead_ms(); }
    void set_gain(double gain) override { real_->set_gain(gain); }
    void close() override { real_->close(); }
    int sounding() override { return real_->sounding(); }

    void arm() {
        first_call_ns = 0;
        probe_->watch_first_sound();
    }
    std::int64_t first_sound_ns() const {
        const auto t = probe_->first_sound();
        return t ? std::chrono::duration_cast<std::chrono::nanoseconds>(t->time_since_epoch()).count() : 0;
    }
    std::atomic<std::int64_t> first_call_ns{0};

private:
    std::shared_ptr<slot::SoundService> real_;
    slot::SoundOutputProbe* probe_;
};

// The last tone of a stopped tune may still be sounding when its run has ended.
void wait_for_silence(slot::SoundService& service) {
    for (int i = 0; i < 2000 && service.sounding() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a block or two, so the probe has seen the end
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Each iteration starts the base tune, waits for its first sample, then stops it and lets it end.
// The iteration time is the latency (manual time); the counters give its spread in milliseconds.
void BM_SpinTuneStartLatency(benchmark::State& state) {
    slot::init_bells();
    auto real = slot::open_sdl_sound_service(static_cast<int>(state.range(0)));
    if (!real) {
        state.SkipWithError("no audio device (set SDL_AUDIODRIVER=dummy)");
        return;
    }
    auto timed = std::make_shared<Timed>(real);
    slot::set_sound_service(timed);
    slot::set_sound_level(2);
    std::vector<double> latency, thread_start;
    std::mt19937 rng(7);
    for (auto _ : state) {
        // A random moment in the audio callback's period, as a click would be.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 25000));
        timed->arm();
        const std::int64_t t0 = now_ns();
        slot::start_spin_tune(false);
        while (timed->first_sound_ns() == 0 && now_ns() - t0 < 2'000'000'000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double ms = static_cast<double>(timed->first_sound_ns() - t0) / 1e6;
        latency.push_back(ms);
        thread_start.push_back(static_cast<double>(timed->first_call_ns.load() - t0) / 1e6);
        state.SetIterationTime(ms / 1000.0);
        slot::stop_spin_tune();
        slot::wait_for_sound_runs(std::chrono::seconds(2));
        wait_for_silence(*real);
    }
    slot::shutdown_sound();
    timed.reset();
    real->close();
    state.counters["median_ms"] = percentile(latency, 0.5);
    state.counters["p99_ms"] = percentile(latency, 0.99);
    state.counters["max_ms"] = percentile(latency, 1.0);
    state.counters["placed_median_ms"] = percentile(thread_start, 0.5);
    state.counters["placed_max_ms"] = percentile(thread_start, 1.0);
}
// The argument is the buffer size in frames: the game's, and the one before it.
BENCHMARK(BM_SpinTuneStartLatency)
    ->Arg(slot::SOUND_BUFFER_FRAMES)
    ->Arg(256)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// Forwards the spin tune to the game's cues and notes when it is called; the other cues are silent.
class TimedCues final : public slot::SoundCues {
public:
    void bell_1() override {}
    void bell_2() override {}
    void bell_trigger() override {}
    void start_spin_tune(bool is_bonus) override {
        tune_call_ns = now_ns();
        system_.start_spin_tune(is_bonus);
    }
    void stop_spin_tune() override { system_.stop_spin_tune(); }
    void win_tally(int, double) override {}
    void bonus_20x_jingle() override {}
    void stop_audio() override { system_.stop_audio(); }
    std::int64_t tune_call_ns = 0;

private:
    slot::SystemSoundCues system_;
};

// The machine without a window: what it shows goes nowhere.
class Headless final : public slot::PlayView {
public:
    void show_dashboard(const slot::Dashboard&) override {}
    void show_top_row(const slot::MachineSettings&) override {}
    void show_subtitle(const slot::AuditLine&) override {}
    void set_status(const slot::StatusMessage&) override {}
    void render_cell(int, int, slot::Symbol, int, bool) override {}
    void apply_theme(int) override {}
    void show_bonus_panel(const slot::BonusPanel&) override {}
    void destroy_bonus_panel() override {}
};

// From the SPIN command to the first sample, through the whole machine: balance check, the stats
// file's saves, the draw and evaluation, then the cue. Grids never win, so every spin is alike.
void BM_SpinCommandToFirstSample(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bench_sound_latency_" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto store = std::make_shared<slot::StatsStore>(dir / slot::INI_FILE);
    store->load_or_init_ini();
    slot::init_bells();
    auto real = slot::open_sdl_sound_service();
    if (!real) {
        fs::remove_all(dir);
        state.SkipWithError("no audio device (set SDL_AUDIODRIVER=dummy)");
        return;
    }
    auto timed = std::make_shared<Timed>(real);
    slot::set_sound_service(timed);
    slot::set_sound_level(2);

    auto clock = std::make_shared<slot::VirtualClock>();
    auto grids = std::make_shared<slot::testing::ScriptedGridSource>();
    auto cues = std::make_shared<TimedCues>();
    slot::Grid no_win{};
    using S = slot::Symbol;
    constexpr std::array<S, slot::COLS> cols{S::SCOREBOARD, S::BARRIER, S::RED_CARD, S::BALL_1STAR, S::BALL_2STAR};
    for (auto& row : no_win) row = cols;
    slot::Platform platform;
    platform.scheduler = clock;
    platform.grids = grids;
    platform.dialogs = std::make_shared<slot::testing::RecordingDialogs>();
    platform.sounds = cues;
    platform.store = store;
    Headless view;
    slot::PlayController machine(view, platform);
    machine.start();

    std::vector<double> total, before_cue, cue_to_placed, placed_to_sound;
    std::mt19937 rng(11);
    for (auto _ : state) {
        if (machine.state().credits < machine.state().bet_amount) machine.top_up_credits();
        grids->push_grid(no_win);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 25000));
        timed->arm();
        const std::int64_t t0 = now_ns();
        machine.on_spin_button_clicked();
        while (timed->first_sound_ns() == 0 && now_ns() - t0 < 2'000'000'000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const std::int64_t sound = timed->first_sound_ns();
        const double ms = static_cast<double>(sound - t0) / 1e6;
        total.push_back(ms);
        before_cue.push_back(static_cast<double>(cues->tune_call_ns - t0) / 1e6);
        cue_to_placed.push_back(static_cast<double>(timed->first_call_ns.load() - cues->tune_call_ns) / 1e6);
        placed_to_sound.push_back(static_cast<double>(sound - timed->first_call_ns.load()) / 1e6);
        state.SetIterationTime(ms / 1000.0);
        clock->advance(10000);  // the reels stop (and the tune with them); no win to count
        slot::wait_for_sound_runs(std::chrono::seconds(2));
        wait_for_silence(*real);
    }
    slot::shutdown_sound();
    timed.reset();
    real->close();
    fs::remove_all(dir);
    state.counters["median_ms"] = percentile(total, 0.5);
    state.counters["p99_ms"] = percentile(total, 0.99);
    state.counters["max_ms"] = percentile(total, 1.0);
    state.counters["to_cue_median_ms"] = percentile(before_cue, 0.5);
    state.counters["to_cue_max_ms"] = percentile(before_cue, 1.0);
    state.counters["cue_to_placed_median_ms"] = percentile(cue_to_placed, 0.5);
    state.counters["cue_to_placed_max_ms"] = percentile(cue_to_placed, 1.0);
    state.counters["placed_to_sound_median_ms"] = percentile(placed_to_sound, 0.5);
    state.counters["placed_to_sound_max_ms"] = percentile(placed_to_sound, 1.0);
}
BENCHMARK(BM_SpinCommandToFirstSample)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
