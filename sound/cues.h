// Sound cues: fire-and-forget bells, spin tune, win tally and big-hit jingle, each on a player thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace slot {

// A stop signal that can be set, cleared and tested from any thread. Every set() is also counted:
// a run remembers the count at its start and ends once it changes, so a stop ends the runs begun
// before it and none begun after it, and a run told to stop never resumes after a clear().
class StopEvent {
public:
    constexpr StopEvent() = default;
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    void set() noexcept {
        stops_.fetch_add(1, std::memory_order_acq_rel);
        flag_.store(true, std::memory_order_release);
    }
    void clear() noexcept { flag_.store(false, std::memory_order_release); }
    bool is_set() const noexcept { return flag_.load(std::memory_order_acquire); }
    std::uint64_t stops() const noexcept { return stops_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
    std::atomic<std::uint64_t> stops_{0};
};

// Trivially destructible, so a player still running while the process ends never sees them die.
inline constinit StopEvent SPIN_TUNE_STOP_EVENT;
inline constinit StopEvent AUDIO_STOP_EVENT;

struct Tone {
    int hz;  // 0 is a rest
    int ms;
};

inline constexpr std::array<Tone, 8> SPIN_TUNE_BASE{{
    {523, 70}, {659, 70}, {784, 80}, {1046, 90}, {784, 70}, {659, 70}, {587, 80}, {784, 90}}};
inline constexpr std::array<Tone, 8> SPIN_TUNE_BONUS{{
    {1046, 65}, {1175, 65}, {1318, 75}, {1568, 85}, {2093, 110}, {1568, 75}, {1318, 75}, {1046, 85}}};
inline constexpr int SPIN_TUNE_PAUSE_MS = 10;

inline constexpr std::array<int, 2> TALLY_PITCHES_LOW{1318, 1568};
inline constexpr std::array<int, 3> TALLY_PITCHES_MID{1568, 1760, 2093};
inline constexpr std::array<int, 4> TALLY_PITCHES_HIGH{1865, 2093, 2349, 2637};
inline constexpr int TALLY_BEEP_MS = 25;
inline constexpr int TALLY_PAUSE_MS = 15;

inline constexpr std::array<Tone, 24> JINGLE_NOTES{{
    {523, 130}, {659, 130}, {784, 150}, {1046, 320}, {0, 70},    {880, 140},
    {1046, 140}, {1318, 420}, {0, 80},   {1175, 140}, {1318, 140}, {1568, 420},
    {0, 80},    {1318, 150}, {1568, 150}, {2093, 650}, {0, 90},    {1760, 160},
    {1975, 160}, {2093, 220}, {2637, 750}, {0, 80},   {2093, 180}, {2637, 850}}};
inline constexpr int JINGLE_PAUSE_MS = 10;

// Tier 3 or more: high; 2: mid; anything else: low.
std::span<const int> tally_pitches(int tier);

// The sound level the cues' gate reads: 0 is off, 1..3 sound. The machine sets it from its sound
// setting; it starts at 2.
void set_sound_level(int level);
int sound_level();

// The cues. Each first applies the gate (a sound service is present, the sound level is not 0 and
// the sound has not been shut down); when it fails the cue returns at once and changes nothing.
// Called from the user-interface thread; none of them blocks.
void play_wav_async(const std::vector<std::uint8_t>& wav_data);  // copies the image
void snd_bell_1();
void snd_bell_2();
void snd_bell_trigger();
void start_spin_tune(bool is_bonus);
void stop_spin_tune();  // no gate: only sets SPIN_TUNE_STOP_EVENT
void play_win_tally_sound_for_duration(int tier, double duration_ms);
void play_bonus_20x_jingle();

// Ends every run at once, closes the service and waits (briefly) for the player threads to be
// gone, so the process can end right after without a player touching anything. Cues do nothing
// afterwards until set_sound_service() installs a service again.
void shutdown_sound();

// Tones, pauses, rests and the tally's end time are kept on the sound service's own timeline
// (SoundService::timeline_ms), so the players keep their rhythm to the sample. The players sleep
// on this clock only where the service gives no time: the pause after a tone the service failed to
// sound, and the jingle's last pause. Tests install a virtual one; nullptr restores the real clock.
class SoundClock {
public:
    virtual ~SoundClock() = default;
    virtual void sleep_ms(int ms) = 0;
};
void set_sound_clock(std::shared_ptr<SoundClock> clock);

// Number of player threads still running, and a wait for that to reach zero (true when it did).
int sound_players_running();
bool wait_for_sound_players(std::chrono::milliseconds timeout);

}  // namespace slot
