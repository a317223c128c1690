// A choice of combos as the simulation and the exact table take it: a list of mode indexes and a
// list of target RTPs, where an empty list means every one the machine offers.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/combo.h"

namespace slot {

// Throws std::invalid_argument ("<who>: mode index 3", "<who>: target RTP 87") for an entry the
// machine does not offer.
inline void check_combo_filter(std::string_view who, const std::vector<int>& modes, const std::vector<int>& rtps) {
    for (int v : modes) {
        if (!valid_mode(v)) throw std::invalid_argument(std::string(who) + ": mode index " + std::to_string(v));
    }
    for (int r : rtps) {
        if (!valid_rtp(r)) throw std::invalid_argument(std::string(who) + ": target RTP " + std::to_string(r));
    }
}

// True when `value` is chosen: listed in `filter`, or the filter is empty.
inline bool chosen_by(const std::vector<int>& filter, int value) {
    return filter.empty() || std::find(filter.begin(), filter.end(), value) != filter.end();
}

}  // namespace slot
