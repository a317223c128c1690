// Where a tool window opens over the main window; plain integers so it tests without a display.
#pragma once

#include <algorithm>

namespace slot {

// Floor division: a window wider than the main window stands partly left of it, not truncated
// toward its centre.
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct WindowPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// Top-left corner of a width x height window centred over the main window, each edge raised to 0
// so it never opens off screen.
constexpr WindowPosition centred_over(int main_x, int main_y, int main_w, int main_h, int width, int height) {
    return {std::max(0, main_x + floor_div(main_w - width, 2)), std::max(0, main_y + floor_div(main_h - height, 2))};
}

}  // namespace slot
