// Builds without SDL (the headless fuzz build) have no sound device.
#include "sound/sound_service.h"

namespace slot {

std::shared_ptr<SoundService> open_sdl_sound_service(int) { return nullptr; }

}  // namespace slot
