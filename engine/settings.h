// The five process-wide settings; changed only by the machine settings commands, never stored.
#pragma once

namespace slot {

inline int VOLATILITY_INDEX = 0;   // CLASSIC
inline int RTP_INDEX = 7;          // place of 95 in RTP_OPTIONS
inline int SPEED_INDEX = 1;        // speed 2 of 1..6
inline int SOUND_SETTING = 2;      // 0 is off
inline int BRIGHTNESS_SETTING = 1; // MED

}  // namespace slot
