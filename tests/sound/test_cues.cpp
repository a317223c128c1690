// The cue rules on a scripted service whose timeline moves only when the test moves it: what each
// cue places, when, and how the stop signals end runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "sound/bell.h"
#include "sound/cues.h"
#include "tests/log_recorder.h"
#include "tests/sound/scripted_service.h"

namespace slot {
namespace {

using testing_sound::Placed;
using testing_sound::ScriptedService;

constexpr auto HANG = std::chrono::seconds(20);  // only a guard against a hang

class Cues : public ::testing::Test {
protected:
    void SetUp() override {
        init_bells();
        set_sound_level(2);
        SPIN_TUNE_STOP_EVENT.clear();
        AUDIO_STOP_EVENT.clear();
        service = std::make_shared<ScriptedService>();
        set_sound_service(service);
    }
    void TearDown() override {
        shutdown_sound();  // ends every run and joins the player
        EXPECT_EQ(sound_runs_playing(), 0);
        set_sound_level(2);
    }
    void settle() { ASSERT_TRUE(sync_sound_player(HANG)); }
    // Moves the timeline on to ms in steps of 5 ms, letting the player place what is due after each.
    void play_to(double ms) {
        settle();
        for (double t = service->timeline_ms(); t < ms;) {
            t = std::min(ms, t + 5);
            service->advance_to(t);
            settle();
        }
    }
    static std::vector<std::pair<int, int>> tones_of(const std::vector<Placed>& v) {
        std::vector<std::pair<int, int>> out;
        for (const auto& p : v) out.emplace_back(p.hz, p.ms);
        return out;
    }

    std::shared_ptr<ScriptedService> service;
};

struct NamedCue {
    const char* name;
    std::function<void()> cue;
};

const std::vector<NamedCue> ALL_CUES = {
    {"play_wav_async", [] { play_wav_async(WAV_BELL_SINGLE); }},
    {"snd_bell_1", snd_bell_1},
    {"snd_bell_2", snd_bell_2},
    {"snd_bell_trigger", snd_bell_trigger},
    {"start_spin_tune base", [] { start_spin_tune(false); }},
    {"start_spin_tune bonus", [] { start_spin_tune(true); }},
    {"tally", [] { play_win_tally_sound_for_duration(3, 60000); }},
    {"jingle", play_bonus_20x_jingle},
};

TEST_F(Cues, GateClosedAtLevelZeroOrWithoutService) {
    const std::vector<std::pair<const char*, std::function<void()>>> closed_gates = {
        {"level 0", [] { set_sound_level(0); }},
        {"no service", [] { set_sound_service(nullptr); }},
    };
    for (const auto& [why, close_gate] : closed_gates) {
        for (const auto& c : ALL_CUES) {
            SCOPED_TRACE(std::string(why) + ": " + c.name);
            TearDown();
            SetUp();
            close_gate();
            SPIN_TUNE_STOP_EVENT.set();
            AUDIO_STOP_EVENT.set();
            c.cue();
            EXPECT_EQ(sound_runs_playing(), 0);
            // A closed gate does not clear the signals either.
            EXPECT_TRUE(SPIN_TUNE_STOP_EVENT.is_set());
            EXPECT_TRUE(AUDIO_STOP_EVENT.is_set());
            play_to(100);
            EXPECT_TRUE(service->placed().empty());
            EXPECT_TRUE(service->images().empty());
        }
    }
}

// Each level sounds at its own loudness: -12, -6 and 0 dB. Off silences the cues but leaves the
// loudness alone, so what already sounds (a bell, the jingle) plays on as it began.
TEST_F(Cues, EachLevelHasItsOwnLoudness) {
    struct Case {
        int level;
        double db;
    };
    for (const auto& c : {Case{1, -12.0}, Case{2, -6.0}, Case{3, 0.0}}) {
        SCOPED_TRACE(c.level);
        set_sound_level(c.level);
        EXPECT_NEAR(20 * std::log10(service->gain()), c.db, 0.01);
        EXPECT_NEAR(20 * std::log10(sound_level_gain(c.level)), c.db, 0.01);
    }
    set_sound_level(3);
    set_sound_level(0);
    EXPECT_DOUBLE_EQ(service->gain(), 1.0);
    // A service installed after the level was set gets its loudness with the first cue.
    set_sound_level(1);
    auto late = std::make_shared<ScriptedService>();
    set_sound_service(late);
    snd_bell_1();
    EXPECT_NEAR(late->gain(), sound_level_gain(1), 1e-12);
}

TEST_F(Cues, StopSpinTuneHasNoGateAndTheNextStartClearsIt) {
    set_sound_level(0);
    stop_spin_tune();
    EXPECT_TRUE(SPIN_TUNE_STOP_EVENT.is_set());
    set_sound_level(1);
    start_spin_tune(false);
    EXPECT_FALSE(SPIN_TUNE_STOP_EVENT.is_set());
    // The stop that came before the start has no effect on the run: it plays on.
    play_to(290);  // inside the fourth tone (220 .. 310)
    EXPECT_EQ(service->sounded().size(), 4u);
    stop_spin_tune();
    play_to(2000);
    EXPECT_EQ(service->sounded().size(), 4u);  // the sounding tone ends; no further one
    EXPECT_EQ(sound_runs_playing(), 0);
}

TEST_F(Cues, BellsHandTheirImagesToTheService) {
    const std::vector<std::pair<std::function<void()>, const std::vector<std::uint8_t>*>> bells = {
        {snd_bell_1, &WAV_BELL_SINGLE}, {snd_bell_2, &WAV_BELL_SINGLE}, {snd_bell_trigger, &WAV_BELL_200}};
    for (const auto& [cue, image] : bells) {
        cue();
        settle();
        ASSERT_FALSE(service->images().empty());
        EXPECT_TRUE(service->images().back() == *image);
    }
    EXPECT_EQ(service->images().size(), 3u);
    EXPECT_EQ(sound_runs_playing(), 0);  // a bell's run ends once its image has started
}

TEST_F(Cues, PlayWavAsyncKeepsItsOwnCopy) {
    {
        std::vector<std::uint8_t> temporary = WAV_BELL_SINGLE;
        play_wav_async(temporary);
        std::fill(temporary.begin(), temporary.end(), 0);
    }  // gone, perhaps before the player has taken it
    settle();
    ASSERT_EQ(service->images().size(), 1u);
    EXPECT_TRUE(service->images()[0] == WAV_BELL_SINGLE);
}

TEST_F(Cues, SpinTunePlaysItsListPassAfterPassOnTheTimeline) {
    struct Case {
        bool is_bonus;
        const std::array<Tone, 8>* notes;
        double pass_ms;
    };
    for (const auto& c : {Case{false, &SPIN_TUNE_BASE, 700}, Case{true, &SPIN_TUNE_BONUS, 715}}) {
        SCOPED_TRACE(c.is_bonus);
        TearDown();
        SetUp();
        service->advance_to(1000);  // the run starts where the timeline stands
        start_spin_tune(c.is_bonus);
        play_to(1000 + 2 * c.pass_ms + 30);  // inside the 17th tone
        stop_spin_tune();
        play_to(1000 + 4 * c.pass_ms);
        const auto s = service->sounded();
        ASSERT_EQ(s.size(), 17u);
        double at = 1000;
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].hz, (*c.notes)[i % 8].hz) << i;
            EXPECT_EQ(s[i].ms, (*c.notes)[i % 8].ms) << i;
            EXPECT_DOUBLE_EQ(s[i].at_ms, at) << i;  // each right after the last and its 10 ms pause
            at += s[i].ms + SPIN_TUNE_PAUSE_MS;
        }
        EXPECT_DOUBLE_EQ(s[16].at_ms - s[0].at_ms, 2 * c.pass_ms);
        // Placed a little ahead of their time, never further than the service asks.
        for (const auto& p : service->placed()) EXPECT_LE(p.at_ms - p.placed_at_ms, service->placement_lead_ms()) << p.at_ms;
    }
}

// The stop of Runs and stops: a stop ends the runs begun before it at their next check, even when
// a new run has cleared the signal meanwhile; the new run plays on.
TEST_F(Cues, StopThenQuickRestartEndsOnlyTheOldTune) {
    service->set_lead(100);  // the old run has its next tones placed already: the stop must still win
    start_spin_tune(false);
    play_to(40);  // inside the first tone (0 .. 70)
    stop_spin_tune();
    start_spin_tune(true);
    EXPECT_FALSE(SPIN_TUNE_STOP_EVENT.is_set());
    play_to(1500);
    std::vector<int> base, bonus;
    for (const auto& p : service->sounded()) {
        const bool is_base = std::any_of(SPIN_TUNE_BASE.begin(), SPIN_TUNE_BASE.end(),
                                         [&](const Tone& t) { return t.hz == p.hz && t.ms == p.ms; });
        (is_base ? base : bonus).push_back(p.hz);
    }
    EXPECT_EQ(base, std::vector<int>{523});  // only the tone that was sounding
    ASSERT_GE(bonus.size(), 16u);
    for (std::size_t i = 0; i < bonus.size(); ++i) EXPECT_EQ(bonus[i], SPIN_TUNE_BONUS[i % 8].hz) << i;
    EXPECT_EQ(sound_runs_playing(), 1);
}

TEST_F(Cues, TallyTiersCycleTheirPitches) {
    struct Case {
        int tier;
        std::vector<int> first_eight;
    };
    const Case cases[] = {
        {1, {1318, 1568, 1318, 1568, 1318, 1568, 1318, 1568}},
        {0, {1318, 1568, 1318, 1568, 1318, 1568, 1318, 1568}},
        {-7, {1318, 1568, 1318, 1568, 1318, 1568, 1318, 1568}},
        {2, {1568, 1760, 2093, 1568, 1760, 2093, 1568, 1760}},
        {3, {1865, 2093, 2349, 2637, 1865, 2093, 2349, 2637}},
        {4, {1865, 2093, 2349, 2637, 1865, 2093, 2349, 2637}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tier);
        TearDown();
        SetUp();
        // 320 ms of 40 ms steps: exactly eight beeps, one every 40 ms.
        play_win_tally_sound_for_duration(c.tier, 320);
        play_to(400);
        EXPECT_EQ(sound_runs_playing(), 0);
        const auto s = service->sounded();
        ASSERT_EQ(s.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(s[i].hz, c.first_eight[i]) << i;
            EXPECT_EQ(s[i].ms, 25) << i;
            EXPECT_DOUBLE_EQ(s[i].at_ms, 40.0 * i) << i;
        }
    }
}

TEST_F(Cues, TallyEndsAtItsEndTime) {
    struct Case {
        double duration_ms;
        std::size_t beeps;
    };
    // A beep starts whenever the end time has not been reached: the last may start just before it.
    const Case cases[] = {{1200, 30}, {1201, 31}, {1199, 30}, {40, 1}, {1, 1}, {0, 0}, {-50, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration_ms);
        TearDown();
        SetUp();
        service->advance_to(123456);  // the end time is counted from the call, not from zero
        play_win_tally_sound_for_duration(1, c.duration_ms);
        play_to(123456 + 1300);
        EXPECT_EQ(service->sounded().size(), c.beeps);
    }
}

TEST_F(Cues, TallyStopEndsItAfterTheBeepAndANewTallyPlaysOn) {
    play_win_tally_sound_for_duration(3, 60000);
    play_to(10);  // inside the first beep
    AUDIO_STOP_EVENT.set();
    play_win_tally_sound_for_duration(2, 60000);
    play_to(450);
    auto s = service->sounded();
    ASSERT_EQ(s.size(), 1u + 12u);
    EXPECT_EQ(s[0].hz, TALLY_PITCHES_HIGH[0]);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].hz, TALLY_PITCHES_MID[(i - 1) % 3]) << i;
    // A later stop ends the new one after its beep.
    AUDIO_STOP_EVENT.set();
    play_to(1000);
    EXPECT_EQ(service->sounded().size(), s.size());
    EXPECT_EQ(sound_runs_playing(), 0);
}

TEST_F(Cues, StopWithNoRunPlayingDoesNotTouchLaterRuns) {
    AUDIO_STOP_EVENT.set();
    play_win_tally_sound_for_duration(1, 400);
    play_to(500);
    EXPECT_EQ(service->sounded().size(), 10u);
}

TEST_F(Cues, JinglePlaysEveryEntryWithRestsAsSilence) {
    play_bonus_20x_jingle();
    play_to(6100);
    std::vector<std::pair<int, int>> expected;
    for (const auto& t : JINGLE_NOTES)
        if (t.hz > 0) expected.emplace_back(t.hz, t.ms);
    const auto s = service->sounded();
    EXPECT_EQ(tones_of(s), expected);
    ASSERT_EQ(expected.size(), 19u);
    // Rests are silent stretches: the tone after the first rest starts 70 + 10 ms after the one
    // before ended and paused; the last tone ends 10 ms before the jingle's 6040 ms.
    EXPECT_DOUBLE_EQ(s[4].at_ms - s[3].at_ms, 320 + 10 + 70 + 10);
    EXPECT_DOUBLE_EQ(s.back().at_ms + s.back().ms + JINGLE_PAUSE_MS, 6040.0);
    EXPECT_EQ(sound_runs_playing(), 0);
}

TEST_F(Cues, SoundOffEndsTuneAndTallyButNotTheJingle) {
    play_bonus_20x_jingle();
    start_spin_tune(false);
    play_win_tally_sound_for_duration(1, 600000);
    play_to(20);
    // What switching the sound off does.
    set_sound_level(0);
    AUDIO_STOP_EVENT.set();
    stop_spin_tune();
    play_to(7000);
    int tune = 0, tally = 0, jingle = 0;
    for (const auto& p : service->sounded()) {
        if (p.ms == 25) ++tally;
        else if (p.hz == 523 && p.ms == 70) ++tune;
        else ++jingle;
    }
    EXPECT_EQ(tune, 1);
    EXPECT_EQ(tally, 1);
    EXPECT_EQ(jingle, 19);
}

// A failing service: every run goes on with its next sound, keeping its rhythm, and says so once.
TEST_F(Cues, ServiceFailuresAreLoggedOncePerRunAndTheRunGoesOn) {
    for (auto failure : {ScriptedService::Failure::refuse, ScriptedService::Failure::throw_error}) {
        SCOPED_TRACE(static_cast<int>(failure));
        TearDown();
        SetUp();
        testing::LogRecorder log;
        service->fail_with(failure);
        snd_bell_trigger();
        play_bonus_20x_jingle();
        play_win_tally_sound_for_duration(2, 200);
        start_spin_tune(true);
        play_to(1500);
        // Every run went on to its next sound despite the failures: the tally ended by its end
        // time, the jingle is part way through, the tune still plays.
        EXPECT_EQ(sound_runs_playing(), 2);
        EXPECT_EQ(log.count("sound"), 4u);
        for (const char* run : {"bell:", "jingle:", "win tally:", "spin tune:"}) EXPECT_EQ(log.count("sound", run), 1u) << run;
        if (failure == ScriptedService::Failure::throw_error) {
            EXPECT_EQ(log.count("sound", "device gone"), 4u);
        }
        // Once the service recovers, the same runs sound again.
        service->fail_with(ScriptedService::Failure::none);
        play_to(2500);
        EXPECT_FALSE(service->sounded().empty());
    }
}

// One player thread for every cue, and never the caller's: a burst of cues starts no thread each.
TEST_F(Cues, OnePlayerThreadPlacesEverySound) {
    for (int i = 0; i < 20; ++i) {
        snd_bell_1();
        start_spin_tune(i % 2 == 0);
        play_win_tally_sound_for_duration(i % 3 + 1, 100);
    }
    play_bonus_20x_jingle();
    play_to(300);
    const auto threads = service->threads();
    ASSERT_FALSE(threads.empty());
    const std::set<std::thread::id> distinct(threads.begin(), threads.end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), std::this_thread::get_id());
    // And every cue was played: the bells' images, each tune's and each tally's first tone at once.
    EXPECT_EQ(service->images().size(), 20u);
    std::size_t first_tones = 0;
    for (const auto& p : service->sounded()) first_tones += p.at_ms == 0;
    EXPECT_EQ(first_tones, 40u + 1u);  // with the jingle's
}

TEST_F(Cues, ShutdownEndsEveryRunAndSilencesLaterCues) {
    play_bonus_20x_jingle();
    start_spin_tune(true);
    play_win_tally_sound_for_duration(3, 60000);
    snd_bell_trigger();
    play_to(50);
    EXPECT_EQ(sound_runs_playing(), 3);
    const auto placed = service->placed().size();
    shutdown_sound();
    EXPECT_EQ(sound_runs_playing(), 0);
    EXPECT_EQ(get_sound_service(), nullptr);
    snd_bell_1();
    start_spin_tune(false);
    EXPECT_EQ(sound_runs_playing(), 0);
    service->advance_to(1000);
    EXPECT_EQ(service->placed().size(), placed);  // nobody went on to a next tone, not even the jingle
    // A service installed again brings the sound back, with a new player.
    auto fresh = std::make_shared<ScriptedService>();
    set_sound_service(fresh);
    snd_bell_1();
    settle();
    EXPECT_EQ(fresh->images().size(), 1u);
}

TEST(StopEvent, SignalAndCountMoveTogether) {
    StopEvent e;
    EXPECT_FALSE(e.is_set());
    const auto start = e.stops();
    e.set();
    EXPECT_TRUE(e.is_set());
    EXPECT_TRUE(e.stopped_since(start));
    e.clear();
    EXPECT_FALSE(e.is_set());
    EXPECT_TRUE(e.stopped_since(start)) << "a clear never takes a stop back";
    const auto after = e.stops();
    EXPECT_FALSE(e.stopped_since(after));
    ToneStop none;
    EXPECT_FALSE(none.stopped());
    ToneStop watching{&e, after};
    e.set();
    EXPECT_TRUE(watching.stopped());
}

TEST(TallyPitches, TierLookup) {
    EXPECT_EQ(tally_pitches(1).size(), 2u);
    EXPECT_EQ(tally_pitches(2).size(), 3u);
    EXPECT_EQ(tally_pitches(3).size(), 4u);
    EXPECT_EQ(tally_pitches(99).data(), TALLY_PITCHES_HIGH.data());
    EXPECT_EQ(tally_pitches(-1).data(), TALLY_PITCHES_LOW.data());
}

TEST(JingleNotes, LastsWhatTheGameWaitsFor) {
    int tone_ms = 0, rest_ms = 0, tones = 0;
    for (const auto& t : JINGLE_NOTES) (t.hz > 0 ? (++tones, tone_ms) : rest_ms) += t.ms;
    EXPECT_EQ(tones, 19);
    EXPECT_EQ(tone_ms, 5400);
    EXPECT_EQ(rest_ms, 400);
    EXPECT_EQ(tone_ms + rest_ms + 24 * JINGLE_PAUSE_MS, 6040);
}

}  // namespace
}  // namespace slot
