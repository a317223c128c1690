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

    // Sounds a sine tone of hz for ms milliseconds (hz 0: silence) and returns when it is done.
    // Tones of several threads at once are mixed. False on failure; may also throw.
    virtual bool play_tone(int hz, int ms) = 0;

    // Makes every call in progress return at once and every later call return false at once.
    // Used when the process ends; irreversible.
    virtual void close() {}

    // How many sounds (images and tones) are playing at this moment; for diagnostics and tests.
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
