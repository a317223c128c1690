// The small mixer behind the SDL sound service: one WAV voice and any number of tone voices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace slot {

inline constexpr int MIX_SAMPLE_RATE = 44100;
// Peak of a tone relative to full scale: a tone's loudness then sits near a bell strike's.
inline constexpr double TONE_AMPLITUDE = 0.25;
// Linear fade-in and fade-out of every tone so short beeps do not click.
inline constexpr int TONE_RAMP_SAMPLES = 220;  // 5 ms

// The samples of a PCM WAV image as mono 16-bit at MIX_SAMPLE_RATE (stereo is averaged).
// nullopt for anything else or a malformed image; never reads outside the span.
std::optional<std::vector<std::int16_t>> decode_wav(std::span<const std::uint8_t> wav);

// Not thread-safe: the owner serialises every call (the SDL service holds its lock around them).
class Mixer {
public:
    using VoiceId = std::uint64_t;

    // Starts an image; the one still sounding is cut and counts as finished.
    VoiceId start_wav(std::vector<std::int16_t> samples);
    // Starts a tone of hz (0: silence) lasting ms; tones add up.
    VoiceId start_tone(int hz, int ms);
    // True while the voice still has samples to give.
    bool is_active(VoiceId id) const;
    void cancel(VoiceId id);
    void cancel_all();
    std::size_t active_voices() const;

    // Mixes the next frames into out (silence where nothing sounds). Returns true when a voice
    // finished during this call, so waiters can be woken.
    bool render(std::int16_t* out, std::size_t frames);

private:
    struct WavVoice {
        VoiceId id;
        std::vector<std::int16_t> samples;
        std::size_t pos = 0;
    };
    struct ToneVoice {
        VoiceId id;
        double phase_step;  // radians per sample
        std::size_t length;
        std::size_t pos = 0;
    };
    VoiceId next_id_ = 1;
    std::optional<WavVoice> wav_;
    std::vector<ToneVoice> tones_;
    std::vector<std::int32_t> acc_;
};

}  // namespace slot
