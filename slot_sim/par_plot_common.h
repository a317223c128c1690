// What both builds of the plot writer share: the name check and the SVG file.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace slot::plot_detail {

inline bool ends_with_nocase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace slot::plot_detail
