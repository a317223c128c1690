/*
 * Opens the sound output module with dlopen and looks up its one entry point by name. It calls
 * that entry point with the program's log writer, so the module's lines end up in the program's
 * log, and returns the service the module fills in.
 */
#include "app/sound_output.h"

#include <dlfcn.h>

#include <string>

namespace slot {

std::shared_ptr<SoundService> open_sound_output(const std::filesystem::path& module) {
    // Never closed: SDL's threads and the service's code must stay while the program runs.
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        log::warning("sound", "no sound: the sound output module cannot be opened: " + std::string(why ? why : "?"));
        return nullptr;
    }
    const auto open = reinterpret_cast<SlotSoundOutputOpenFn>(::dlsym(handle, SOUND_OUTPUT_OPEN_SYMBOL));
    if (open == nullptr) {
        log::warning("sound", "no sound: " + module.string() + " has no " + SOUND_OUTPUT_OPEN_SYMBOL);
        return nullptr;
    }
    std::shared_ptr<SoundService> service;
    // service stays empty unless the module fills it, so when there is no device the caller gets
    // nullptr.
    open(&log::write, &service);
    return service;
}

}  // namespace slot
