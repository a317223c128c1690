// A scene of the game played through the real cues and the SDL service with the disk driver, and
// the captured output analysed: tone onsets and pauses, the tally's beat, clipped samples and
// discontinuities where bells cut each other over the tune, the tally and the jingle, the loudness
// of each sound level and the end of the bell roll.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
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

std::size_t next_sound(const std::vector<std::int16_t>& s, std::size_t from) {
    while (from < s.size() && s[from] == 0) ++from;
    return from;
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
    // slowness: real time the disk driver takes per buffer against the sound in it (1: as a real
    // device, 2: half speed).
    void open_device(double slowness) {
        const double buffer_ms = SOUND_BUFFER_FRAMES * 1000.0 / MIX_SAMPLE_RATE;
        setenv("SDL_DISKAUDIODELAY", std::to_string(static_cast<int>(buffer_ms * slowness)).c_str(), 1);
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
        shutdown_sound();  // ends every run, joins the player, closes the service
        service_.reset();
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
    void all_runs_ended() { ASSERT_TRUE(wait_for_sound_runs(std::chrono::seconds(20))); }

    std::vector<std::int16_t> capture() {
        service_->close();  // flushes and closes the file
        const std::size_t rendered = now();
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out(raw.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                               static_cast<unsigned char>(raw[2 * i + 1]) << 8);
        // SDL writes silence of its own while the device is still paused after opening: cut, so
        // that a sample's index is its place on the timeline.
        if (out.size() > rendered) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - rendered));
        return out;
    }

    std::string file_, old_driver_;
    std::shared_ptr<SoundService> service_;
};

// The rhythm of the tune and the tally, to the sample. The disk driver is slowed to about half
// speed here, which gives the player thread twice the time to place the next tones: the rhythm
// must not depend on how quickly a busy test machine wakes a thread.
TEST_F(SceneCapture, TuneAndTallyKeepTheirRhythm) {
    open_device(2);
    // The base tune alone for two passes and a bit, then stopped.
    const std::size_t tune_from = now();
    start_spin_tune(false);
    pass_ms(1550);
    stop_spin_tune();
    all_runs_ended();
    pass_ms(30);
    const std::size_t tune_to = now();

    // A tier-1 tally of 400 ms alone: ten beeps.
    const std::size_t tally_from = now();
    play_win_tally_sound_for_duration(1, 400);
    all_runs_ended();
    pass_ms(service_->placement_lead_ms() + 30);  // the last beep was placed ahead of its time
    const std::size_t tally_to = now();
    const auto out = capture();
    ASSERT_GE(out.size(), tally_to);

    // The tune: tones of their lengths, pauses of 10 ms, a pass of 700 ms.
    const auto tones = sounds_in(out, tune_from, tune_to);
    ASSERT_GE(tones.size(), 17u);
    for (std::size_t k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        const auto& note = SPIN_TUNE_BASE[k % 8];
        // The first tone goes at once; should a block begin just as it is placed, it starts with
        // the next block and keeps its end, so only its length may fall short.
        if (k == 0) EXPECT_LE(double(tones[k].end - tones[k].start), note.ms * 44.1 + 1.0);
        else EXPECT_NEAR(double(tones[k].end - tones[k].start), note.ms * 44.1, 1.0);
        if (k > 0) {
            EXPECT_NEAR(double(tones[k].start - tones[k - 1].end), SPIN_TUNE_PAUSE_MS * 44.1, 1.0);
        }
    }
    // Measured end to end: the first tone may have lost its start to a block begun as it was placed.
    for (std::size_t pass : {0u, 8u}) {
        const double pass_ms = double(tones[pass + 8].end - tones[pass].end) / 44.1;
        RecordProperty(pass == 0 ? "tune_pass_1_ms" : "tune_pass_2_ms", std::to_string(pass_ms));
        EXPECT_NEAR(pass_ms, 700.0, 1.0);
    }

    // The tally: ten beeps of 25 ms, one every 40 ms.
    const auto beeps = sounds_in(out, tally_from, tally_to);
    ASSERT_EQ(beeps.size(), 10u);
    for (std::size_t k = 0; k < beeps.size(); ++k) {
        SCOPED_TRACE(k);
        if (k == 0) EXPECT_LE(double(beeps[k].end - beeps[k].start), 25 * 44.1 + 1.0);
        else EXPECT_NEAR(double(beeps[k].end - beeps[k].start), 25 * 44.1, 1.0);
        if (k > 0) {
            EXPECT_NEAR(double(beeps[k].end - beeps[k - 1].end), 40 * 44.1, 1.0);
        }
    }
}

// A free game at full speed: the tune with landing bells, each cutting the one before, the bell
// roll of the trigger; the reels stop, and a tally and the jingle start under the roll.
TEST_F(SceneCapture, BusySceneNeitherClipsNorClicks) {
    open_device(1);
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

// VOL 1, 2 and 3: the same strike at -12, -6 and 0 dB, measured in what the device was given.
TEST_F(SceneCapture, EachLevelSoundsAtItsLoudness) {
    open_device(1);
    const int image_peak = 24315;  // the strike's loudest sample
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (int level : {1, 2, 3}) {
        set_sound_level(level);
        pass_ms(50);  // the gain has moved (10 ms) before the strike
        const std::size_t from = now();
        snd_bell_1();
        all_runs_ended();
        pass_ms(700);
        spans.emplace_back(from, now());
    }
    const auto out = capture();
    ASSERT_GE(out.size(), spans.back().second);
    const double expected_db[] = {-12, -6, 0};
    for (std::size_t k = 0; k < spans.size(); ++k) {
        SCOPED_TRACE(k + 1);
        int peak = 0;
        for (std::size_t i = spans[k].first; i < spans[k].second; ++i) peak = std::max(peak, std::abs(int(out[i])));
        const double db = 20 * std::log10(double(peak) / image_peak);
        RecordProperty("level_" + std::to_string(k + 1) + "_db", std::to_string(db));
        EXPECT_NEAR(db, expected_db[k], 0.01);
    }
}

// The roll stops while its last strikes still ring (its last sample is 3426): played, its end
// fades out, so the step a chop would put there is gone. Measured as the largest bend (second
// difference) around the end against the ringing just before it.
TEST_F(SceneCapture, BellRollEndsWithoutAChop) {
    open_device(1);
    set_sound_level(3);
    const std::size_t from = now();
    snd_bell_trigger();
    all_runs_ended();
    pass_ms(2300);
    const std::size_t to = now();
    const auto out = capture();
    ASSERT_GE(out.size(), to);
    const std::size_t start = next_sound(out, from) - 1;
    const std::size_t end = start + 88200;  // the roll's length
    ASSERT_LT(end + 441, to);
    std::size_t where = 0;
    const int ringing = largest_bend(out, end - 1200, end - 400, &where);
    const int at_end = largest_bend(out, end - 100, end + 100, &where);
    // About what stopping dead would step by: the level it rings at just before the fade.
    int chop = 0;
    for (std::size_t i = end - WAV_FADE_SAMPLES - 50; i < end - WAV_FADE_SAMPLES; ++i) chop = std::max(chop, std::abs(int(out[i])));
    RecordProperty("bend_while_ringing", std::to_string(ringing));
    RecordProperty("bend_at_end", std::to_string(at_end));
    RecordProperty("level_before_fade", std::to_string(chop));
    EXPECT_GT(chop, 1000);
    EXPECT_LE(at_end, ringing) << "at sample " << where;
    for (std::size_t i = end; i < to; ++i) ASSERT_EQ(out[i], 0) << i;
}

}  // namespace
}  // namespace slot
