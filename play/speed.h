// Animation speeds: the durations behind the speed setting.
#pragma once

#include <array>

namespace slot {

inline constexpr std::array<int, 6> SPEED_OPTIONS{1, 2, 3, 4, 5, 6};

struct SpeedProfile {
    int frame_ms;    // between two reel animation frames
    int line_ms;     // how long one win group stays highlighted
    int auto_delay;  // before a free game starts by itself
};

// Indexed like SPEED_OPTIONS. Free games double every value when it is looked up.
inline constexpr std::array<SpeedProfile, 6> SPEED_PROFILES{{
    {152, 3200, 2400},
    {100, 2400, 1800},
    {72, 1700, 1300},
    {40, 1100, 800},
    {16, 600, 400},
    {8, 300, 200},
}};

}  // namespace slot
