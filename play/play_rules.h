// The play's own rules of time and money: the waits of a spin, the roll-up's length and tally.
#pragma once

#include <cstdint>

namespace slot {

// Roll-up duration rule for an amount at a bet, in milliseconds: 60000 from 25 bets on, else
// between 1200 and 4000 at 12 ms per credit.
int rollup_duration_ms(std::int64_t amount, int bet);
// Tally sound tier of a roll-up: 3 from 25 bets on, 2 from 5 bets on, else 1.
int tally_tier(std::int64_t amount, int bet);

// Frames of the reel animation; the settlement follows the last interval.
inline constexpr int REEL_FRAMES = 12;
inline constexpr int ROLLUP_TICK_MS = 35;
inline constexpr int BONUS_PANEL_WAIT_MS = 5000;  // from a trigger to its panel
inline constexpr int BIG_HIT_WAIT_MS = 5000;      // after a free game of 20 bets or more
inline constexpr int RETRIGGER_WAIT_MS = 3000;
inline constexpr int BIG_HIT_BETS = 20;
inline constexpr int MASSIVE_WIN_BETS = 25;
// A history notice at a start that resumes a game waits this long behind the resume's text.
inline constexpr int HISTORY_NOTICE_AFTER_RESUME_MS = 2500;
// How long an autoplay stop stays on the status line before the win highlights take it.
inline constexpr int AUTOPLAY_STOP_HOLD_MS = 3000;
// How long a resumed spin stays on screen with its notice before it is settled.
inline constexpr int RESUME_SHOW_MS = 1500;

}  // namespace slot
