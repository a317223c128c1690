// The game's sound through a real PulseAudio server, as a desktop plays it: a private server with
// a null sink, a scene played through the real cues and SDL service, the sink's monitor recorded,
// and the gaps the output put into the sound counted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"
#include "tests/sound/pulse_server.h"

namespace slot {
namespace {

using namespace pulse_test;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Two spins of a free game: the tune with landing bells, a trigger's roll, the reels stop, a
// tally under the roll and the jingle. About four seconds with hardly a silent moment.
void play_scene() {
    for (int spin = 0; spin < 2; ++spin) {
        AUDIO_STOP_EVENT.set();
        start_spin_tune(spin == 1);
        sleep_ms(250);
        snd_bell_1();
        sleep_ms(250);
        snd_bell_2();
        sleep_ms(250);
        snd_bell_trigger();
        sleep_ms(250);
        stop_spin_tune();
        play_win_tally_sound_for_duration(3, 600);
        if (spin == 0) play_bonus_20x_jingle();
        sleep_ms(700);
    }
    AUDIO_STOP_EVENT.set();
    ASSERT_TRUE(wait_for_sound_runs(std::chrono::seconds(20)));
    sleep_ms(3500);  // the jingle's end
}

class EnvVar {
public:
    EnvVar(const std::string& assignment) : key_(assignment.substr(0, assignment.find('='))) {
        if (const char* old = std::getenv(key_.c_str())) old_ = old, had_ = true;
        setenv(key_.c_str(), assignment.substr(key_.size() + 1).c_str(), 1);
    }
    ~EnvVar() {
        if (had_) setenv(key_.c_str(), old_.c_str(), 1);
        else unsetenv(key_.c_str());
    }

private:
    std::string key_, old_;
    bool had_ = false;
};

// A busy desktop: two processes that want a core each beside the game, as in the measurement that
// chose the buffer size. Measured so on a machine already loaded by other builds (load average 8
// to 13 on 2 cores), the game's buffer gave 0.05 to 2.8 dropouts per second of sound, now and then
// in bursts; half of it 6 to 9, a quarter of it 15 to 17 (and 23 to 35 before the callback went
// lock-free). The threshold sits between, and the scene passes when one of five tries stays within
// it: a burst on a machine busier still does not fail it, an output that crackles under such load
// fails every try.
TEST(PulseOutput, SceneUnderLoadHasNoDropouts) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed";
    char dir[] = "/tmp/slot_pulse_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    PulseServer server(dir);
    ASSERT_TRUE(server.up()) << "the private PulseAudio server did not come up";
    std::vector<std::unique_ptr<EnvVar>> env;
    for (const auto& v : server.env()) env.push_back(std::make_unique<EnvVar>(v));
    env.push_back(std::make_unique<EnvVar>("SDL_AUDIODRIVER=pulseaudio"));

    init_bells();
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr) << "SDL could not open the PulseAudio output";
    set_sound_service(service);
    set_sound_level(2);

    std::vector<pid_t> busy = {spawn({"yes"}, {}), spawn({"yes"}, {})};
    constexpr double MOST_PER_SECOND = 3.0;
    double best = 1e9;
    for (int attempt = 1; attempt <= 5 && best > MOST_PER_SECOND; ++attempt) {
        MonitorRecorder rec(server);
        sleep_ms(200);
        play_scene();
        rec.stop();
        const Dropouts d = count_dropouts(rec.samples());
        RecordProperty("attempt_" + std::to_string(attempt),
                       std::to_string(d.count) + " dropouts in " + std::to_string(d.sound_seconds) + " s");
        EXPECT_GT(d.sound_seconds, 3.0) << "the scene did not reach the sink";
        best = std::min(best, d.per_second());
    }
    for (auto& p : busy) end_process(p);
    shutdown_sound();
    EXPECT_LE(best, MOST_PER_SECOND);
}

}  // namespace
}  // namespace slot
