// slot-sim --report: the PAR sheet as one self-contained HTML file (no outside files, scripts or
// fonts): where every figure comes from, the exact table of the chosen combos, each combo's sheet
// with exact and simulated figures side by side and its judgements, the runs' agreement lines and
// the pictures as inline SVG. Readable in any browser and printable.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "slot_sim/par_sheet.h"

namespace slot {

struct ReportInputs {
    std::string version;                       // slot-sim's
    std::string command_line;                  // how the report was made
    std::vector<std::string> sources;          // sentences: the exact computation, the runs, seeds, spins
    std::span<const ExactComboResult> exact;   // the chosen combos (the exact summary table)
    std::int64_t spins = 0;                    // for the exact table's coin columns
    std::span<const ComboSheet> sheets;
    std::vector<std::string> agreements;       // the runs' agreement lines
    std::string pictures_svg;                  // empty when there is nothing to draw
    bool with_tail = true;                     // the pictures show the exact tail of a base grid
};

std::string html_report(const ReportInputs& in);

}  // namespace slot
