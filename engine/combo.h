// A machine combination: the volatility mode and the target RTP that every price, pay and draw
// depends on. Built through make_combo, so whoever holds one holds a pair the machine offers.
#pragma once

#include <string_view>

#include "engine/symbols.h"

namespace slot {

struct Combo {
    int mode = 0;  // index into VOLATILITY_MODES
    int rtp = 95;  // target RTP in percent, one of RTP_OPTIONS

    std::string_view mode_name() const { return VOLATILITY_MODES[static_cast<std::size_t>(mode)]; }
    friend constexpr bool operator==(const Combo&, const Combo&) = default;
};

constexpr bool valid_rtp(int rtp_pct) { return rtp_pct >= RTP_OPTIONS.front() && rtp_pct <= RTP_OPTIONS.back(); }
constexpr bool valid_combo(int mode, int rtp_pct) { return valid_mode(mode) && valid_rtp(rtp_pct); }

// Throws std::out_of_range for a mode or an RTP the machine does not offer (a programming error).
Combo make_combo(int mode, int rtp_pct);

}  // namespace slot
