// The small mixer behind the SDL sound service: one WAV voice and a fixed number of tone voices,
// placed on a timeline of output samples, with a master gain and a limiter in front of the
// output. It runs on the audio thread: once constructed it allocates, frees, locks and calls
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sound/stop_event.h"

namespace slot {

inline constexpr int MIX_SAMPLE_RATE = 44100;
// Peak of a tone relative to full scale: a tone's loudness then sits near a bell strike's.
inline constexpr double TONE_AMPLITUDE = 0.25;
// Linear fade-in and fade-out of every tone so short beeps do not click.
inline constexpr int TONE_RAMP_SAMPLES = 220;  // 5 ms
// An image cut by the next one fades out over this many samples under the new one, and an image
// that still rings at its very end fades over its last this-many samples: neither clicks.
inline constexpr int WAV_FADE_SAMPLES = 220;  // 5 ms
// An image "still rings at its end" when a sample of its last millisecond is beyond this
// magnitude (about -54 dBFS); an image that has died away plays to its last sample untouched.
inline constexpr int WAV_TAIL_THRESHOLD = 64;
inline constexpr int WAV_TAIL_WINDOW = 44;  // 1 ms
// The limiter keeps every output sample within this magnitude. A lone sound (the loudest is the
// bell roll at 29442) stays below it and passes untouched; only overlaps are turned down.
inline constexpr int LIMIT_CEILING = 32000;
// The limiter lowers its gain over at most this many samples ahead of a peak (as far as the chunk
// being mixed reaches) ...
inline constexpr int LIMIT_ATTACK_SAMPLES = 88;  // 2 ms
// ... and lets it back up with this time constant.
inline constexpr double LIMIT_RELEASE_SECONDS = 0.06;
// A change of the master gain is spread over this many samples, so it does not click.
inline constexpr int GAIN_RAMP_SAMPLES = 441;  // 10 ms
// Room for tones placed at once (playing or waiting for their start). The game's busiest moment
// holds fewer than ten.
inline constexpr std::size_t MIX_MAX_TONES = 64;
// Images cut within one fade of each other; beyond that the oldest fading one is let go at once.
inline constexpr std::size_t MIX_MAX_FADING = 4;
// render() mixes in pieces of at most this many frames (its scratch space is fixed).
inline constexpr std::size_t MIX_CHUNK_FRAMES = 1024;

// The samples of a PCM WAV image as mono 16-bit at MIX_SAMPLE_RATE (stereo is averaged).
// nullopt for anything else or a malformed image; never reads outside the span.
std::optional<std::vector<std::int16_t>> decode_wav(std::span<const std::uint8_t> wav);

// The timeline position of a moment given in milliseconds, rounded to the nearest sample (0 for
// anything not above 0). Lengths are taken between rounded positions, so sounds placed end to end
// never drift by rounding.
std::uint64_t ms_to_sample(double ms);

// Not thread-safe: one thread at a time (the audio thread, in the SDL service).
class Mixer {
public:
    using VoiceId = std::uint64_t;  // 0 is no voice
    // A sample's index on the timeline: render() gives samples now(), now() + 1, ...
    using Position = std::uint64_t;

    Mixer();

    Position now() const { return now_; }

    // Starts an image at now(); the one still sounding counts as finished at once and fades out
    // under the new one. The samples are not copied: they must stay unchanged until the image is
    // no longer in use (lowest_wav_tag_in_use). `tag` is the owner's name for them, increasing
    // from one image to the next.
    VoiceId start_wav(std::span<const std::int16_t> samples, std::uint64_t tag = 0);
    // A tone of hz (0: silence) of length samples from sample `at`; tones add up. A tone placed
    // where the timeline has already passed starts now and keeps its end (what is left of it), so
    // a run of tones keeps its rhythm. `stop` is asked once, in the render() that reaches the
    // tone's start: stopped, the tone is dropped unheard. 0 when all MIX_MAX_TONES are taken.
    VoiceId start_tone_at(int hz, Position at, std::size_t length, ToneStop stop = {});
    // A tone of hz lasting ms, from now().
    VoiceId start_tone(int hz, int ms);
    // True while the voice still has samples to give (a tone waiting for its start included).
    bool is_active(VoiceId id) const;
    // The timeline position just after the voice's last sample; now() for a voice no longer active.
    Position end_of(VoiceId id) const;
    void cancel(VoiceId id);
    void cancel_all();
    std::size_t active_voices() const;
    // Tones that have left the mixer so far (ended, dropped, cancelled or refused), counted from
    // construction: with the number placed, what is still taken.
    std::uint64_t tones_retired() const { return tones_retired_; }
    // The lowest tag of the images still read (playing or fading out); none when no image is.
    std::optional<std::uint64_t> lowest_wav_tag_in_use() const;

    // Loudness of everything mixed from now on (1 leaves samples as they are); reached smoothly.
    void set_gain(double gain);

    // Mixes the next frames into out (silence where nothing sounds) and moves now() on. Returns
    // true when a voice finished during this call.
    bool render(std::int16_t* out, std::size_t frames);

private:
    struct WavVoice {
        VoiceId id = 0;
        std::span<const std::int16_t> samples;
        std::uint64_t tag = 0;
        std::size_t pos = 0;
        std::size_t tail_from = 0;  // where the tail fade begins; samples.size() for none
    };
    struct FadingWav {
        std::span<const std::int16_t> samples;
        std::uint64_t tag = 0;
        std::size_t pos = 0;
        int faded = 0;  // samples of the fade already given
    };
    struct ToneVoice {
        VoiceId id = 0;
        double phase_step = 0;  // radians per sample
        Position start = 0;
        std::size_t length = 0;
        ToneStop stop;
        std::size_t pos = 0;
    };
    bool render_chunk(std::int16_t* out, std::size_t frames);
    void apply_gain(std::size_t frames);
    void limit(std::size_t frames);
    void retire_tone(std::size_t index);

    VoiceId next_id_ = 1;
    Position now_ = 0;
    std::optional<WavVoice> wav_;
    std::array<FadingWav, MIX_MAX_FADING> fading_{};
    std::size_t fading_count_ = 0;
    std::array<ToneVoice, MIX_MAX_TONES> tones_{};
    std::size_t tone_count_ = 0;
    std::uint64_t tones_retired_ = 0;
    std::array<double, WAV_FADE_SAMPLES> fade_curve_{};
    std::array<std::int32_t, MIX_CHUNK_FRAMES> acc_{};
    std::array<double, MIX_CHUNK_FRAMES> gain_ahead_{};
    double limit_gain_ = 1.0;  // the limiter's gain at the end of the last chunk
    double limit_release_ = 0;
    double gain_ = 1.0;        // the master gain now ...
    double gain_target_ = 1.0;  // ... and where it is going
};

}  // namespace slot
