// The sound output as a module of its own: the SDL2 sound service, with SDL and the thirty-odd
// libraries it brings (sound servers, codecs, Wayland), lives in a shared object that the game
// opens with dlopen after its first frame, so that none of them loads before main.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/log.h"
#include "sound/sound_service.h"

namespace slot {

inline constexpr std::string_view SOUND_OUTPUT_MODULE = "sound_output.so";

extern "C" {
// The module's one entry point: opens the SDL sound service into *out (nullptr when no audio
// device can be opened). The module's own log lines go through `program_log`, the program's
// log::write, so they end where the program's do.
using SlotSoundOutputOpenFn = void (*)(void (*program_log)(log::Level, std::string_view, std::string_view),
                                       std::shared_ptr<SoundService>* out);
}
inline constexpr const char* SOUND_OUTPUT_OPEN_SYMBOL = "slot_sound_output_open";

// Opens the module at `module` (never closed again) and the sound service through it; nullptr,
// with a line in the log, when the module cannot be opened, and nullptr when there is no device.
std::shared_ptr<SoundService> open_sound_output(const std::filesystem::path& module);

}  // namespace slot
