// Sound cues: fire-and-forget bells, spin tune, win tally and big-hit jingle, all driven by one
// player thread that places their sounds on the sound service's timeline.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/stop_event.h"

namespace slot {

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

// The sound level the cues' gate reads: 0 is off, 1..3 sound, each at its own loudness. The
// machine sets it from its sound setting; it starts at 2.
void set_sound_level(int level);
int sound_level();
// The loudness of a level above 0 on everything the sound service plays: -12, -6 and 0 dB for
// 1, 2 and 3. Switching the sound off leaves the loudness as it was, so a bell or the jingle
// already sounding plays to its end as it began.
double sound_level_gain(int level);

// The cues. Each first applies the gate (a sound service is present, the sound level is not 0 and
// the sound has not been shut down); when it fails the cue returns at once and changes nothing.
// Called from the user-interface thread; none of them blocks: each hands a run to the player.
void play_wav_async(const std::vector<std::uint8_t>& wav_data);  // copies the image
void snd_bell_1();
void snd_bell_2();
void snd_bell_trigger();
void start_spin_tune(bool is_bonus);
void stop_spin_tune();  // no gate: only sets SPIN_TUNE_STOP_EVENT
void play_win_tally_sound_for_duration(int tier, double duration_ms);
void play_bonus_20x_jingle();

// Ends every run at once, stops and joins the player thread and closes the service, so the
// process can end right after without the player touching anything. Cues do nothing afterwards
// until set_sound_service() installs a service again (the player then starts anew).
void shutdown_sound();

// Runs handed to the player and not yet ended: a tune until its stop, a tally until its end time
// or stop, the jingle until its last note is placed, a bell until its image is started.
int sound_runs_playing();
// Waits (real time, as a bound) until no run is left; true when none is.
bool wait_for_sound_runs(std::chrono::milliseconds timeout);
// Waits until the player has taken every cue given so far and placed everything that is due on
// the service's timeline as it stands now; true when it has. For a service whose timeline moves
// only when told (tests), call it after every move.
bool sync_sound_player(std::chrono::milliseconds timeout);

}  // namespace slot
