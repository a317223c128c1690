// Text set into HTML or SVG: the report and the plot escape it the same way.
#pragma once

#include <string>
#include <string_view>

namespace slot {

inline std::string markup_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

}  // namespace slot
