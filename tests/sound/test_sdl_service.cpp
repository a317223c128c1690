// The real SDL path: SDL's disk driver writes the mixed output to a file, which is then analysed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/sound/pitch.h"
#include "sound/bell.h"
#include "sound/mixer.h"
#include "sound/sound_service.h"

namespace slot {
namespace {

using sound_test::frequency_of;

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

TEST(SdlSoundService, MissingDeviceGivesNoService) {
    DriverEnv env("no_such_audio_driver");
    EXPECT_EQ(open_sdl_sound_service(), nullptr);
}

TEST(SdlSoundService, DummyDeviceBlocksForTheSoundAndRejectsBadImages) {
    DriverEnv env("dummy");
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->play_tone(1000, 30));
    EXPECT_TRUE(service->play_tone(0, 10));
    const std::vector<std::uint8_t> junk{'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(service->play_wav(junk));
    service->close();
    EXPECT_FALSE(service->play_tone(1000, 5000));  // returns at once once closed
    EXPECT_FALSE(service->play_wav(synthesize_bell_wav(0.1)));
    service->close();  // twice is harmless
}

TEST(SdlSoundService, TonesArePlacedOnTheTimelineAndAskedAgainWhenDue) {
    DriverEnv env("dummy");
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);
    using Clock = std::chrono::steady_clock;
    // A tone placed a second ahead whose stop comes while it waits: dropped unheard, and the call
    // returns when it was due rather than after its length.
    std::atomic<bool> stop{false};
    const double ahead = service->timeline_ms() + 1000;
    std::thread stopper([&] {
        while (service->sounding() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
    });
    const auto t0 = Clock::now();
    const auto dropped = service->play_tone_at(1000, 5000, ahead, [&] { return stop.load(); });
    const auto took = Clock::now() - t0;
    stopper.join();
    EXPECT_TRUE(dropped.ok);
    EXPECT_NEAR(dropped.start_ms, ahead, 0.1);
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    EXPECT_EQ(service->sounding(), 0);

    // A tone whose caller allows an early return: back before the end, the rest still sounding.
    int asked = 0;
    const auto at = service->timeline_ms();
    const auto played = service->play_tone_at(1000, 2000, at, [&] { return ++asked, false; }, 1900);
    EXPECT_TRUE(played.ok);
    EXPECT_GE(played.start_ms, at);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(service->sounding(), 1);
    const double left = played.start_ms + 2000 - service->timeline_ms();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 1900);
    service->close();
}

TEST(SdlSoundService, CloseReleasesEveryWaitingCaller) {
    DriverEnv env("dummy");
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);
    bool tone_ok = true, wav_ok = true;
    std::thread a([&] { tone_ok = service->play_tone(440, 60000); });
    std::thread b([&] { wav_ok = service->play_wav(synthesize_bell_wav(60.0, 1.0)); });
    for (int i = 0; i < 5000 && service->sounding() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(service->sounding(), 2);
    service->close();
    a.join();  // long before the minute is up
    b.join();
    EXPECT_FALSE(tone_ok);
    EXPECT_FALSE(wav_ok);
}

TEST(SdlSoundService, DiskDriverWritesToneBellAndCutAsMixed) {
    init_bells();
    const std::string file = ::testing::TempDir() + "sound_disk_" + std::to_string(getpid()) + ".raw";
    DriverEnv env("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto service = open_sdl_sound_service();
    ASSERT_NE(service, nullptr);

    EXPECT_TRUE(service->play_tone(1318, 500));
    EXPECT_TRUE(service->play_wav(WAV_BELL_SINGLE));
    // A roll cut by a single strike: the roll's caller returns when the strike starts.
    bool roll_ok = false;
    std::thread roll([&] { roll_ok = service->play_wav(WAV_BELL_200); });
    for (int i = 0; i < 5000 && service->sounding() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(service->sounding(), 1);
    // Let some of the roll ring first: wait until the file has grown by a quarter second
    // (the driver's stdio buffer can hold back up to 8 KiB of it).
    const auto size_then = std::filesystem::file_size(file);
    for (int i = 0; i < 10000 && std::filesystem::file_size(file) < size_then + 22050 + 8192; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->play_wav(WAV_BELL_SINGLE));
    roll.join();
    EXPECT_TRUE(roll_ok);
    service->close();  // closes the file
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

    // The tone (500 ms at 1318 Hz), then the single strike sample for sample. Both begin with a
    // zero sample: the ramp's and the strike's.
    const auto single = pcm(WAV_BELL_SINGLE);
    const std::size_t tone_start = next_nonzero(out, 0) - 1;
    ASSERT_LT(tone_start + 22050, out.size());
    const std::size_t bell_start = find(out, single, tone_start + 1);
    ASSERT_LT(bell_start, out.size()) << "the strike is not in the output";
    std::size_t tone_last = bell_start - 1;
    while (tone_last > tone_start && out[tone_last] == 0) --tone_last;
    EXPECT_NEAR(static_cast<double>(tone_last + 2 - tone_start), 22050.0, 2.0);  // + the final zero
    const double hz = frequency_of(out, tone_start + TONE_RAMP_SAMPLES, tone_last - TONE_RAMP_SAMPLES);
    EXPECT_NEAR(hz, 1318.0, 0.5);
    int peak = 0;
    for (std::size_t i = tone_start; i <= tone_last; ++i) peak = std::max(peak, std::abs(int(out[i])));
    EXPECT_NEAR(peak, TONE_AMPLITUDE * 32767, 2);
    ASSERT_LE(bell_start + single.size(), out.size());
    EXPECT_TRUE(std::equal(single.begin(), single.end(), out.begin() + bell_start));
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
        for (std::size_t k = WAV_FADE_SAMPLES; k < single.size(); ++k) {
            const int o = out[at + k], s = single[k];
            // Turned down and truncated toward zero: never louder, never of the other sign.
            if (o != s && !(std::abs(o) < std::abs(s) && (o == 0 || (o > 0) == (s > 0)))) return false;
        }
        return true;
    };
    const std::size_t strike_start = strike_fits(cut) ? cut : cut - 1;
    ASSERT_TRUE(strike_fits(strike_start));
    const std::size_t tail = single.size() - 4410;  // the limiter has let go long before the last 0.1 s
    EXPECT_TRUE(std::equal(single.begin() + tail, single.end(), out.begin() + strike_start + tail));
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
