// The platform sound service: play a WAV image from memory and sound tones, both blocking the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace slot {

class SoundService {
public:
    virtual ~SoundService() = default;

    // Plays a WAV image held in memory and returns when it has played. One image sounds at a time:
    // starting another cuts this one, and this call then returns. The caller's buffer need only
    // live for the call.
    // False when the image cannot be played (bad image, device gone); may also throw.
    virtual bool play_wav(std::span<const std::uint8_t> wav) = 0;

    // Tones are placed on the service's own timeline of played sound, in milliseconds, so that a
    // run of tones keeps its rhythm to the sample whatever the audio buffer size.
    // Now on the timeline: the earliest moment a tone can still start.
    virtual double timeline_ms() = 0;

    struct TonePlay {
        bool ok = false;        // false on failure (the call may also throw)
        double start_ms = 0;    // where the tone began (or would have) on the timeline
    };
    // Sounds a sine tone of hz (0: silence) for ms milliseconds from at_ms on the timeline (at once
    // when at_ms has passed) and returns when it has played. Tones of several threads at once are
    // mixed. `skip`, when given, is asked once when the tone is due: true drops it unheard and the
    // call returns then (that counts as ok). A caller that follows the tone with a pause may let the
    // call return up to `early_ms` before the tone's end (the rest of it is in the service's hands),
    // which leaves its thread time to place the next tone before the output gets there.
    virtual TonePlay play_tone_at(int hz, int ms, double at_ms, std::function<bool()> skip = {},
                                  double early_ms = 0) = 0;

    // A tone from now; false on failure.
    bool play_tone(int hz, int ms) { return play_tone_at(hz, ms, timeline_ms()).ok; }

    // Makes every call in progress return at once and every later call return false at once.
    // Used when the process ends; irreversible.
    virtual void close() {}

    // How many sounds (images and tones) are playing at this moment or placed to play later; for
    // diagnostics and tests.
    virtual int sounding() { return 0; }

    // Sees every block of output as it is handed to the device, on the audio thread; for probes and
    // benchmarks (latency, capture). An empty function removes it.
    using OutputTap = std::function<void(std::span<const std::int16_t>)>;
    virtual void set_output_tap(OutputTap) {}
};

// The process-wide service the cues use; nullptr (the start value) means there is no service and
// every cue does nothing. Safe from any thread.
void set_sound_service(std::shared_ptr<SoundService> service);
std::shared_ptr<SoundService> get_sound_service();

// SDL2 audio output (one 44100 Hz 16-bit mono stream, our own mixer behind it).
// nullptr when no audio device can be opened.
std::shared_ptr<SoundService> open_sdl_sound_service();

}  // namespace slot
