#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "sound/bell.h"
#include "sound/cues.h"
#include "tests/sound/scripted_service.h"

namespace slot {
namespace {

using testing_sound::Call;
using testing_sound::ScriptedService;
using testing_sound::VirtualClock;

class Cues : public ::testing::Test {
protected:
    void SetUp() override {
        init_bells();
        set_sound_level(2);
        SPIN_TUNE_STOP_EVENT.clear();
        AUDIO_STOP_EVENT.clear();
        clock = std::make_shared<VirtualClock>();
        service = std::make_shared<ScriptedService>(clock);
        set_sound_clock(clock);
        set_sound_service(service);
    }
    void TearDown() override {
        stop_spin_tune();
        AUDIO_STOP_EVENT.set();
        service->release_all();
        EXPECT_TRUE(wait_for_sound_players(std::chrono::seconds(10)));
        set_sound_service(nullptr);
        set_sound_clock(nullptr);
        set_sound_level(2);
    }
    // Every player of the test has ended (guards against a hang, not a timing check).
    void expect_all_ended() { ASSERT_TRUE(wait_for_sound_players(std::chrono::seconds(10))); }
    // Polls until exactly n players are left (the limit only guards against a hang).
    static bool wait_for_running(int n) {
        for (int i = 0; i < 10000; ++i) {
            if (sound_players_running() == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<std::pair<int, int>> tones(const std::vector<Call>& calls) {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : calls)
            if (!c.is_wav) out.emplace_back(c.hz, c.ms);
        return out;
    }

    std::shared_ptr<VirtualClock> clock;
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
            SetUp();
            close_gate();
            SPIN_TUNE_STOP_EVENT.set();
            AUDIO_STOP_EVENT.set();
            c.cue();
            EXPECT_EQ(sound_players_running(), 0);
            // A closed gate does not clear the signals either.
            EXPECT_TRUE(SPIN_TUNE_STOP_EVENT.is_set());
            EXPECT_TRUE(AUDIO_STOP_EVENT.is_set());
            EXPECT_TRUE(service->calls().empty());
        }
    }
}

TEST_F(Cues, EveryLevelAboveZeroSounds) {
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        set_sound_level(level);
        const auto before = service->calls().size();
        snd_bell_1();
        ASSERT_TRUE(service->wait_for_calls(before + 1));
        expect_all_ended();
    }
}

TEST_F(Cues, StopSpinTuneHasNoGateAndTheNextStartClearsIt) {
    set_sound_level(0);
    stop_spin_tune();
    EXPECT_TRUE(SPIN_TUNE_STOP_EVENT.is_set());
    set_sound_level(1);
    service->hold();
    start_spin_tune(false);
    EXPECT_FALSE(SPIN_TUNE_STOP_EVENT.is_set());
    // The stop that came before the start has no effect on the run.
    service->permit(3);
    ASSERT_TRUE(service->wait_for_calls(4));
    stop_spin_tune();
    service->release_all();
    expect_all_ended();
    EXPECT_EQ(service->calls().size(), 4u);
}

TEST_F(Cues, BellsHandTheirImagesToTheService) {
    const std::vector<std::pair<std::function<void()>, const std::vector<std::uint8_t>*>> bells = {
        {snd_bell_1, &WAV_BELL_SINGLE}, {snd_bell_2, &WAV_BELL_SINGLE}, {snd_bell_trigger, &WAV_BELL_200}};
    std::size_t n = 0;
    for (const auto& [cue, image] : bells) {
        cue();
        ASSERT_TRUE(service->wait_for_calls(++n));
        expect_all_ended();
        const auto c = service->calls().back();
        EXPECT_TRUE(c.is_wav);
        EXPECT_TRUE(c.wav == *image);
    }
}

TEST_F(Cues, PlayWavAsyncKeepsItsOwnCopy) {
    service->hold();
    {
        std::vector<std::uint8_t> temporary = WAV_BELL_SINGLE;
        play_wav_async(temporary);
        std::fill(temporary.begin(), temporary.end(), 0);
    }  // gone before the player has played it
    ASSERT_TRUE(service->wait_for_calls(1));
    service->release_all();
    expect_all_ended();
    EXPECT_TRUE(service->calls()[0].wav == WAV_BELL_SINGLE);
}

TEST_F(Cues, SpinTunePlaysItsListPassAfterPass) {
    struct Case {
        bool is_bonus;
        const std::array<Tone, 8>* notes;
        double pass_ms;
    };
    for (const auto& c : {Case{false, &SPIN_TUNE_BASE, 700}, Case{true, &SPIN_TUNE_BONUS, 715}}) {
        SCOPED_TRACE(c.is_bonus);
        SetUp();
        service->hold();
        start_spin_tune(c.is_bonus);
        service->permit(19);
        ASSERT_TRUE(service->wait_for_calls(20));  // the player now waits inside tone 20
        stop_spin_tune();
        service->release_all();
        expect_all_ended();
        const auto calls = service->calls();
        ASSERT_EQ(calls.size(), 20u);  // the stop is seen before tone 21
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].hz, (*c.notes)[i % 8].hz) << i;
            EXPECT_EQ(calls[i].ms, (*c.notes)[i % 8].ms) << i;
        }
        EXPECT_DOUBLE_EQ(calls[8].at_ms, c.pass_ms);
        EXPECT_DOUBLE_EQ(calls[16].at_ms, 2 * c.pass_ms);
        TearDown();
    }
}

TEST_F(Cues, StopThenQuickRestartEndsOnlyTheOldTune) {
    service->hold();
    start_spin_tune(false);
    ASSERT_TRUE(service->wait_for_calls(1));
    const auto old_thread = service->calls()[0].thread;
    // Within the old run's tone: stop and start again; the start clears the signal.
    stop_spin_tune();
    start_spin_tune(true);
    EXPECT_FALSE(SPIN_TUNE_STOP_EVENT.is_set());
    ASSERT_TRUE(service->wait_for_calls(2));
    const auto new_thread = service->calls()[1].thread;
    ASSERT_NE(old_thread, new_thread);
    // The old run finishes its tone and sees its stop although the signal is clear again.
    service->let_through(old_thread);
    ASSERT_TRUE(wait_for_running(1));
    service->permit(12);
    ASSERT_TRUE(service->wait_for_calls(14));
    EXPECT_EQ(service->calls_of(old_thread).size(), 1u);
    const auto fresh = service->calls_of(new_thread);
    ASSERT_EQ(fresh.size(), 13u);
    for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i].hz, SPIN_TUNE_BONUS[i % 8].hz) << i;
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
        SetUp();
        // 320 ms of 40 ms steps: exactly eight beeps.
        play_win_tally_sound_for_duration(c.tier, 320);
        expect_all_ended();
        const auto t = tones(service->calls());
        ASSERT_EQ(t.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(t[i].first, c.first_eight[i]) << i;
            EXPECT_EQ(t[i].second, 25) << i;
        }
        TearDown();
    }
}

TEST_F(Cues, TallyEndsAtItsEndTime) {
    struct Case {
        double duration_ms;
        std::size_t beeps;
    };
    // A beep starts whenever the end time has not been reached: the last may start just before it.
    const Case cases[] = {{1200, 30}, {1201, 31}, {1199, 30}, {40, 1}, {1, 1}, {0, 0}, {-50, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration_ms);
        SetUp();
        clock->advance(123456);  // the end time is counted from the call, not from zero
        play_win_tally_sound_for_duration(1, c.duration_ms);
        expect_all_ended();
        EXPECT_EQ(service->calls().size(), c.beeps);
        TearDown();
    }
}

TEST_F(Cues, TallyStopEndsItAfterTheBeepAndANewTallyPlaysOn) {
    service->hold();
    play_win_tally_sound_for_duration(3, 60000);
    ASSERT_TRUE(service->wait_for_calls(1));
    const auto old_thread = service->calls()[0].thread;
    AUDIO_STOP_EVENT.set();
    play_win_tally_sound_for_duration(2, 60000);
    ASSERT_TRUE(service->wait_for_calls(2));
    const auto new_thread = service->calls()[1].thread;
    service->let_through(old_thread);
    ASSERT_TRUE(wait_for_running(1));
    service->permit(10);
    ASSERT_TRUE(service->wait_for_calls(12));
    EXPECT_EQ(service->calls_of(old_thread).size(), 1u);
    const auto fresh = service->calls_of(new_thread);
    ASSERT_EQ(fresh.size(), 11u);
    for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i].hz, TALLY_PITCHES_MID[i % 3]) << i;
    // A later stop ends the new one after its beep.
    AUDIO_STOP_EVENT.set();
    service->release_all();
    expect_all_ended();
    EXPECT_EQ(service->calls().size(), 12u);
}

TEST_F(Cues, StopWithNoRunPlayingDoesNotTouchLaterRuns) {
    AUDIO_STOP_EVENT.set();
    play_win_tally_sound_for_duration(1, 400);
    expect_all_ended();
    EXPECT_EQ(service->calls().size(), 10u);
}

TEST_F(Cues, JinglePlaysEveryEntryWithRestsAsSilence) {
    play_bonus_20x_jingle();
    expect_all_ended();
    std::vector<std::pair<int, int>> expected;
    for (const auto& t : JINGLE_NOTES)
        if (t.hz > 0) expected.emplace_back(t.hz, t.ms);
    EXPECT_EQ(tones(service->calls()), expected);
    EXPECT_EQ(expected.size(), 19u);
    EXPECT_DOUBLE_EQ(clock->now_ms(), 6040.0);
    // Rests are silent waits: the tone after the first rest starts 70 + 10 ms after the one before.
    const auto calls = service->calls();
    EXPECT_DOUBLE_EQ(calls[4].at_ms - calls[3].at_ms, 320 + 10 + 70 + 10);
}

TEST_F(Cues, SoundOffEndsTuneAndTallyButNotTheJingle) {
    service->hold();
    play_bonus_20x_jingle();
    ASSERT_TRUE(service->wait_for_calls(1));
    start_spin_tune(false);
    ASSERT_TRUE(service->wait_for_calls(2));
    play_win_tally_sound_for_duration(1, 600000);
    ASSERT_TRUE(service->wait_for_calls(3));
    const auto calls = service->calls();
    // What switching the sound off does.
    set_sound_level(0);
    AUDIO_STOP_EVENT.set();
    stop_spin_tune();
    service->release_all();
    expect_all_ended();
    EXPECT_EQ(service->calls_of(calls[1].thread).size(), 1u);
    EXPECT_EQ(service->calls_of(calls[2].thread).size(), 1u);
    EXPECT_EQ(service->calls_of(calls[0].thread).size(), 19u);
}

TEST_F(Cues, ServiceFailuresAreIgnored) {
    for (auto failure : {ScriptedService::Failure::return_false, ScriptedService::Failure::throw_error}) {
        SCOPED_TRACE(static_cast<int>(failure));
        SetUp();
        service->fail_with(failure);
        // One after the other: they share the virtual clock.
        for (const auto& cue : std::vector<std::function<void()>>{
                 snd_bell_trigger, play_bonus_20x_jingle, [] { play_win_tally_sound_for_duration(2, 200); }}) {
            cue();
            expect_all_ended();
        }
        // Each player went on to its next tone despite the failures.
        std::size_t wavs = 0, jingle_tones = 0, tally_tones = 0;
        for (const auto& c : service->calls()) {
            if (c.is_wav) ++wavs;
            else if (c.ms == 25) ++tally_tones;
            else ++jingle_tones;
        }
        EXPECT_EQ(wavs, 1u);
        EXPECT_EQ(jingle_tones, 19u);
        EXPECT_EQ(tally_tones, 5u);
        const auto before = service->calls().size();
        service->hold();
        start_spin_tune(true);
        service->permit(9);
        ASSERT_TRUE(service->wait_for_calls(before + 10));
        TearDown();
    }
}

TEST_F(Cues, ShutdownEndsEveryPlayerAndSilencesLaterCues) {
    service->hold();
    play_bonus_20x_jingle();
    start_spin_tune(true);
    play_win_tally_sound_for_duration(3, 60000);
    snd_bell_trigger();
    ASSERT_TRUE(service->wait_for_calls(4));
    EXPECT_EQ(sound_players_running(), 4);
    shutdown_sound();  // the service is still holding every caller: close() lets them go
    expect_all_ended();
    EXPECT_EQ(get_sound_service(), nullptr);
    EXPECT_EQ(service->calls().size(), 4u);  // nobody went on to a next tone, not even the jingle
    snd_bell_1();
    start_spin_tune(false);
    EXPECT_EQ(sound_players_running(), 0);
    // A service installed again brings the sound back.
    auto fresh = std::make_shared<ScriptedService>(clock);
    set_sound_service(fresh);
    snd_bell_1();
    ASSERT_TRUE(fresh->wait_for_calls(1));
    expect_all_ended();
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
