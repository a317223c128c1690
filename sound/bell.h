// Bell synthesis: the game's two bell sounds, built once at start as complete WAV images in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace slot {

inline constexpr int BELL_SAMPLE_RATE = 44100;
inline constexpr int WAV_HEADER_BYTES = 44;

// A mono 16-bit PCM WAV image at 44100 Hz of bell strikes every strike_interval seconds.
// Pure: no side effects. A non-positive or non-finite interval gives a single strike.
std::vector<std::uint8_t> synthesize_bell_wav(double total_seconds, double strike_interval = 0.12,
                                              double initial_strike_decay = 4.5);

// One mixed value after the output gain as a 16-bit sample: clamped to [-1, 1], scaled by 32767
// and truncated toward zero (NaN gives 0).
std::int16_t bell_pcm16(double gained);

// Builds WAV_BELL_SINGLE and WAV_BELL_200 on the first call; later calls do nothing.
// Call on the start-up thread before any sound can play.
void init_bells();

// One strike of 0.65 s and a two-second roll. Empty until init_bells() ran, immutable after.
// Usable from any static initialisation, and never destroyed, so player threads may read them
// until the process is gone.
extern const std::vector<std::uint8_t>& WAV_BELL_SINGLE;
extern const std::vector<std::uint8_t>& WAV_BELL_200;

}  // namespace slot
