// The pictures of a tallied run as SVG text, without any toolkit: per mode, the win distribution
// (share of spins returning at least x bets, log-log; simulated points with 95 % error bars, the
// base grid's exact line under them) and the RTP convergence (each combo's actual minus exact RTP
// over the run against the 95 % band of its mode, with the stretch too short to judge marked).
// The same drawing serves --plot (as SVG, or rendered to PNG) and the HTML report.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/exact_rtp.h"
#include "sim/tallied_run.h"

namespace slot {

struct PlotInputs {
    std::span<const TalliedComboResult> runs;
    std::span<const ExactComboResult> exact;  // of the same combos, in the same order
    std::span<const ExactBaseTail> tails;     // the same, or empty
    std::string_view caption;                 // under the title
};

// A whole SVG document. Throws std::invalid_argument when runs and exact figures do not match.
std::string par_plot_svg(const PlotInputs& in);

// Its size in pixels.
struct PlotSize {
    int width = 0;
    int height = 0;
};
PlotSize par_plot_size(const PlotInputs& in);

}  // namespace slot
