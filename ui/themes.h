// The three brightness themes: the colours of the tiles, the dashboard and the window background.
#pragma once

#include <array>
#include <string_view>

namespace slot {

struct Theme {
    std::string_view bg_main;    // window, main container, header, subtitle, controls row
    std::string_view bg_cell;    // tile of a reel cell that is not highlighted
    std::string_view border;     // border of a reel cell that is not highlighted
    std::string_view dash_bg;    // dashboard row, stat boxes and their labels
    std::string_view lbl_title;  // text of the stat box titles
};

// Indexed by the brightness setting: 0 LOW, 1 MED, 2 HIGH.
inline constexpr std::array<Theme, 3> BRIGHTNESS_THEMES{{
    {"#030A06", "#050F0A", "#0E291B", "#040D08", "#3E7A56"},
    {"#061A10", "#0A1F16", "#16432B", "#0A1E14", "#81C784"},
    {"#0E301F", "#143D2A", "#2E7D52", "#123824", "#A5D6A7"},
}};

// The theme of a brightness setting (an out-of-range value reads as the nearest theme).
const Theme& theme_for(int brightness);
inline constexpr int DEFAULT_BRIGHTNESS = 1;  // MED

}  // namespace slot
