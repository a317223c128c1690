/*
 * Checks the bell images that init_bells builds: their WAV headers, sizes and extreme samples
 * against fixed figures, the opening samples that the single strike and the roll share, and that a
 * second init leaves the same buffers. It also checks that synthesize_bell_wav and bell_pcm16 give
 * valid output for short, degenerate and out-of-range input. The helpers read little-endian fields
 * straight from the byte vectors, so the tests rest only on the image layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sound/bell.h"

namespace slot {
namespace {

// Little-endian field at byte offset at; for example, bytes 0x44, 0xAC, 0, 0 read as 44100.
std::uint32_t u32(const std::vector<std::uint8_t>& w, std::size_t at) {
    return std::uint32_t(w[at]) | std::uint32_t(w[at + 1]) << 8 | std::uint32_t(w[at + 2]) << 16 |
           std::uint32_t(w[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& w, std::size_t at) {
    return static_cast<std::uint16_t>(w[at] | w[at + 1] << 8);
}
std::string tag(const std::vector<std::uint8_t>& w, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(w.data() + at), 4);
}
// Sample i sits at byte 44 + 2i, just after the data chunk's size field at offset 40.
std::vector<std::int16_t> samples(const std::vector<std::uint8_t>& w) {
    std::vector<std::int16_t> out((w.size() - WAV_HEADER_BYTES) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(u16(w, 44 + 2 * i));
    return out;
}

class BellImages : public ::testing::Test {
protected:
    // Builds the images once for the whole suite; the plain TESTs below call init_bells
    // themselves.
    static void SetUpTestSuite() { init_bells(); }
};

struct ImageFigures {
    const char* name;
    const std::vector<std::uint8_t>* image;
    std::uint32_t length, data_size, samples;
    std::int16_t min, max;
};

// The single strike's 28665 samples make 57330 data bytes, and the 44-byte header brings it to
// 57374; the roll's 88200 samples are 2.0 s at 44100 Hz.
const ImageFigures FIGURES[] = {
    {"single", &WAV_BELL_SINGLE, 57374, 57330, 28665, -23846, 24315},
    {"roll", &WAV_BELL_200, 176444, 176400, 88200, -29442, 28809},
};

TEST_F(BellImages, HeaderSizesAndExtremes) {
    for (const auto& f : FIGURES) {
        SCOPED_TRACE(f.name);
        const auto& w = *f.image;
        ASSERT_EQ(w.size(), f.length);
        EXPECT_EQ(tag(w, 0), "RIFF");
        // The RIFF size counts every byte after its own 8.
        EXPECT_EQ(u32(w, 4), f.length - 8);
        EXPECT_EQ(tag(w, 8), "WAVE");
        EXPECT_EQ(tag(w, 12), "fmt ");
        // A 16-byte fmt chunk: PCM format 1, one channel, 44100 Hz, a byte rate of 44100 × 2 =
        // 88200, 2-byte frames, 16 bits.
        EXPECT_EQ(u32(w, 16), 16u);
        EXPECT_EQ(u16(w, 20), 1u);
        EXPECT_EQ(u16(w, 22), 1u);
        EXPECT_EQ(u32(w, 24), 44100u);
        EXPECT_EQ(u32(w, 28), 88200u);
        EXPECT_EQ(u16(w, 32), 2u);
        EXPECT_EQ(u16(w, 34), 16u);
        EXPECT_EQ(tag(w, 36), "data");
        EXPECT_EQ(u32(w, 40), f.data_size);
        const auto s = samples(w);
        ASSERT_EQ(s.size(), f.samples);
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        EXPECT_EQ(*lo, f.min);
        EXPECT_EQ(*hi, f.max);
    }
}

TEST_F(BellImages, FirstSamplesAndSharedStrike) {
    const std::vector<std::int16_t> first{0, 7744, 14680, 20088, 23411, 24315, 22725, 18828};
    const auto single = samples(WAV_BELL_SINGLE);
    const auto roll = samples(WAV_BELL_200);
    EXPECT_EQ(std::vector<std::int16_t>(single.begin(), single.begin() + 8), first);
    EXPECT_EQ(std::vector<std::int16_t>(roll.begin(), roll.begin() + 8), first);
    // Same first strike up to the roll's second strike at index 5292, which then adds in.
    EXPECT_TRUE(std::equal(single.begin(), single.begin() + 5292, roll.begin()));
    // 5292 is the roll's 0.12 s interval times 44100, the first index where the two images may
    // differ.
    EXPECT_NE(std::vector<std::int16_t>(single.begin() + 5292, single.begin() + 5300),
              std::vector<std::int16_t>(roll.begin() + 5292, roll.begin() + 5300));
}

TEST_F(BellImages, BuiltOnceAndStable) {
    const auto* before = WAV_BELL_SINGLE.data();
    init_bells();
    // The same data pointer shows that the second call kept the existing vector.
    EXPECT_EQ(WAV_BELL_SINGLE.data(), before);
    // 0.65 s at 44100 Hz gives the 28665 samples of the single strike.
    EXPECT_EQ(WAV_BELL_SINGLE, synthesize_bell_wav(0.65, 0.65, 4.5));
    EXPECT_EQ(WAV_BELL_200, synthesize_bell_wav(2.0, 0.12, 4.5));
}

// Short sounds still get one strike at 0.0; only the length of the buffer changes.
TEST(BellSynthesis, ShortSoundsHaveOneStrike) {
    init_bells();
    const auto single = samples(WAV_BELL_SINGLE);
    for (double total : {0.05, 0.04, 0.01}) {
        SCOPED_TRACE(total);
        const auto w = synthesize_bell_wav(total);
        const auto s = samples(w);
        // The length is total × 44100, truncated: 0.05 gives 2205 samples and 0.01 gives 441, each
        // a prefix of the single strike.
        ASSERT_EQ(s.size(), static_cast<std::size_t>(total * 44100));
        EXPECT_EQ(u32(w, 40), 2 * s.size());
        EXPECT_TRUE(std::equal(s.begin(), s.end(), single.begin()));
    }
}

TEST(BellSynthesis, DegenerateArgumentsGiveValidImages) {
    struct Case {
        const char* what;
        double total, interval, decay;
        std::size_t samples;
    };
    // Zero, negative or NaN lengths give an empty data chunk; otherwise 0.3 s gives 13230 samples
    // and 0.1 s gives 4410, whatever the interval or decay.
    const Case cases[] = {
        {"zero length", 0.0, 0.12, 4.5, 0},
        {"negative length", -1.0, 0.12, 4.5, 0},
        {"NaN length", std::nan(""), 0.12, 4.5, 0},
        {"zero interval would never advance", 0.3, 0.0, 4.5, 13230},
        {"negative interval", 0.3, -0.1, 4.5, 13230},
        {"NaN decay", 0.1, 0.12, std::nan(""), 4410},
        {"endless negative decay", 0.1, 0.12, -HUGE_VAL, 4410},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto w = synthesize_bell_wav(c.total, c.interval, c.decay);
        ASSERT_EQ(w.size(), WAV_HEADER_BYTES + 2 * c.samples);
        EXPECT_EQ(u32(w, 4), 36 + 2 * c.samples);
        EXPECT_EQ(u32(w, 40), 2 * c.samples);
    }
    // A stuck interval means one strike, the same as an interval longer than the sound.
    EXPECT_EQ(synthesize_bell_wav(0.3, 0.0), synthesize_bell_wav(0.3, 10.0));
}

TEST(BellSynthesis, SampleConversionTruncatesTowardZeroAndClamps) {
    struct Case {
        double gained;  // after the 0.75 gain
        std::int16_t expected;
    };
    // The input is scaled by 32767 and truncated toward zero; anything beyond ±1 clamps to ±32767,
    // never -32768, and NaN becomes 0.
    const Case cases[] = {
        {-0.5, -16383},  // -16383.5 truncates toward zero
        {0.5, 16383},    {0.0, 0},        {1.0, 32767},  {-1.0, -32767},
        {1.7, 32767},    {-3.0, -32767}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gained);
        EXPECT_EQ(bell_pcm16(c.gained), c.expected);
    }
}

}  // namespace
}  // namespace slot
