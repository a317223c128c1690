// Builds without the Qt parts write the plot as SVG only.
#include "slot_sim/output_file.h"
#include "slot_sim/par_plot.h"
#include "slot_sim/par_plot_common.h"

namespace slot {

bool plot_file_name_ok(std::string_view path) {
    return plot_detail::ends_with_nocase(path, ".png") || plot_detail::ends_with_nocase(path, ".svg");
}

bool plot_writes_png() { return false; }

std::string write_par_plot(const std::string& path, const PlotInputs& in) {
    if (!plot_detail::ends_with_nocase(path, ".svg")) return "this slot-sim was built without Qt and writes only .svg plots";
    return write_file(path, par_plot_svg(in));
}

}  // namespace slot
