// slot-sim --plot: the pictures of svg_plot.h written to a .svg file as they are, or to a .png file
// rendered by Qt (the only part of slot-sim that needs it; builds without Qt write SVG only).
#pragma once

#include <string>
#include <string_view>

#include "slot_sim/svg_plot.h"

namespace slot {

// Whether the name ends in ".png" or ".svg" (any case): the two formats the plot writes.
bool plot_file_name_ok(std::string_view path);

// Draws the pictures into `path`, the format chosen by its ending. Returns an empty text when
// written, else what went wrong with its reason.
std::string write_par_plot(const std::string& path, const PlotInputs& in);

// Whether this build can write PNG pictures.
bool plot_writes_png();

}  // namespace slot
