// The sound service on SDL2's audio subsystem: one output stream, our own mixer behind it.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include "sound/mixer.h"
#include "sound/sound_service.h"

namespace slot {

namespace {

// A small buffer keeps the first sample of a cue close to its call (at most one buffer, 5.8 ms).
constexpr Uint16 BUFFER_FRAMES = 256;
// A call gives up this long after its sound should have ended, so a stalled device never keeps a
// player thread waiting for ever.
constexpr auto STALL_GRACE = std::chrono::milliseconds(1000);

class SdlSoundService final : public SoundService {
public:
    SdlSoundService() = default;
    ~SdlSoundService() override { close(); }

    bool open() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystem_up_ = true;
        SDL_AudioSpec want{};
        want.freq = MIX_SAMPLE_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = BUFFER_FRAMES;
        want.callback = &SdlSoundService::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts our 44100 Hz 16-bit mono to whatever the device wants.
        dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev_ == 0) return false;
        SDL_PauseAudioDevice(dev_, 0);
        return true;
    }

    bool play_wav(std::span<const std::uint8_t> wav) override {
        auto samples = decode_wav(wav);
        if (!samples) return false;
        const auto length = std::chrono::milliseconds(samples->size() * 1000 / MIX_SAMPLE_RATE);
        std::unique_lock lk(m_);
        if (closed_) return false;
        const auto id = mixer_.start_wav(std::move(*samples));
        cv_.notify_all();  // the caller of a cut image returns now
        return wait_for(lk, id, length);
    }

    double timeline_ms() override {
        std::lock_guard lk(m_);
        return static_cast<double>(mixer_.now()) * 1000.0 / MIX_SAMPLE_RATE;
    }

    TonePlay play_tone_at(int hz, int ms, double at_ms, std::function<bool()> skip, double early_ms) override {
        std::unique_lock lk(m_);
        if (closed_) return {false, at_ms};
        // The length is taken between the rounded ends, so tones placed end to end keep their sum.
        const Mixer::Position at = ms_to_sample(at_ms);
        const std::size_t length = ms > 0 ? ms_to_sample(at_ms + ms) - at : 0;
        const Mixer::Position start = std::max(at, mixer_.now());
        const auto id = mixer_.start_tone_at(hz, start, length, std::move(skip));
        const Mixer::Position end = start + length;
        const Mixer::Position early = std::min<Mixer::Position>(ms_to_sample(early_ms), length);
        const auto wait = std::chrono::microseconds((end - mixer_.now()) * 1'000'000 / MIX_SAMPLE_RATE);
        // Where this caller may be let go before the end, never before the tone has begun (its skip
        // must not outlive the call); the callback wakes it once the mixer gets there.
        const Mixer::Position let_go = std::max(start + 1, end - early);
        std::multiset<Mixer::Position>::iterator wake;
        if (early > 0) wake = wake_points_.insert(let_go);
        const auto deadline = std::chrono::steady_clock::now() + wait + STALL_GRACE;
        const bool done = cv_.wait_until(lk, deadline, [&] {
            return closed_ || !mixer_.is_active(id) || (early > 0 && mixer_.now() >= let_go);
        });
        if (early > 0) wake_points_.erase(wake);
        if (!done) mixer_.cancel(id);
        return {done && !closed_, static_cast<double>(start) * 1000.0 / MIX_SAMPLE_RATE};
    }

    void close() override {
        {
            std::lock_guard lk(m_);
            if (closed_) return;
            closed_ = true;
            mixer_.cancel_all();
        }
        cv_.notify_all();
        // Joins SDL's audio thread, whose callback takes m_: so never with m_ held.
        if (dev_ != 0) SDL_CloseAudioDevice(dev_);
        dev_ = 0;
        if (subsystem_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_up_ = false;
    }

    void set_output_tap(OutputTap tap) override {
        std::lock_guard lk(m_);
        tap_ = std::move(tap);
    }

    int sounding() override {
        std::lock_guard lk(m_);
        return static_cast<int>(mixer_.active_voices());
    }

private:
    bool wait_for(std::unique_lock<std::mutex>& lk, Mixer::VoiceId id, std::chrono::milliseconds length) {
        const auto deadline = std::chrono::steady_clock::now() + length + STALL_GRACE;
        const bool done = cv_.wait_until(lk, deadline, [&] { return closed_ || !mixer_.is_active(id); });
        if (!done) mixer_.cancel(id);
        return done && !closed_;
    }

    static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<SdlSoundService*>(userdata);
        const auto frames = static_cast<std::size_t>(len) / sizeof(std::int16_t);
        bool finished;
        {
            std::lock_guard lk(self->m_);
            finished = self->mixer_.render(reinterpret_cast<std::int16_t*>(stream), frames);
            // Tone callers let go early wait for a point on the timeline, not only for an end. Only
            // they are woken, and only then: every wake-up takes the lock this thread needs.
            finished = finished || (!self->wake_points_.empty() && self->mixer_.now() >= *self->wake_points_.begin());
            if (self->tap_) self->tap_({reinterpret_cast<const std::int16_t*>(stream), frames});
        }
        if (finished) self->cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    Mixer mixer_;
    OutputTap tap_;
    bool closed_ = false;
    std::multiset<Mixer::Position> wake_points_;
    bool subsystem_up_ = false;
    SDL_AudioDeviceID dev_ = 0;
};

}  // namespace

std::shared_ptr<SoundService> open_sdl_sound_service() {
    try {
        auto service = std::make_shared<SdlSoundService>();
        if (!service->open()) return nullptr;  // the destructor undoes the half-open state
        return service;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace slot
