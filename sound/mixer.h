// The small mixer behind the SDL sound service: one WAV voice and any number of tone voices, placed
// on a timeline of output samples, with a limiter in front of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace slot {

inline constexpr int MIX_SAMPLE_RATE = 44100;
// Peak of a tone relative to full scale: a tone's loudness then sits near a bell strike's.
inline constexpr double TONE_AMPLITUDE = 0.25;
// Linear fade-in and fade-out of every tone so short beeps do not click.
inline constexpr int TONE_RAMP_SAMPLES = 220;  // 5 ms
// An image cut by the next one fades out over this many samples under the new one, so the cut
// does not click.
inline constexpr int WAV_FADE_SAMPLES = 220;  // 5 ms
// The limiter keeps every output sample within this magnitude. A lone sound (the loudest is the
// bell roll at 29442) stays below it and passes untouched; only overlaps are turned down.
inline constexpr int LIMIT_CEILING = 32000;
// The limiter lowers its gain over at most this many samples ahead of a peak (as far as the block
// being mixed reaches) ...
inline constexpr int LIMIT_ATTACK_SAMPLES = 88;  // 2 ms
// ... and lets it back up with this time constant.
inline constexpr double LIMIT_RELEASE_SECONDS = 0.06;

// The samples of a PCM WAV image as mono 16-bit at MIX_SAMPLE_RATE (stereo is averaged).
// nullopt for anything else or a malformed image; never reads outside the span.
std::optional<std::vector<std::int16_t>> decode_wav(std::span<const std::uint8_t> wav);

// The timeline position of a moment given in milliseconds, rounded to the nearest sample (0 for
// anything not above 0). Lengths are taken between rounded positions, so sounds placed end to end
// never drift by rounding.
std::uint64_t ms_to_sample(double ms);

// Not thread-safe: the owner serialises every call (the SDL service holds its lock around them).
class Mixer {
public:
    using VoiceId = std::uint64_t;
    // A sample's index on the timeline: render() gives samples now(), now() + 1, ...
    using Position = std::uint64_t;

    Position now() const { return now_; }

    // Starts an image at now(); the one still sounding counts as finished at once and fades out
    // under the new one.
    VoiceId start_wav(std::vector<std::int16_t> samples);
    // A tone of hz (0: silence) of length samples from sample `at` (from now() when `at` has passed);
    // tones add up. `skip`, when given, is asked once, in the render() that reaches the tone's
    // start: true drops the tone unheard.
    VoiceId start_tone_at(int hz, Position at, std::size_t length, std::function<bool()> skip = {});
    // A tone of hz lasting ms, from now().
    VoiceId start_tone(int hz, int ms);
    // True while the voice still has samples to give (a tone waiting for its start included).
    bool is_active(VoiceId id) const;
    // The timeline position just after the voice's last sample; now() for a voice no longer active.
    Position end_of(VoiceId id) const;
    void cancel(VoiceId id);
    void cancel_all();
    std::size_t active_voices() const;

    // Mixes the next frames into out (silence where nothing sounds) and moves now() on. Returns
    // true when a voice finished during this call, so waiters can be woken.
    bool render(std::int16_t* out, std::size_t frames);

private:
    struct WavVoice {
        VoiceId id;
        std::vector<std::int16_t> samples;
        std::size_t pos = 0;
    };
    struct FadingWav {
        std::vector<std::int16_t> samples;
        std::size_t pos;
        int faded = 0;  // samples of the fade already given
    };
    struct ToneVoice {
        VoiceId id;
        double phase_step;  // radians per sample
        Position start;
        std::size_t length;
        std::function<bool()> skip;
        std::size_t pos = 0;
    };
    void limit(std::size_t frames);

    VoiceId next_id_ = 1;
    Position now_ = 0;
    std::optional<WavVoice> wav_;
    std::vector<FadingWav> fading_;
    std::vector<ToneVoice> tones_;
    std::vector<std::int32_t> acc_;
    std::vector<double> gain_ahead_;
    double gain_ = 1.0;  // the limiter's gain at the end of the last block
};

}  // namespace slot
