// The win roll-up: its duration, steps and tally tier, what it shows tick by tick, the skip by a
// press or by SPIN, the swallowed SPIN after a press, and when the balance reaches the file.
#include <gtest/gtest.h>

#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;

TEST(RollUpRule, DurationStepsAndTierByAmountAndBet) {
    const struct {
        std::int64_t amount;
        int bet;
        int duration, steps, tier;
    } cases[] = {
        {100, 50, 1200, 34, 1},   {1, 50, 1200, 34, 1},       {101, 50, 1212, 34, 1},
        {249, 50, 2988, 85, 1},   {250, 50, 3000, 85, 2},     {333, 50, 3996, 114, 2},
        {334, 50, 4000, 114, 2},  {1249, 50, 4000, 114, 2},   {1250, 50, 60000, 1714, 3},
        {624, 25, 4000, 114, 2},  {625, 25, 60000, 1714, 3},  {12499, 500, 4000, 114, 2},
        {12500, 500, 60000, 1714, 3}, {2499, 500, 4000, 114, 1}, {2500, 500, 4000, 114, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " at bet " + std::to_string(c.bet));
        EXPECT_EQ(rollup_duration_ms(c.amount, c.bet), c.duration);
        EXPECT_EQ(std::max(1, c.duration / 35), c.steps);
        EXPECT_EQ(tally_tier(c.amount, c.bet), c.tier);
    }
}

// A roll-up started directly, as the settlement of a win does.
class RollUp : public ::testing::Test {
protected:
    void start(std::int64_t from, std::int64_t amount, int duration) {
        rig.set([&](PlayState& s) { s.credits = from + amount; });
        rig.m->animate_countup(from, from + amount, duration, amount, [this] { ++completions; });
    }
    Rig rig;
    int completions = 0;
};

TEST_F(RollUp, CountsUpTickByTickWithoutOvershootAndEndsOnTime) {
    auto& m = *rig.m;
    auto& v = rig.v;
    start(5000, 100, 1200);  // 34 steps of 100/34
    EXPECT_TRUE(m.state().is_rolling_up);
    EXPECT_EQ(v.screen.spin_text, "SKIP / CLAIM ⏩");
    EXPECT_EQ(v.screen.spin_background, "#FFA000");
    EXPECT_TRUE(v.screen.spin_enabled);
    EXPECT_FALSE(v.screen.topup_enabled || v.screen.bet_dec_enabled || v.screen.bet_inc_enabled ||
                 v.screen.buy_bonus_enabled);
    EXPECT_EQ(rig.sounds->cues, (std::vector<std::string>{"tally_1"}));
    EXPECT_EQ(rig.sounds->tally_durations, (std::vector<double>{1200}));
    EXPECT_NEAR(m.state().display_credits, 5000 + 100.0 / 34, 1e-9) << "the first tick runs at once";

    double last_credits = m.state().display_credits, last_win = m.state().display_win;
    std::int64_t end_time = -1;
    while (completions == 0 && rig.clock->now_ms() < 5000) {
        rig.clock->advance(35);
        if (completions == 0) {
            EXPECT_GE(m.state().display_credits, last_credits);
            EXPECT_LT(m.state().display_credits, 5100.0);
            EXPECT_LT(m.state().display_win, 100.0);
            EXPECT_GE(m.state().display_win, last_win);
            last_credits = m.state().display_credits;
            last_win = m.state().display_win;
        } else {
            end_time = rig.clock->now_ms();
        }
    }
    // Nominally tick 34, 33 intervals after the start; one later when the sum falls just short.
    EXPECT_TRUE(end_time == 33 * 35 || end_time == 34 * 35) << end_time;
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m.state().display_credits, 5100.0);
    EXPECT_EQ(m.state().display_win, 100.0);
    EXPECT_EQ(v.screen.credits_text, "5100");
    EXPECT_EQ(v.screen.win_text, "100");
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_FALSE(static_cast<bool>(m.can_skip_rollup()));
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "the last tick holds no further timer";
    EXPECT_EQ(rig.sounds->cues.back(), "stop_audio");
    EXPECT_EQ(rig.dir.stats().balance, 5100);
}

TEST_F(RollUp, SkipAtAnyTickShowsTheEndAtOnceWritesOnceAndRunsTheCompletionOnce) {
    for (int ticks : {0, 1, 17, 33}) {
        SCOPED_TRACE(ticks);
        Rig fresh;
        int done = 0;
        auto& m = *fresh.m;
        auto& v = fresh.v;
        testing::change_state(m, [&](PlayState& s) { s.credits = 5250; });
        m.animate_countup(5000, 5250, 3000, 250, [&] { ++done; });
        fresh.clock->advance(35 * ticks);
        EXPECT_EQ(fresh.dir.stats().balance, 5000) << "the stored balance lags until the end";
        const auto writes_before = v.writes.size();
        fresh.sounds->cues.clear();
        m.interrupt_rollup();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(m.state().display_credits, 5250.0);
        EXPECT_EQ(m.state().display_win, 250.0);
        EXPECT_EQ(v.screen.credits_text, "5250");
        EXPECT_EQ(v.screen.win_text, "250");
        EXPECT_FALSE(m.state().is_rolling_up);
        ASSERT_EQ(v.writes.size(), writes_before + 1);
        EXPECT_EQ(v.writes.back(), (StatsWrite{StatsWrite::Kind::balance, 5250, {}, 0, 0}));
        EXPECT_EQ(fresh.dir.stats().balance, 5250);
        EXPECT_EQ(fresh.sounds->cues, (std::vector<std::string>{"stop_audio", "stop_audio"}))
            << "the skip stops the tally, and the end stops it once more";
        EXPECT_EQ(fresh.clock->pending_count(), 0u) << "no further tick";
        fresh.clock->advance(10'000);
        EXPECT_EQ(done, 1);
        m.interrupt_rollup();  // a skip when none runs does nothing
        EXPECT_EQ(done, 1);
    }
}

TEST_F(RollUp, ZeroAmountEndsAtTheFirstTick) {
    start(5000, 0, 1200);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(rig.m->state().is_rolling_up);
    EXPECT_EQ(rig.v.screen.credits_text, "5000");
}

TEST_F(RollUp, PressesAndSpinDuringARollUp) {
    auto& m = *rig.m;
    // A press on SPIN: the press hook skips on the press, the command at the release is swallowed.
    start(5000, 100, 1200);
    m.handle_background_click();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(m.state()._just_interrupted);
    m.on_spin_button_clicked();
    EXPECT_FALSE(m.state()._just_interrupted);
    EXPECT_FALSE(m.state().is_spinning) << "no spin started";
    EXPECT_TRUE(rig.grids->draw_calls.empty());

    // The SPIN command alone (no press reached the hook first) skips and arms the swallow too.
    start(5100, 100, 1200);
    m.on_spin_button_clicked();
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_TRUE(rig.grids->draw_calls.empty());
    m.on_spin_button_clicked();  // swallowed
    EXPECT_TRUE(rig.grids->draw_calls.empty());
    m.on_spin_button_clicked();  // a spin
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
}

}  // namespace
}  // namespace slot
