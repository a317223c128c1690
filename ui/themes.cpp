/*
 * Looks up the colour theme for a brightness setting, clamping it to 0–2.
 */
#include "ui/themes.h"

#include <algorithm>

namespace slot {

const Theme& theme_for(int brightness) {
    return BRIGHTNESS_THEMES[static_cast<std::size_t>(std::clamp(brightness, 0, 2))];
}

}  // namespace slot
