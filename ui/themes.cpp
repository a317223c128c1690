#include "ui/themes.h"

#include <algorithm>

#include "engine/settings.h"

namespace slot {

const Theme& current_theme() {
    return BRIGHTNESS_THEMES[static_cast<std::size_t>(std::clamp(BRIGHTNESS_SETTING, 0, 2))];
}

}  // namespace slot
