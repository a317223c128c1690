// Builds without the Qt parts have no plotting: slot-sim --plot says so.
#include "tools/slot_sim/par_plot.h"

#include <algorithm>
#include <cctype>

namespace slot {

// Uses the same rule as the Qt build, lower-casing only the name, so a name is accepted or refused
// the same way with or without Qt.
bool plot_file_name_ok(std::string_view path) {
    const auto ends = [&](std::string_view tail) {
        return path.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(), path.end() - static_cast<std::ptrdiff_t>(tail.size()),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return ends(".png") || ends(".svg");
}

// Every call returns this text, whatever the arguments.
std::string write_par_plot(const std::string&, std::span<const TalliedComboResult>, std::span<const ExactComboResult>,
                           std::string_view) {
    return "this slot-sim was built without Qt and cannot plot";
}

}  // namespace slot
