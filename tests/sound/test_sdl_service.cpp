// The real SDL path: SDL's dummy driver for the timeline and the calls, SDL's disk driver writes the
// mixed output to a file, which is then analysed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/log_recorder.h"
#include "tests/sound/pitch.h"
#include "sound/bell.h"
#include "sound/mixer.h"
#include "sound/sound_service.h"

namespace slot {
namespace {

using sound_test::frequency_of;
using Result = SoundService::Result;

class DriverEnv {
public:
    explicit DriverEnv(const char* driver) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~DriverEnv() {
        if (old_.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// Waits (real time, bounded only as a guard against a hang) until the timeline has reached ms.
bool timeline_reaches(SoundService& s, double ms) {
    for (int i = 0; i < 20000 && s.timeline_ms() < ms; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.timeline_ms() >= ms;
}

std::vector<std::int16_t> pcm(const std::vector<std::uint8_t>& wav) {
    std::vector<std::int16_t> s((wav.size() - WAV_HEADER_BYTES) / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    return s;
}

std::size_t next_nonzero(const std::vector<std::int16_t>& s, std::size_t from) {
    while (from < s.size() && s[from] == 0) ++from;
    return from;
}

// Where the sound starts whose samples 1 to 8 follow, at or after from (size() when absent).
std::size_t find(const std::vector<std::int16_t>& hay, const std::vector<std::int16_t>& sound, std::size_t from) {
    const auto it = std::search(hay.begin() + from, hay.end(), sound.begin() + 1, sound.begin() + 9);
    return it == hay.end() ? hay.size() : static_cast<std::size_t>(it - hay.begin()) - 1;
}

TEST(SdlSoundService, MissingDeviceGivesNoServiceAndSaysWhy) {
    DriverEnv env("no_such_audio_driver");
    testing::LogRecorder log;
    EXPECT_EQ(open_sdl_sound_service(), nullptr);
    EXPECT_EQ(log.count("sound", "no sound"), 1u);
}

TEST(SdlSoundService, CallsReturnAtOnceAndCloseEndsEverything) {
    DriverEnv env("dummy");
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const double at = service->timeline_ms();
    EXPECT_EQ(service->place_tone(1000, 60000, at).result, Result::ok);  // a minute long
    EXPECT_EQ(service->start_wav(synthesize_bell_wav(60.0, 1.0)), Result::ok);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));  // neither waited for its sound
    EXPECT_EQ(service->sounding(), 2);
    const std::vector<std::uint8_t> junk{'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_EQ(service->start_wav(junk), Result::failed);
    service->close();
    EXPECT_EQ(service->sounding(), 0);
    EXPECT_EQ(service->place_tone(1000, 10, at).result, Result::closed);
    EXPECT_EQ(service->start_wav(synthesize_bell_wav(0.1)), Result::closed);
    service->close();  // twice is harmless
}

TEST(SdlSoundService, TimelineMovesInRealTimeAndTonesAreAskedTheirStopWhenDue) {
    DriverEnv env("dummy");
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);
    auto* probe = dynamic_cast<SoundOutputProbe*>(service.get());
    ASSERT_NE(probe, nullptr);
    const double lead = service->placement_lead_ms();
    EXPECT_GT(lead, 2 * SOUND_BUFFER_FRAMES * 1000.0 / MIX_SAMPLE_RATE);

    // A tone placed two seconds ahead whose stop comes while it waits: dropped unheard.
    probe->watch_first_sound();
    StopEvent stop;
    const double ahead = service->timeline_ms() + 2000;
    const auto placed = service->place_tone(1000, 200, ahead, {&stop, stop.stops()});
    EXPECT_EQ(placed.result, Result::ok);
    EXPECT_NEAR(placed.start_ms, ahead, 0.03);
    const auto until = service->real_time_until(ahead);
    ASSERT_TRUE(until);
    EXPECT_GT(*until, std::chrono::milliseconds(0));
    EXPECT_LE(*until, std::chrono::milliseconds(2000));
    stop.set();
    ASSERT_TRUE(timeline_reaches(*service, ahead + 250));
    EXPECT_EQ(service->sounding(), 0);
    EXPECT_FALSE(probe->first_sound()) << "the stopped tone sounded";
    EXPECT_EQ(*service->real_time_until(ahead), std::chrono::microseconds(0));

    // One without a stop sounds, from its place on.
    const auto before = std::chrono::steady_clock::now();
    const double at = service->timeline_ms() + 50;
    EXPECT_EQ(service->place_tone(1000, 100, at).result, Result::ok);
    ASSERT_TRUE(timeline_reaches(*service, at + 150));
    ASSERT_TRUE(probe->first_sound());
    EXPECT_GT(*probe->first_sound(), before);
    service->close();
}

TEST(SdlSoundService, DiskDriverWritesToneBellAndCutAsMixed) {
    init_bells();
    const std::string file = ::testing::TempDir() + "sound_disk_" + std::to_string(getpid()) + ".raw";
    DriverEnv env("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);

    const double tone_at = service->timeline_ms() + 200;
    EXPECT_EQ(service->place_tone(1318, 500, tone_at).result, Result::ok);
    ASSERT_TRUE(timeline_reaches(*service, tone_at + 520));
    EXPECT_EQ(service->start_wav(WAV_BELL_SINGLE), Result::ok);
    ASSERT_TRUE(timeline_reaches(*service, tone_at + 520 + 700));
    // A roll cut by a single strike a quarter second in.
    EXPECT_EQ(service->start_wav(WAV_BELL_200), Result::ok);
    const double roll_from = service->timeline_ms();
    ASSERT_TRUE(timeline_reaches(*service, roll_from + 250));
    EXPECT_EQ(service->start_wav(WAV_BELL_SINGLE), Result::ok);
    const double cut_from = service->timeline_ms();
    ASSERT_TRUE(timeline_reaches(*service, cut_from + 800));
    service->close();  // closes the file
    const std::size_t rendered = ms_to_sample(service->timeline_ms());
    service.reset();
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::vector<std::int16_t> out(raw.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                           static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    // SDL writes silence of its own while the device is still paused after opening: what comes
    // before the mixer's first sample is cut, so that a sample's index is its place on the timeline.
    if (out.size() > rendered) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - rendered));

    // The tone (500 ms at 1318 Hz) where it was placed, then the single strike sample for sample
    // up to its faded end. Both begin with a zero sample: the ramp's and the strike's. (Should this
    // thread stall past the tone's start, as under a sanitizer on a busy machine, the tone starts
    // late and keeps its end.)
    const auto single = pcm(WAV_BELL_SINGLE);
    const std::size_t tone_start = next_nonzero(out, 0) - 1;
    const std::size_t tone_end = ms_to_sample(tone_at) + 22050;
    EXPECT_GE(tone_start, ms_to_sample(tone_at));
    RecordProperty("tone_late_samples", static_cast<int>(tone_start - ms_to_sample(tone_at)));
    ASSERT_LT(tone_start + 4410, tone_end);
    ASSERT_LT(tone_end, out.size());
    const std::size_t bell_start = find(out, single, tone_start + 1);
    ASSERT_LT(bell_start, out.size()) << "the strike is not in the output";
    std::size_t tone_last = bell_start - 1;
    while (tone_last > tone_start && out[tone_last] == 0) --tone_last;
    EXPECT_NEAR(static_cast<double>(tone_last + 2), static_cast<double>(tone_end), 2.0);  // + the final zero
    const double hz = frequency_of(out, tone_start + TONE_RAMP_SAMPLES, tone_last - TONE_RAMP_SAMPLES);
    EXPECT_NEAR(hz, 1318.0, 0.5);
    int peak = 0;
    for (std::size_t i = tone_start; i <= tone_last; ++i) peak = std::max(peak, std::abs(int(out[i])));
    EXPECT_NEAR(peak, TONE_AMPLITUDE * 32767, 2);
    ASSERT_LE(bell_start + single.size(), out.size());
    const std::size_t unfaded = single.size() - WAV_FADE_SAMPLES;
    EXPECT_TRUE(std::equal(single.begin(), single.begin() + unfaded, out.begin() + bell_start));
    // Its end fades out instead of stopping at the level it still rings at.
    int last_ms_peak = 0;
    for (std::size_t i = single.size() - 44; i < single.size(); ++i) last_ms_peak = std::max(last_ms_peak, std::abs(int(single[i])));
    EXPECT_GT(last_ms_peak, 500);
    EXPECT_LE(std::abs(int(out[bell_start + single.size() - 1])), 20);
    const std::size_t after_bell = bell_start + single.size();

    // The roll, then at the cut the strike, with the roll fading out under its first samples.
    const auto roll_pcm = pcm(WAV_BELL_200);
    const std::size_t roll_start = next_nonzero(out, after_bell) - 1;
    std::size_t cut = roll_start;
    while (cut < out.size() && cut - roll_start < roll_pcm.size() && out[cut] == roll_pcm[cut - roll_start]) ++cut;
    ASSERT_GT(cut - roll_start, 44100u / 10) << "roll too short before the cut";
    ASSERT_LT(cut - roll_start, roll_pcm.size()) << "the roll was not cut";
    ASSERT_LE(cut + single.size(), out.size());
    // The strike begins at the first sample that differs, or one before when its leading zero
    // happened to leave the roll's sample as it was. Once the fade is over only the strike sounds:
    // itself, or turned down for a moment by the limiter where the two overlapped loudly.
    auto strike_fits = [&](std::size_t at) {
        for (std::size_t k = WAV_FADE_SAMPLES; k < unfaded; ++k) {
            const int o = out[at + k], s = single[k];
            // Turned down and truncated toward zero: never louder, never of the other sign.
            if (o != s && !(std::abs(o) < std::abs(s) && (o == 0 || (o > 0) == (s > 0)))) return false;
        }
        return true;
    };
    const std::size_t strike_start = strike_fits(cut) ? cut : cut - 1;
    ASSERT_TRUE(strike_fits(strike_start));
    const std::size_t tail = unfaded - 4410;  // the limiter has let go long before the last 0.1 s
    EXPECT_TRUE(std::equal(single.begin() + tail, single.begin() + unfaded, out.begin() + strike_start + tail));
    // During the fade the roll still sounds under the strike, never louder than the two together.
    int roll_left = 0;
    for (std::size_t k = 0; k < WAV_FADE_SAMPLES; ++k) {
        const std::size_t at = strike_start + k;
        EXPECT_LE(std::abs(out[at]), std::abs(single[k]) + std::abs(roll_pcm[at - roll_start]) + 1) << k;
        if (k < 10) roll_left = std::max(roll_left, std::abs(out[at] - single[k]));
    }
    EXPECT_GT(roll_left, 0);  // not dropped at once
    EXPECT_EQ(next_nonzero(out, strike_start + single.size()), out.size());
}

}  // namespace
}  // namespace slot
