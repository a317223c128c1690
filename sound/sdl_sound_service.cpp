// The sound service on SDL2's audio subsystem: one output stream, our own mixer behind it.
//
// The audio callback takes no lock, allocates and frees nothing and calls no function of ours
// besides the mixer: callers hand it sounds through a lock-free ring, and it hands back, through
// atomics, how far the timeline has got and which images it no longer reads. Callers free those
// images themselves, on their own thread.
#include <SDL.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "base/log.h"
#include "sound/mixer.h"
#include "sound/sound_service.h"
#include "sound/spsc_ring.h"

namespace slot {

namespace {

// Tones placed ahead plus images started between two callbacks: far more than the game places.
constexpr std::size_t COMMAND_RING = 256;

struct Command {
    enum class Kind : std::uint8_t { image, tone } kind = Kind::tone;
    // image
    std::span<const std::int16_t> samples;
    std::uint64_t tag = 0;
    // tone
    int hz = 0;
    Mixer::Position at = 0;
    std::size_t length = 0;
    ToneStop stop;
};

class SdlSoundService final : public SoundService, public SoundOutputProbe {
public:
    explicit SdlSoundService(int buffer_frames) : buffer_frames_(buffer_frames) {}
    ~SdlSoundService() override { close(); }

    // False, with SDL's reason in `why`, when there is no device to be had.
    bool open(std::string& why) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        subsystem_up_ = true;
        SDL_AudioSpec want{};
        want.freq = MIX_SAMPLE_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = static_cast<Uint16>(buffer_frames_);
        want.callback = &SdlSoundService::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts our 44100 Hz 16-bit mono to whatever the device wants.
        dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev_ == 0) {
            why = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(dev_, 0);
        return true;
    }

    Result start_wav(std::span<const std::uint8_t> wav) override {
        auto samples = decode_wav(wav);
        if (!samples) return Result::failed;
        std::lock_guard lk(m_);
        if (closed_) return Result::closed;
        release_unread_images();
        const std::uint64_t tag = ++last_tag_;
        images_.push_back(Image{tag, std::move(*samples)});
        Command c;
        c.kind = Command::Kind::image;
        c.samples = images_.back().samples;
        c.tag = tag;
        if (!commands_.push(c)) {
            images_.pop_back();
            return Result::failed;
        }
        ++pushed_;
        return Result::ok;
    }

    double timeline_ms() override {
        return static_cast<double>(now_.load(std::memory_order_acquire)) * 1000.0 / MIX_SAMPLE_RATE;
    }

    TonePlace place_tone(int hz, int ms, double at_ms, ToneStop stop) override {
        std::lock_guard lk(m_);
        if (closed_) return {Result::closed, at_ms};
        // The length is taken between the rounded ends, so tones placed end to end keep their sum.
        const Mixer::Position at = ms_to_sample(at_ms);
        const std::size_t length = ms > 0 ? static_cast<std::size_t>(ms_to_sample(at_ms + ms) - at) : 0;
        const double start_ms = static_cast<double>(at) * 1000.0 / MIX_SAMPLE_RATE;
        // Never more tones than the mixer has room for, counting those still in the ring.
        if (tones_placed_ - tones_retired_.load(std::memory_order_acquire) >= MIX_MAX_TONES)
            return {Result::failed, start_ms};
        Command c;
        c.kind = Command::Kind::tone;
        c.hz = hz;
        c.at = at;
        c.length = length;
        c.stop = stop;
        if (!commands_.push(c)) return {Result::failed, start_ms};
        ++pushed_;
        ++tones_placed_;
        return {Result::ok, start_ms};
    }

    std::optional<std::chrono::microseconds> real_time_until(double at_ms) override {
        const double ahead = at_ms - timeline_ms();
        if (!(ahead > 0)) return std::chrono::microseconds(0);
        return std::chrono::microseconds(static_cast<std::int64_t>(ahead * 1000.0));
    }

    // The timeline moves a buffer at a time, and the placing thread may wake late on a busy
    // machine: two buffers and a margin.
    double placement_lead_ms() const override { return 2.0 * buffer_frames_ * 1000.0 / MIX_SAMPLE_RATE + 20.0; }

    void set_gain(double gain) override { gain_.store(gain, std::memory_order_relaxed); }

    void close() override {
        {
            std::lock_guard lk(m_);
            if (closed_) return;
            closed_ = true;
        }
        // Joins SDL's audio thread; afterwards nothing reads the images.
        if (dev_ != 0) SDL_CloseAudioDevice(dev_);
        dev_ = 0;
        if (subsystem_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_up_ = false;
        std::lock_guard lk(m_);
        images_.clear();
    }

    int sounding() override {
        std::lock_guard lk(m_);
        if (closed_) return 0;
        const std::uint64_t waiting = pushed_ - applied_.load(std::memory_order_acquire);
        return static_cast<int>(waiting) + active_.load(std::memory_order_acquire);
    }

    void watch_first_sound() override {
        first_sound_ns_.store(0, std::memory_order_relaxed);
        watching_.store(true, std::memory_order_release);
    }
    std::optional<std::chrono::steady_clock::time_point> first_sound() const override {
        const std::int64_t ns = first_sound_ns_.load(std::memory_order_acquire);
        if (ns == 0) return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    }

private:
    struct Image {
        std::uint64_t tag;
        std::vector<std::int16_t> samples;
    };

    // Images the audio thread no longer reads (their tags are below its floor) are freed here, on
    // the caller's thread. Called with m_ held.
    void release_unread_images() {
        const std::uint64_t floor = image_floor_.load(std::memory_order_acquire);
        while (!images_.empty() && images_.front().tag < floor) images_.pop_front();
    }

    static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<SdlSoundService*>(userdata);
        Mixer& mixer = self->mixer_;
        mixer.set_gain(self->gain_.load(std::memory_order_relaxed));
        const std::size_t applied = self->commands_.drain([&](const Command& c) {
            if (c.kind == Command::Kind::image) {
                mixer.start_wav(c.samples, c.tag);
                self->last_image_started_ = c.tag;
            } else {
                mixer.start_tone_at(c.hz, c.at, c.length, c.stop);
            }
        });
        const auto frames = static_cast<std::size_t>(len) / sizeof(std::int16_t);
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        mixer.render(out, frames);

        // What the callers may know now.
        const auto in_use = mixer.lowest_wav_tag_in_use();
        self->image_floor_.store(in_use ? *in_use : self->last_image_started_ + 1, std::memory_order_release);
        self->tones_retired_.store(mixer.tones_retired(), std::memory_order_release);
        self->active_.store(static_cast<int>(mixer.active_voices()), std::memory_order_release);
        self->applied_.fetch_add(applied, std::memory_order_acq_rel);
        self->now_.store(mixer.now(), std::memory_order_release);

        if (self->watching_.load(std::memory_order_acquire)) {
            for (std::size_t i = 0; i < frames; ++i) {
                if (out[i] == 0) continue;
                const auto t = std::chrono::steady_clock::now().time_since_epoch();
                self->first_sound_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count(),
                                            std::memory_order_release);
                self->watching_.store(false, std::memory_order_relaxed);
                break;
            }
        }
    }

    const int buffer_frames_;

    // The callers' side, under m_ (never taken by the audio thread).
    std::mutex m_;
    bool closed_ = false;
    std::deque<Image> images_;
    std::uint64_t last_tag_ = 0;
    std::uint64_t pushed_ = 0;
    std::uint64_t tones_placed_ = 0;

    // Between the two sides.
    SpscRing<Command, COMMAND_RING> commands_;
    std::atomic<std::uint64_t> now_{0};
    std::atomic<std::uint64_t> image_floor_{1};
    std::atomic<std::uint64_t> tones_retired_{0};
    std::atomic<std::uint64_t> applied_{0};
    std::atomic<int> active_{0};
    std::atomic<double> gain_{1.0};
    std::atomic<bool> watching_{false};
    std::atomic<std::int64_t> first_sound_ns_{0};

    // The audio thread's own.
    Mixer mixer_;
    std::uint64_t last_image_started_ = 0;

    bool subsystem_up_ = false;
    SDL_AudioDeviceID dev_ = 0;
};

}  // namespace

std::shared_ptr<SoundService> open_sdl_sound_service(int buffer_frames) {
    try {
        auto service = std::make_shared<SdlSoundService>(buffer_frames);
        std::string why;
        if (!service->open(why)) {
            log::warning("sound", "no sound: the audio output cannot be opened (" + why + ")");
            return nullptr;  // the destructor undoes the half-open state
        }
        return service;
    } catch (...) {
        log::warning("sound", "no sound: opening the audio output failed (" +
                                  std::string(log::current_exception_text()) + ")");
        return nullptr;
    }
}

}  // namespace slot
