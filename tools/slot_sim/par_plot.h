// Pictures of a tallied simulation run for slot-sim --plot: the win distribution of each combo on
// log axes, and how each combo's actual RTP settles on the exact one within its 95 % band. Drawn
// with Qt into a PNG or an SVG file; the rest of slot-sim and the engine know nothing of Qt.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/exact_rtp.h"
#include "engine/simulation.h"

namespace slot {

// Whether the name ends in ".png" or ".svg" (any case): the two formats the plot writes.
bool plot_file_name_ok(std::string_view path);

// Draws the tallied `runs` (with the exact figures of the same combos, in the same order) into
// `path`, the format chosen by its ending; `caption` goes under the title. Returns an empty text
// when written, else what went wrong.
std::string write_par_plot(const std::string& path, std::span<const TalliedComboResult> runs,
                           std::span<const ExactComboResult> exact, std::string_view caption);

}  // namespace slot
