// The sound output module: the game opens the SDL sound service through it (SDL's dummy driver
// here), and a missing module only means no sound, said once in the log.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/sound_output.h"
#include "tests/log_recorder.h"

namespace slot {
namespace {

TEST(SoundOutput, OpensTheServiceThroughTheModule) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::LogRecorder log;
    const auto service = open_sound_output(SLOT_SOUND_OUTPUT_MODULE_FILE);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->place_tone(880, 20, service->timeline_ms()).result, SoundService::Result::ok);
    service->close();
    EXPECT_EQ(log.count("sound"), 0u);
}

TEST(SoundOutput, AMissingModuleMeansNoSound) {
    testing::LogRecorder log;
    EXPECT_EQ(open_sound_output("/nonexistent/sound_output.so"), nullptr);
    EXPECT_EQ(log.count("sound", "no sound: the sound output module cannot be opened"), 1u);
}

}  // namespace
}  // namespace slot
