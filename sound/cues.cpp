#include "sound/cues.h"

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "sound/bell.h"
#include "sound/sound_service.h"

namespace slot {

namespace {

// Everything a player thread may touch lives here and is never destroyed, so a player that is
// still running while the process ends never meets freed state.
struct CueState {
    std::mutex m;
    std::condition_variable players_cv;  // a player ended
    std::condition_variable sleep_cv;    // shutdown: wake the sleeping players
    std::shared_ptr<SoundClock> clock;
    int running = 0;
    // Counts shutdown_sound() calls: a run ends when it changes, and a run begun after a shutdown
    // (with a service installed again) plays normally.
    std::atomic<std::uint64_t> shutdowns{0};
    std::atomic<int> level{2};  // set by the machine from its sound setting
};

CueState& state() {
    static auto* s = new CueState();
    return *s;
}

class SteadyClock final : public SoundClock {
public:
    // Cut short by shutdown_sound(), so no player lingers in a pause.
    void sleep_ms(int ms) override {
        auto& s = state();
        std::unique_lock lk(s.m);
        const std::uint64_t token = s.shutdowns.load();
        s.sleep_cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return s.shutdowns.load() != token; });
    }
};

std::shared_ptr<SoundClock> current_clock() {
    auto& s = state();
    std::lock_guard lk(s.m);
    if (!s.clock) s.clock = std::make_shared<SteadyClock>();
    return s.clock;
}

// A player places its next tone this long (besides the pause) before the tone is due, so that a
// thread woken late on a busy machine still places it in time. The service asks the stop signal
// again when the tone is due, so this lead never lets a stopped run sound a further tone.
constexpr int PLACE_AHEAD_MS = 20;

bool shut_down_since(std::uint64_t token) { return state().shutdowns.load() != token; }

// What one run needs, captured at the cue's call.
struct Run {
    std::shared_ptr<SoundService> service;
    std::shared_ptr<SoundClock> clock;
    std::uint64_t shutdown_token;
    // Where the run's next sound goes on the service's timeline: each tone is placed right after
    // the one before and its pause, so the run keeps its rhythm to the sample.
    double next_ms = 0;

    bool shutting_down() const { return shut_down_since(shutdown_token); }

    double timeline_now() const {
        try {
            return service->timeline_ms();
        } catch (...) {
            return next_ms;
        }
    }
    // The run's first sound goes at the service's now.
    void begin() { next_ms = timeline_now(); }

    // The clock's sleep, cut short by a shutdown.
    void sleep(double ms) const {
        if (ms > 0 && !shutting_down()) clock->sleep_ms(static_cast<int>(std::ceil(ms)));
    }
    // Waits until next_ms on the timeline, but no longer than at_most_ms (a service that has
    // failed may have a timeline that no longer moves).
    void wait_for_next(double at_most_ms) const { sleep(std::min(at_most_ms, next_ms - timeline_now())); }

    // Sounds a tone at next_ms, unless `stopped` says so when it is due, and moves next_ms past it
    // and the pause that follows.
    void tone(int hz, int ms, int pause_ms, std::function<bool()> stopped) {
        bool ok = false;
        double start = next_ms;
        try {
            const auto played =
                service->play_tone_at(hz, ms, next_ms, std::move(stopped), pause_ms + PLACE_AHEAD_MS);
            ok = played.ok;
            if (ok) start = played.start_ms;
        } catch (...) {
            // a failing call is ignored; the run goes on with its pause
        }
        next_ms = start + ms + pause_ms;
        // A failed call may have come back at once: the pause still passes.
        if (!ok) sleep(pause_ms);
    }

    // A silent stretch: only the place of the next sound moves.
    void rest(int ms) { next_ms += ms; }
};

// The gate of every cue: a service, sound not off, not shut down.
std::optional<Run> gate() {
    if (state().level.load() == 0) return std::nullopt;
    const std::uint64_t shutdown_token = state().shutdowns.load();
    auto service = get_sound_service();
    if (!service) return std::nullopt;
    return Run{std::move(service), current_clock(), shutdown_token};
}

void player_ended() {
    auto& s = state();
    {
        std::lock_guard lk(s.m);
        --s.running;
    }
    s.players_cv.notify_all();
}

// Starts a detached player. The run's references are dropped before the player counts itself
// out, so once the count is zero no player owns anything.
template <class Body>
void launch(Run run, Body body) {
    {
        std::lock_guard lk(state().m);
        ++state().running;
    }
    auto owned = std::make_unique<std::pair<Run, Body>>(std::move(run), std::move(body));
    try {
        std::thread([owned = std::move(owned)]() mutable {
            try {
                owned->second(owned->first);
            } catch (...) {
            }
            owned.reset();
            player_ended();
        }).detach();
    } catch (...) {
        // No thread to be had: the cue stays silent.
        player_ended();
    }
}

}  // namespace

std::span<const int> tally_pitches(int tier) {
    if (tier >= 3) return TALLY_PITCHES_HIGH;
    if (tier == 2) return TALLY_PITCHES_MID;
    return TALLY_PITCHES_LOW;
}

void play_wav_async(const std::vector<std::uint8_t>& wav_data) {
    auto run = gate();
    if (!run) return;
    launch(std::move(*run), [image = wav_data](Run& r) {
        try {
            r.service->play_wav(image);
        } catch (...) {
        }
    });
}

void snd_bell_1() { play_wav_async(WAV_BELL_SINGLE); }
void snd_bell_2() { play_wav_async(WAV_BELL_SINGLE); }
void snd_bell_trigger() { play_wav_async(WAV_BELL_200); }

void start_spin_tune(bool is_bonus) {
    auto run = gate();
    if (!run) return;
    SPIN_TUNE_STOP_EVENT.clear();
    const std::uint64_t token = SPIN_TUNE_STOP_EVENT.stops();
    const std::span<const Tone> notes = is_bonus ? std::span<const Tone>(SPIN_TUNE_BONUS)
                                                 : std::span<const Tone>(SPIN_TUNE_BASE);
    launch(std::move(*run), [notes, token](Run& r) {
        // Asked before each tone, and again by the service when the tone is due. It holds no reference
        // into the run: the service may keep it a little longer.
        const auto stopped = [token, shut = r.shutdown_token] {
            return SPIN_TUNE_STOP_EVENT.stops() != token || shut_down_since(shut);
        };
        r.begin();
        for (;;) {
            for (const Tone& t : notes) {
                if (stopped()) return;
                r.tone(t.hz, t.ms, SPIN_TUNE_PAUSE_MS, stopped);
            }
        }
    });
}

void stop_spin_tune() { SPIN_TUNE_STOP_EVENT.set(); }

void play_win_tally_sound_for_duration(int tier, double duration_ms) {
    auto run = gate();
    if (!run) return;
    AUDIO_STOP_EVENT.clear();
    const std::uint64_t token = AUDIO_STOP_EVENT.stops();
    // The end time is kept on the sound's own timeline (the audio device's clock), where the beeps
    // are placed: the count of beeps then follows from the duration alone.
    // A duration that is not a number counts as none rather than as endless.
    run->begin();
    const double end_ms = run->next_ms + (std::isnan(duration_ms) ? 0.0 : duration_ms);
    const std::span<const int> pitches = tally_pitches(tier);
    launch(std::move(*run), [pitches, token, end_ms](Run& r) {
        const auto stopped = [token, shut = r.shutdown_token] {
            return AUDIO_STOP_EVENT.stops() != token || shut_down_since(shut);
        };
        for (std::size_t counter = 0;; ++counter) {
            if (r.next_ms >= end_ms || stopped()) return;
            r.tone(pitches[counter % pitches.size()], TALLY_BEEP_MS, TALLY_PAUSE_MS, stopped);
        }
    });
}

void play_bonus_20x_jingle() {
    auto run = gate();
    if (!run) return;
    launch(std::move(*run), [](Run& r) {
        // Only the end of the process cuts the jingle.
        const auto stopped = [shut = r.shutdown_token] { return shut_down_since(shut); };
        r.begin();
        for (const Tone& t : JINGLE_NOTES) {
            if (stopped()) return;
            if (t.hz > 0) r.tone(t.hz, t.ms, JINGLE_PAUSE_MS, stopped);
            else r.rest(t.ms + JINGLE_PAUSE_MS);
        }
        r.wait_for_next(JINGLE_PAUSE_MS);  // the last pause
    });
}

void shutdown_sound() {
    auto& s = state();
    {
        std::lock_guard lk(s.m);
        s.shutdowns.fetch_add(1);
    }
    s.sleep_cv.notify_all();
    if (auto service = get_sound_service()) {
        try {
            service->close();
        } catch (...) {
        }
    }
    set_sound_service(nullptr);
    // Every player now ends at its next step; this is a bound, not an expected wait.
    wait_for_sound_players(std::chrono::milliseconds(300));
}

void set_sound_level(int level) { state().level.store(level); }
int sound_level() { return state().level.load(); }

void set_sound_clock(std::shared_ptr<SoundClock> clock) {
    std::lock_guard lk(state().m);
    state().clock = std::move(clock);
}

int sound_players_running() {
    std::lock_guard lk(state().m);
    return state().running;
}

bool wait_for_sound_players(std::chrono::milliseconds timeout) {
    auto& s = state();
    std::unique_lock lk(s.m);
    return s.players_cv.wait_for(lk, timeout, [&] { return s.running == 0; });
}

}  // namespace slot
