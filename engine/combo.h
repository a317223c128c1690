// A machine combination: the volatility mode and the target RTP that every price, pay and draw
// depends on. Checked when it is made, so whoever holds one holds a pair the machine offers and
// the rules that take it check nothing again.
#pragma once

#include <string_view>

#include "engine/symbols.h"

namespace slot {

constexpr bool valid_rtp(int rtp_pct) { return rtp_pct >= RTP_OPTIONS.front() && rtp_pct <= RTP_OPTIONS.back(); }
constexpr bool valid_combo(int mode, int rtp_pct) { return valid_mode(mode) && valid_rtp(rtp_pct); }

// Throws std::out_of_range naming the mode or the RTP the machine does not offer.
[[noreturn]] void throw_bad_combo(int mode, int rtp_pct);

class Combo {
public:
    constexpr Combo() = default;  // CLASSIC at 95%
    // Throws std::out_of_range for a mode outside 0..2 or an RTP outside 88..99 (a programming
    // error, never user input).
    constexpr Combo(int mode, int rtp_pct) : mode_(mode), rtp_(rtp_pct) {
        if (!valid_combo(mode, rtp_pct)) throw_bad_combo(mode, rtp_pct);
    }

    constexpr int mode() const { return mode_; }  // index into VOLATILITY_MODES
    constexpr int rtp() const { return rtp_; }    // target RTP in percent, one of RTP_OPTIONS
    constexpr std::string_view mode_name() const { return VOLATILITY_MODES[static_cast<std::size_t>(mode_)]; }
    friend constexpr bool operator==(const Combo&, const Combo&) = default;

private:
    int mode_ = 0;
    int rtp_ = 95;
};

}  // namespace slot
