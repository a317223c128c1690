// The sound output module (see sound_output.h): only this entry point is visible.
#include <memory>
#include <string_view>
#include <type_traits>

#include "app/sound_output.h"
#include "base/log.h"
#include "sound/sound_service.h"

namespace {

// The module carries its own copy of the log; its lines are handed to the program's.
class ForwardToProgram final : public slot::log::Sink {
public:
    using WriteFn = void (*)(slot::log::Level, std::string_view, std::string_view);
    explicit ForwardToProgram(WriteFn write) : write_(write) {}
    void write(slot::log::Level level, std::string_view area, std::string_view message) override {
        write_(level, area, message);
    }

private:
    WriteFn write_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void slot_sound_output_open(
    void (*program_log)(slot::log::Level, std::string_view, std::string_view),
    std::shared_ptr<slot::SoundService>* out) {
    // Lives as long as the module, which is never unloaded.
    static ForwardToProgram forward(program_log);
    if (program_log != nullptr) slot::log::set_sink(&forward);
    *out = slot::open_sdl_sound_service();
}

static_assert(std::is_same_v<decltype(&slot_sound_output_open), slot::SlotSoundOutputOpenFn>,
              "the entry point and its loader agree");
