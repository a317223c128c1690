// The platform sound service: starts WAV images held in memory and places tones on a timeline of
// played sound. Every call returns at once; the sound plays on the service's own audio thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "sound/stop_event.h"

namespace slot {

class SoundService {
public:
    virtual ~SoundService() = default;

    enum class Result {
        ok,
        failed,  // this sound could not be played; later ones may
        closed,  // the service has been closed: nothing plays any more
    };

    // Starts a WAV image at once. One image sounds at a time: starting another cuts this one, which
    // fades out under the new one. The caller's buffer need only live for the call. May throw.
    virtual Result start_wav(std::span<const std::uint8_t> wav) = 0;

    // Tones are placed on the service's own timeline of played sound, in milliseconds, so that a
    // run of tones keeps its rhythm to the sample whatever the audio buffer size.
    // Now on the timeline: the earliest moment a sound can still start.
    virtual double timeline_ms() = 0;

    struct TonePlace {
        Result result = Result::failed;
        double start_ms = 0;  // where the tone is placed on the timeline
    };
    // Places a sine tone of hz (0: silence) for ms milliseconds at at_ms on the timeline and
    // returns at once; tones add up. A tone placed where the timeline has already passed starts
    // at once and keeps its end. `stop` is asked when the tone is due: stopped, it is dropped
    // unheard. May throw.
    virtual TonePlace place_tone(int hz, int ms, double at_ms, ToneStop stop = {}) = 0;

    // How long, in real time, until the timeline reaches at_ms (zero when it has); nullopt when
    // the timeline moves only when told to (a test's virtual one).
    virtual std::optional<std::chrono::microseconds> real_time_until(double at_ms) = 0;

    // How far ahead of its start a tone should be placed so that it starts on its sample even when
    // the placing thread wakes late.
    virtual double placement_lead_ms() const { return 0; }

    // The loudness of everything the service plays, 1 being full; applied smoothly, to what is
    // sounding too.
    virtual void set_gain(double gain) { (void)gain; }

    // Silences everything and makes every later call return `closed`. Used when the process ends;
    // irreversible.
    virtual void close() {}

    // How many sounds (images and tones) are playing at this moment or placed to play later; for
    // diagnostics and tests.
    virtual int sounding() { return 0; }
};

// The process-wide service the cues use; nullptr (the start value) means there is no service and
// every cue does nothing. Safe from any thread.
void set_sound_service(std::shared_ptr<SoundService> service);
std::shared_ptr<SoundService> get_sound_service();

// Frames per audio buffer of the SDL output, chosen by measurement through PulseAudio under CPU
// load: few enough for a quick press-to-sound, enough that a busy machine does not make it crackle.
inline constexpr int SOUND_BUFFER_FRAMES = 512;

// SDL2 audio output (one 44100 Hz 16-bit mono stream, our own mixer behind it), with buffers of
// buffer_frames. nullptr (and a log line saying why) when no audio device can be opened.
std::shared_ptr<SoundService> open_sdl_sound_service(int buffer_frames = SOUND_BUFFER_FRAMES);

// For measuring press-to-sound: the SDL output notes when it first hands the device a block that
// is not silent after watch_first_sound(). Plain atomics on the audio thread.
class SoundOutputProbe {
public:
    virtual ~SoundOutputProbe() = default;
    virtual void watch_first_sound() = 0;
    // The moment that block was handed over; nullopt while none has been since the last watch.
    virtual std::optional<std::chrono::steady_clock::time_point> first_sound() const = 0;
};

}  // namespace slot
