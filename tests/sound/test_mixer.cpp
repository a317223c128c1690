#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "tests/sound/pitch.h"
#include "sound/bell.h"
#include "sound/mixer.h"

namespace slot {
namespace {

using sound_test::frequency_of;

// Builds a WAV image chunk by chunk, so malformed variants are easy to write.
struct WavBuilder {
    std::vector<std::uint8_t> bytes;
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void riff() {
        tag("RIFF");
        u32(0);  // decoders must not rely on it
        tag("WAVE");
    }
    void fmt(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
        tag("fmt ");
        u32(16);
        u16(format);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(static_cast<std::uint16_t>(channels * bits / 8));
        u16(bits);
    }
    void data(const std::vector<std::int16_t>& s, std::uint32_t claimed = UINT32_MAX) {
        tag("data");
        u32(claimed == UINT32_MAX ? static_cast<std::uint32_t>(2 * s.size()) : claimed);
        for (auto v : s) u16(static_cast<std::uint16_t>(v));
    }
};

std::vector<std::uint8_t> good_mono(const std::vector<std::int16_t>& s) {
    WavBuilder b;
    b.riff();
    b.fmt(1, 1, 44100, 16);
    b.data(s);
    return b.bytes;
}

TEST(DecodeWav, ReadsTheBellImagesSampleForSample) {
    init_bells();
    for (const auto* img : {&WAV_BELL_SINGLE, &WAV_BELL_200}) {
        const auto s = decode_wav(*img);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->size(), (img->size() - 44) / 2);
        EXPECT_EQ(0, std::memcmp(s->data(), img->data() + 44, img->size() - 44));
    }
}

TEST(DecodeWav, AcceptsWhatItCanPlay) {
    {
        SCOPED_TRACE("an odd-length chunk before the data is padded");
        WavBuilder b;
        b.riff();
        b.fmt(1, 1, 44100, 16);
        b.tag("LIST");
        b.u32(3);
        b.bytes.insert(b.bytes.end(), {1, 2, 3, 0});
        b.data({5, -6, 7});
        EXPECT_EQ(decode_wav(b.bytes), (std::vector<std::int16_t>{5, -6, 7}));
    }
    {
        SCOPED_TRACE("stereo is averaged to mono");
        WavBuilder b;
        b.riff();
        b.fmt(1, 2, 44100, 16);
        b.data({100, 300, -32768, -32768, 32767, -32767});
        EXPECT_EQ(decode_wav(b.bytes), (std::vector<std::int16_t>{200, -32768, 0}));
    }
    {
        SCOPED_TRACE("a data size beyond the end plays what is there");
        WavBuilder b;
        b.riff();
        b.fmt(1, 1, 44100, 16);
        b.data({1, 2, 3}, 1000000);
        EXPECT_EQ(decode_wav(b.bytes), (std::vector<std::int16_t>{1, 2, 3}));
    }
    {
        SCOPED_TRACE("an empty data chunk is an empty sound");
        EXPECT_EQ(decode_wav(good_mono({})), std::vector<std::int16_t>{});
    }
}

TEST(DecodeWav, RejectsMalformedOrUnplayableImages) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    auto good = good_mono({1, 2, 3});
    cases.push_back({"cut inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)});
    auto not_riff = good;
    not_riff[0] = 'X';
    cases.push_back({"not RIFF", not_riff});
    auto not_wave = good;
    not_wave[8] = 'X';
    cases.push_back({"not WAVE", not_wave});
    auto fmt_of = [](std::uint16_t format, std::uint16_t ch, std::uint32_t rate, std::uint16_t bits) {
        WavBuilder b;
        b.riff();
        b.fmt(format, ch, rate, bits);
        b.data({1, 2});
        return b.bytes;
    };
    cases.push_back({"compressed", fmt_of(3, 1, 44100, 16)});
    cases.push_back({"8-bit", fmt_of(1, 1, 44100, 8)});
    cases.push_back({"other rate", fmt_of(1, 1, 22050, 16)});
    cases.push_back({"no channels", fmt_of(1, 0, 44100, 16)});
    cases.push_back({"three channels", fmt_of(1, 3, 44100, 16)});
    {
        WavBuilder b;
        b.riff();
        b.data({1, 2});
        b.fmt(1, 1, 44100, 16);
        cases.push_back({"data before fmt", b.bytes});
    }
    {
        WavBuilder b;
        b.riff();
        b.fmt(1, 1, 44100, 16);
        cases.push_back({"no data chunk", b.bytes});
    }
    {
        WavBuilder b;
        b.riff();
        b.tag("LIST");
        b.u32(0xFFFFFFF0u);  // a chunk claiming to run far past the end
        b.fmt(1, 1, 44100, 16);
        b.data({1});
        cases.push_back({"chunk length past the end", b.bytes});
    }
    {
        WavBuilder b;
        b.riff();
        b.tag("fmt ");
        b.u32(8);  // too short to hold the format
        b.u32(0);
        b.u32(0);
        b.data({1});
        cases.push_back({"short fmt", b.bytes});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_wav(c.bytes).has_value());
    }
}

std::vector<std::int16_t> render(Mixer& m, std::size_t frames, std::size_t block = 256) {
    std::vector<std::int16_t> out(frames);
    for (std::size_t at = 0; at < frames; at += block) m.render(out.data() + at, std::min(block, frames - at));
    return out;
}

TEST(Mixer, ToneHasItsPitchLengthLevelAndRamps) {
    Mixer m;
    const auto id = m.start_tone(1318, 100);  // 4410 samples
    EXPECT_TRUE(m.is_active(id));
    const auto out = render(m, 6000);
    EXPECT_FALSE(m.is_active(id));
    EXPECT_NEAR(frequency_of(out, TONE_RAMP_SAMPLES, 4410 - TONE_RAMP_SAMPLES, MIX_SAMPLE_RATE), 1318.0, 0.5);
    for (std::size_t i = 4410; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    int peak = 0;
    for (auto v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, TONE_AMPLITUDE * 32767, 2);
    // Starts and ends at silence and stays soft over the first and last millisecond.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4409], 0);
    for (std::size_t i = 0; i < 44; ++i) {
        EXPECT_LE(std::abs(out[i]), peak / 4) << i;
        EXPECT_LE(std::abs(out[4409 - i]), peak / 4) << i;
    }
}

TEST(Mixer, ShortBeepsAreRampedOverHalfTheirLength) {
    Mixer m;
    m.start_tone(2637, 4);  // shorter than two ramps: no step anywhere
    const auto out = render(m, 200);
    int peak = 0;
    for (auto v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[175], 0);
}

TEST(Mixer, TonesAddUp) {
    Mixer a, b, both;
    a.start_tone(523, 50);
    b.start_tone(2093, 30);
    both.start_tone(523, 50);
    both.start_tone(2093, 30);
    const auto ra = render(a, 2500), rb = render(b, 2500), rboth = render(both, 2500);
    for (std::size_t i = 0; i < rboth.size(); ++i) ASSERT_NEAR(rboth[i], ra[i] + rb[i], 1) << i;
    EXPECT_EQ(both.active_voices(), 0u);
}

TEST(Mixer, ImagePlaysExactlyAndANewImageCutsItWithAFade) {
    std::vector<std::int16_t> first(1000), second(300);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::int16_t>(10000 + i);
    // The new image dies away to nothing before its end, so it plays to its last sample as it is.
    for (std::size_t i = 0; i < 250; ++i) second[i] = static_cast<std::int16_t>(-1 - int(i));
    Mixer m;
    const auto a = m.start_wav(first);
    auto out = render(m, 400);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), first.begin()));
    const auto b = m.start_wav(second);
    EXPECT_FALSE(m.is_active(a));  // its caller returns at the cut
    EXPECT_TRUE(m.is_active(b));
    EXPECT_EQ(m.active_voices(), 1u);
    out = render(m, 400);
    // The cut image goes on under the new one, falling smoothly from its level to nothing.
    int prev_old = first[399];
    for (int i = 0; i < WAV_FADE_SAMPLES; ++i) {
        const int old_part = out[i] - second[i];
        ASSERT_LE(old_part, prev_old) << i;
        ASSERT_LE(prev_old - old_part, 10000 * 3 / WAV_FADE_SAMPLES + 2) << i;  // no step
        prev_old = old_part;
    }
    EXPECT_LT(prev_old, 10);
    EXPECT_TRUE(std::equal(second.begin() + WAV_FADE_SAMPLES, second.end(), out.begin() + WAV_FADE_SAMPLES));
    EXPECT_EQ(out[300], 0);  // nothing of the cut image comes back
    EXPECT_FALSE(m.is_active(b));
}

// Largest second difference of s over [from, to): small for a sine, the height of any step.
int largest_bend(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int worst = 0;
    for (std::size_t i = from; i < to; ++i) worst = std::max(worst, std::abs(s[i + 1] - 2 * s[i] + s[i - 1]));
    return worst;
}

TEST(Mixer, BellCutByTheNextBellDoesNotClick) {
    init_bells();
    const auto roll = *decode_wav(WAV_BELL_200);
    // Cut the roll where it is loudest, at every phase around there. The cutting image is silent
    // here so that only the cut image's part is seen (the fade does not depend on the new image).
    std::size_t loud = 1;
    for (std::size_t i = 1; i < roll.size(); ++i)
        if (std::abs(roll[i]) > std::abs(roll[loud])) loud = i;
    int excess = 0, hard_step = 0;
    for (std::size_t cut = loud - 30; cut < loud + 30; ++cut) {
        Mixer m;
        m.start_wav(roll);
        auto out = render(m, cut);
        const std::vector<std::int16_t> silence(1000, 0);
        m.start_wav(silence);
        const auto after = render(m, 1000);
        out.insert(out.end(), after.begin(), after.end());
        // Against the roll going on uncut over the same stretch.
        excess = std::max(excess, largest_bend(out, cut - 300, cut + 300) - largest_bend(roll, cut - 300, cut + 300));
        hard_step = std::max(hard_step, std::abs(int(roll[cut])));
    }
    RecordProperty("hard_cut_step", hard_step);
    RecordProperty("bend_added_by_cut", excess);
    EXPECT_GT(hard_step, 25000);  // what a cut without a fade would step by here
    EXPECT_LE(excess, 300);
}

TEST(Mixer, BellCutByARealBellStaysBelowFullScale) {
    init_bells();
    const auto roll = *decode_wav(WAV_BELL_200);
    const auto single = *decode_wav(WAV_BELL_SINGLE);
    for (std::size_t cut : {std::size_t(3000), std::size_t(5300), std::size_t(40000)}) {
        Mixer m;
        m.start_wav(roll);
        auto out = render(m, cut);
        m.start_wav(single);
        const auto after = render(m, single.size() + 10);
        // Once the fade is over the new strike plays exactly.
        // Once the fade is over the new strike plays exactly (up to its own faded end).
        for (std::size_t i = 400; i + WAV_FADE_SAMPLES < single.size(); ++i) ASSERT_EQ(after[i], single[i]) << cut << " " << i;
        for (auto v : after) ASSERT_LE(std::abs(int(v)), LIMIT_CEILING);
    }
}

// A lone image passes sample for sample, but for its end: the bells stop while they still ring
// (the roll at 3426), which would chop; their last 5 ms fade out instead. The image itself is
// left as it is, and an image that has died away by its end is not touched at all.
TEST(Mixer, LoneImagesPassUntouchedButForAFadeWhereTheyEndRinging) {
    init_bells();
    const auto roll = *decode_wav(WAV_BELL_200);
    const auto single = *decode_wav(WAV_BELL_SINGLE);
    std::vector<std::int16_t> died_away = roll;
    std::fill(died_away.end() - 2000, died_away.end(), std::int16_t{0});
    died_away[died_away.size() - 50] = WAV_TAIL_THRESHOLD;  // at the threshold: still "died away"
    std::vector<std::int16_t> short_ringing(100, 8000);
    struct Case {
        const char* what;
        const std::vector<std::int16_t>* pcm;
        bool fades;
    };
    for (const auto& c : {Case{"roll", &roll, true}, Case{"single", &single, true}, Case{"died away", &died_away, false},
                          Case{"shorter than the fade", &short_ringing, true}}) {
        SCOPED_TRACE(c.what);
        const auto& pcm = *c.pcm;
        const std::vector<std::int16_t> before = pcm;
        Mixer m;
        m.start_wav(pcm);
        const auto out = render(m, pcm.size() + 300);
        EXPECT_EQ(pcm, before);  // the image is not written to
        const std::size_t fade_from = c.fades ? pcm.size() - std::min<std::size_t>(WAV_FADE_SAMPLES, pcm.size()) : pcm.size();
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(fade_from), out.begin()));
        for (std::size_t i = fade_from; i < pcm.size(); ++i) {
            // Turned down, more the nearer the end, never of the other sign.
            ASSERT_LE(std::abs(int(out[i])), std::abs(int(pcm[i]))) << i;
            ASSERT_TRUE(out[i] == 0 || (out[i] > 0) == (pcm[i] > 0)) << i;
        }
        if (c.fades) {
            EXPECT_LE(std::abs(int(out[pcm.size() - 1])), std::abs(int(pcm.back())) / 100 + 1);
        }
        for (std::size_t i = pcm.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    }
}

// The loudest overlaps of the game: the bell roll at its peak with the tones that can sound with it
// (a jingle note, the spin tune and tally beeps), each tone placed to peak with the roll.
TEST(Mixer, WorstOverlapsNeverClip) {
    init_bells();
    const auto roll = *decode_wav(WAV_BELL_200);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < roll.size(); ++i)
        if (std::abs(roll[i]) > std::abs(roll[peak])) peak = i;
    ASSERT_EQ(std::abs(roll[peak]), 29442);
    const double sign = roll[peak] > 0 ? 1.0 : -1.0;
    const int tone_hz[] = {2637, 1046, 2349, 784};  // jingle, tune, tally, a second tune run
    for (int tones = 1; tones <= 4; ++tones) {
        SCOPED_TRACE(tones);
        Mixer m, plain;
        m.start_wav(roll);
        for (int k = 0; k < tones; ++k) {
            // The sample offset from the tone's start at which it is nearest its crest of that sign.
            const double step = 2.0 * std::numbers::pi * tone_hz[k] / MIX_SAMPLE_RATE;
            const double crest = (sign > 0 ? 0.5 : 1.5) * std::numbers::pi;
            const auto offset = static_cast<std::size_t>(std::llround((crest + 2 * std::numbers::pi * 20) / step));
            m.start_tone_at(tone_hz[k], peak - offset, 20000);
            plain.start_tone_at(tone_hz[k], peak - offset, 20000);
        }
        const auto out = render(m, roll.size() + 100);
        const auto tones_alone = render(plain, roll.size() + 100);
        const std::size_t tones_start = static_cast<std::size_t>(
            std::find_if(tones_alone.begin(), tones_alone.end(), [](std::int16_t v) { return v != 0; }) -
            tones_alone.begin()) - 1;
        // Unmixed, the sum would go far past full scale.
        const int sum_at_peak = roll[peak] + tones_alone[peak];
        EXPECT_GT(std::abs(sum_at_peak), 29442 + tones * 7800);
        std::size_t clipped = 0;
        int loudest = 0;
        for (auto v : out) {
            clipped += (v >= 32767 || v <= -32767);
            loudest = std::max(loudest, std::abs(int(v)));
        }
        EXPECT_EQ(clipped, 0u);
        EXPECT_LE(loudest, LIMIT_CEILING);
        // The overlap is turned down only where it needs it: before the tones, the roll is exact.
        for (std::size_t i = 0; i + LIMIT_ATTACK_SAMPLES < tones_start; ++i) ASSERT_EQ(out[i], roll[i]) << i;
        // ... and at the peak it keeps most of its level.
        EXPECT_GT(std::abs(int(out[peak])), LIMIT_CEILING * 9 / 10);
    }
}

TEST(Mixer, TonesStartOnTheirSampleWhateverTheBlocks) {
    for (std::size_t block : {std::size_t(256), std::size_t(1000), std::size_t(37)}) {
        SCOPED_TRACE(block);
        Mixer m;
        // Three tones end to end with 10 ms (441 samples) between them, placed ahead of time.
        const Mixer::Position starts[] = {1000, 1000 + 3087 + 441, 1000 + 2 * (3087 + 441)};
        for (auto s : starts) m.start_tone_at(523, s, 3087);
        const auto out = render(m, 12000, block);
        for (auto s : starts) {
            // The ramp's zero, then sound; silence right before and after.
            EXPECT_EQ(out[s - 1], 0);
            EXPECT_EQ(out[s], 0);
            EXPECT_NE(out[s + 1], 0);
            EXPECT_NE(out[s + 3085], 0);
            EXPECT_EQ(out[s + 3086], 0);
            EXPECT_EQ(out[s + 3087], 0);
        }
        EXPECT_EQ(m.now(), 12000u);
    }
}

TEST(Mixer, ALateToneKeepsItsEndAndItsStopIsAskedOnlyWhenDue) {
    Mixer m;
    std::vector<std::int16_t> buf(256);
    m.render(buf.data(), buf.size());
    // Placed for 10 .. 451 when the timeline is at 256: what is left of it, from now.
    const auto late = m.start_tone_at(1000, 10, 441);
    EXPECT_EQ(m.end_of(late), 451u);
    const auto gone = m.start_tone_at(1000, 10, 100);  // over before now: nothing left
    EXPECT_FALSE(m.is_active(gone));

    StopEvent stop;
    const auto later = m.start_tone_at(1000, 1000, 441, {&stop, stop.stops()});
    m.render(buf.data(), buf.size());  // up to 512: not due yet
    stop.set();  // the stop comes before the tone is due: it is dropped unheard
    m.render(buf.data(), buf.size());  // 512 .. 768
    m.render(buf.data(), buf.size());  // 768 .. 1024: due
    EXPECT_FALSE(m.is_active(later));
    for (std::size_t i = 1000 - 768; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0);

    const auto kept = m.start_tone_at(1000, 1100, 441, {&stop, stop.stops()});
    m.render(buf.data(), buf.size());  // 1024 .. 1280: due and wanted
    stop.set();                        // too late: it has begun and plays to its end
    m.render(buf.data(), buf.size());
    EXPECT_TRUE(m.is_active(kept));
    EXPECT_NE(buf[0], 0);
}

// The sound levels: the master gain scales everything the mixer plays, moving there over 10 ms
// so that a change while something sounds does not click; at 1 every sample is exact.
TEST(Mixer, MasterGainScalesEverythingAndMovesSmoothly) {
    const std::vector<std::int16_t> flat(8000, 20000);
    struct Case {
        double gain;
        int expected;
    };
    for (const auto& c : {Case{0.25118864315095801, 5024}, Case{0.50118723362727224, 10024}, Case{1.0, 20000}}) {
        SCOPED_TRACE(c.gain);
        Mixer m;
        m.set_gain(c.gain);
        m.start_wav(flat);
        const auto out = render(m, 4000);
        int worst_step = 0;
        for (std::size_t i = 1; i < out.size(); ++i) worst_step = std::max(worst_step, std::abs(out[i] - out[i - 1]));
        EXPECT_LE(worst_step, 20000 / GAIN_RAMP_SAMPLES + 1);  // a ramp, not a step
        for (std::size_t i = GAIN_RAMP_SAMPLES; i < out.size(); ++i) ASSERT_EQ(out[i], c.expected) << i;
    }
    // Back to full: exact again.
    Mixer m;
    m.set_gain(0.5);
    m.start_wav(flat);
    render(m, 1000);
    m.set_gain(1.0);
    const auto out = render(m, 2000);
    for (std::size_t i = GAIN_RAMP_SAMPLES; i < out.size(); ++i) ASSERT_EQ(out[i], 20000) << i;
}

TEST(Mixer, RefusesTonesBeyondItsRoomAndCountsWhatLeft) {
    Mixer m;
    for (std::size_t i = 0; i < MIX_MAX_TONES; ++i) ASSERT_NE(m.start_tone(440, 10), 0u) << i;
    EXPECT_EQ(m.start_tone(440, 10), 0u);
    EXPECT_EQ(m.tones_retired(), 1u);
    std::vector<std::int16_t> buf(500);
    m.render(buf.data(), buf.size());  // all of them end
    EXPECT_EQ(m.tones_retired(), MIX_MAX_TONES + 1);
    EXPECT_NE(m.start_tone(440, 10), 0u);
}

// Images are not copied: the owner frees one only once the mixer no longer reads it, which is
// when it has ended, or been cut and faded out.
TEST(Mixer, TellsWhichImagesItStillReads) {
    const std::vector<std::int16_t> a(1000, 100), b(300, 0);
    Mixer m;
    EXPECT_FALSE(m.lowest_wav_tag_in_use());
    m.start_wav(a, 7);
    EXPECT_EQ(m.lowest_wav_tag_in_use(), 7u);
    render(m, 100);
    m.start_wav(b, 8);
    EXPECT_EQ(m.lowest_wav_tag_in_use(), 7u);  // a fades out under b
    render(m, WAV_FADE_SAMPLES);
    EXPECT_EQ(m.lowest_wav_tag_in_use(), 8u);
    render(m, 300);
    EXPECT_FALSE(m.lowest_wav_tag_in_use());
}

TEST(Mixer, RenderReportsWhenAVoiceEnds) {
    Mixer m;
    m.start_tone(1000, 10);  // 441 samples
    std::vector<std::int16_t> buf(256);
    EXPECT_FALSE(m.render(buf.data(), buf.size()));
    EXPECT_TRUE(m.render(buf.data(), buf.size()));
    EXPECT_FALSE(m.render(buf.data(), buf.size()));
}

TEST(Mixer, LoudSumsAreLimitedInsteadOfWrapping) {
    Mixer m;
    const std::vector<std::int16_t> loud(2000, 32000);
    m.start_wav(loud);
    m.start_tone(1000, 40);
    m.start_tone(1000, 40);
    const auto out = render(m, 2000);
    for (auto v : out) {
        ASSERT_GT(v, 0);
        ASSERT_LE(v, LIMIT_CEILING);
    }
}

TEST(Mixer, DegenerateTonesAreSilentAndEnd) {
    struct Case {
        int hz, ms;
        std::size_t samples;
    };
    const Case cases[] = {{0, 10, 441}, {-5, 10, 441}, {30000, 10, 441}, {1000, 0, 0}, {1000, -20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz " << c.ms << " ms");
        Mixer m;
        const auto id = m.start_tone(c.hz, c.ms);
        const auto out = render(m, 1000);
        EXPECT_FALSE(m.is_active(id));
        for (auto v : out) ASSERT_EQ(v, 0);
    }
    Mixer m;
    const auto id = m.start_tone(0, 10);
    render(m, 440);
    EXPECT_TRUE(m.is_active(id));  // a rest still lasts its length
}

TEST(Mixer, CancelEndsOnlyThatVoice) {
    Mixer m;
    const auto a = m.start_tone(440, 100);
    const auto b = m.start_tone(880, 100);
    m.cancel(a);
    EXPECT_FALSE(m.is_active(a));
    EXPECT_TRUE(m.is_active(b));
    m.cancel_all();
    EXPECT_EQ(m.active_voices(), 0u);
}

}  // namespace
}  // namespace slot
