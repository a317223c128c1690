// A scene of the game played through the real cues and the SDL service with the disk driver, and
// the captured output analysed: tone onsets and pauses, the tally's beat, clipped samples and
// discontinuities where bells cut each other over the tune, the tally and the jingle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/mixer.h"
#include "sound/sound_service.h"

namespace slot {
namespace {

struct Span {
    std::size_t start, end;  // [start, end) on the timeline, which is the capture's sample index
};

// Sounds separated by digital silence: each tone begins and ends with the zero of its ramp, so a
// run of non-zero samples from a to b is the tone [a - 1, b + 2). Gaps shorter than min_gap (a
// sine may round to zero now and then) do not split a sound.
std::vector<Span> sounds_in(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                            std::size_t min_gap = 40) {
    std::vector<Span> out;
    std::size_t i = from;
    while (i < to) {
        while (i < to && s[i] == 0) ++i;
        if (i >= to) break;
        std::size_t last = i;
        std::size_t j = i;
        while (j < to && j - last < min_gap) {
            if (s[j] != 0) last = j;
            ++j;
        }
        out.push_back({i - 1, last + 2});
        i = last + 1;
    }
    return out;
}

int largest_bend(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, std::size_t* where) {
    int worst = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < to; ++i) {
        const int b = std::abs(s[i + 1] - 2 * s[i] + s[i - 1]);
        if (b > worst) worst = b, *where = i;
    }
    return worst;
}

class SceneCapture : public ::testing::Test {
protected:
    // ms_per_block: real time the disk driver takes per block of 256 frames (5.8 ms of sound).
    void open_device(int ms_per_block) {
        setenv("SDL_DISKAUDIODELAY", std::to_string(ms_per_block).c_str(), 1);
        service_ = open_sdl_sound_service();
        ASSERT_NE(service_, nullptr);
        set_sound_service(service_);
    }
    void SetUp() override {
        init_bells();
        file_ = ::testing::TempDir() + "sound_scene_" + std::to_string(getpid()) + ".raw";
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_driver_ = old;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        set_sound_level(2);
    }
    void TearDown() override {
        set_sound_service(nullptr);
        if (service_) service_->close();
        service_.reset();
        EXPECT_TRUE(wait_for_sound_players(std::chrono::seconds(10)));
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        if (old_driver_.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", old_driver_.c_str(), 1);
        if (!std::getenv("SLOT_KEEP_SOUND_CAPTURE")) std::remove(file_.c_str());
    }

    // Sample index of the timeline's now.
    std::size_t now() { return static_cast<std::size_t>(ms_to_sample(service_->timeline_ms())); }
    // Waits (by the output's own clock) until the timeline has moved on by ms.
    void pass_ms(double ms) {
        const double until = service_->timeline_ms() + ms;
        while (service_->timeline_ms() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void all_players_ended() { ASSERT_TRUE(wait_for_sound_players(std::chrono::seconds(10))); }

    std::vector<std::int16_t> capture() {
        service_->close();  // flushes and closes the file
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out(raw.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                               static_cast<unsigned char>(raw[2 * i + 1]) << 8);
        return out;
    }

    std::string file_, old_driver_;
    std::shared_ptr<SoundService> service_;
};

// The rhythm of the tune and the tally, to the sample. The disk driver is slowed to about half
// speed here, which gives the player threads twice the time to place their next tone: the rhythm
// must not depend on how quickly a busy test machine wakes a thread.
TEST_F(SceneCapture, TuneAndTallyKeepTheirRhythm) {
    open_device(12);
    // The base tune alone for two passes and a bit, then stopped.
    const std::size_t tune_from = now();
    start_spin_tune(false);
    pass_ms(1550);
    stop_spin_tune();
    all_players_ended();
    pass_ms(30);
    const std::size_t tune_to = now();

    // A tier-1 tally of 400 ms alone: ten beeps.
    const std::size_t tally_from = now();
    play_win_tally_sound_for_duration(1, 400);
    all_players_ended();
    pass_ms(30);
    const std::size_t tally_to = now();
    const auto out = capture();
    ASSERT_GE(out.size(), tally_to);

    // The tune: tones of their lengths, pauses of 10 ms, a pass of 700 ms.
    const auto tones = sounds_in(out, tune_from, tune_to);
    ASSERT_GE(tones.size(), 17u);
    for (std::size_t k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        const auto& note = SPIN_TUNE_BASE[k % 8];
        EXPECT_NEAR(double(tones[k].end - tones[k].start), note.ms * 44.1, 1.0);
        if (k > 0) {
            EXPECT_NEAR(double(tones[k].start - tones[k - 1].end), SPIN_TUNE_PAUSE_MS * 44.1, 1.0);
        }
    }
    for (std::size_t pass : {0u, 8u}) {
        const double pass_ms = double(tones[pass + 8].start - tones[pass].start) / 44.1;
        RecordProperty(pass == 0 ? "tune_pass_1_ms" : "tune_pass_2_ms", std::to_string(pass_ms));
        EXPECT_NEAR(pass_ms, 700.0, 1.0);
    }

    // The tally: ten beeps of 25 ms, one every 40 ms.
    const auto beeps = sounds_in(out, tally_from, tally_to);
    ASSERT_EQ(beeps.size(), 10u);
    for (std::size_t k = 0; k < beeps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(double(beeps[k].end - beeps[k].start), 25 * 44.1, 1.0);
        if (k > 0) {
            EXPECT_NEAR(double(beeps[k].start - beeps[k - 1].start), 40 * 44.1, 1.0);
        }
    }
}

// A free game at full speed: the tune with landing bells, each cutting the one before, the bell
// roll of the trigger; the reels stop, and a tally and the jingle start under the roll.
TEST_F(SceneCapture, BusySceneNeitherClipsNorClicks) {
    open_device(5);
    const std::size_t scene_from = now();
    start_spin_tune(true);
    pass_ms(100);
    snd_bell_1();
    pass_ms(60);
    snd_bell_2();
    pass_ms(60);
    snd_bell_trigger();
    pass_ms(480);
    stop_spin_tune();
    play_win_tally_sound_for_duration(3, 600);
    play_bonus_20x_jingle();
    pass_ms(1700);
    const std::size_t scene_to = now();
    const auto out = capture();
    ASSERT_GE(out.size(), scene_to);

    // Nothing clipped; no step beyond a bell's own attack (its first samples rise by 7744 at once)
    // with the tones and a fading bell under it. A bell cut without a fade steps by the level of
    // the cut bell, up to 24315 for a fresh strike.
    std::size_t clipped = 0;
    int loudest = 0;
    for (std::size_t i = scene_from; i < scene_to; ++i) {
        clipped += (out[i] >= 32767 || out[i] <= -32767);
        loudest = std::max(loudest, std::abs(int(out[i])));
    }
    std::size_t where = 0;
    const int bend = largest_bend(out, scene_from, scene_to, &where);
    RecordProperty("clipped_samples", std::to_string(clipped));
    RecordProperty("loudest_sample", std::to_string(loudest));
    RecordProperty("largest_bend", std::to_string(bend));
    EXPECT_EQ(clipped, 0u);
    EXPECT_LE(loudest, LIMIT_CEILING);
    EXPECT_LE(bend, 12000) << "at sample " << where;
}

}  // namespace
}  // namespace slot
