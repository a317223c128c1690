// The win roll-up: its duration, steps and tally tier, what it shows tick by tick, the skip by a
// press or by SPIN, the swallowed SPIN after a press, and when the balance reaches the file.
#include <gtest/gtest.h>

#include "play/play_rules.h"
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

TEST(RollUp, CountsUpTickByTickWithoutOvershootAndEndsOnTime) {
    Rig rig(testing::win_record(5000, 100));  // 34 steps of 100/34 in 1200 ms
    auto& m = *rig.m;
    auto& v = rig.v;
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
    while (end_time < 0 && rig.clock->now_ms() < 5000) {
        rig.clock->advance(35);
        if (m.state().is_rolling_up) {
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
    EXPECT_EQ(m.state().display_credits, 5100.0);
    EXPECT_EQ(m.state().display_win, 100.0);
    EXPECT_EQ(v.screen.credits_text, "5100");
    EXPECT_EQ(v.screen.win_text, "100");
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "the last tick holds no further timer";
    EXPECT_EQ(rig.sounds->cues.back(), "stop_audio");
    EXPECT_EQ(rig.dir.stats().balance, 5100);
    // Ended once: nothing more is shown or written.
    const auto views = v.views.size(), writes = v.writes.size();
    rig.clock->advance(10'000);
    EXPECT_EQ(v.views.size(), views);
    EXPECT_EQ(v.writes.size(), writes);
}

TEST(RollUp, SkipAtAnyTickShowsTheEndAtOnceWritesOnceAndRunsTheCompletionOnce) {
    for (int ticks : {0, 1, 17, 32}) {
        SCOPED_TRACE(ticks);
        Rig fresh;
        auto& m = *fresh.m;
        auto& v = fresh.v;
        fresh.grids->push_grid(testing::paddle_line(2));  // 38 credits: 34 steps in 1200 ms
        m.on_spin_button_clicked();
        fresh.clock->advance(1200);
        ASSERT_TRUE(m.state().is_rolling_up);
        fresh.clock->advance(35 * ticks);
        EXPECT_EQ(fresh.dir.stats().balance, 4950) << "the stored balance lags until the end";
        const auto writes_before = v.writes.size();
        const auto statuses_before = v.statuses.size();
        fresh.sounds->cues.clear();
        m.on_spin_button_clicked();  // the skip
        EXPECT_EQ(m.state().display_credits, 4988.0);
        EXPECT_EQ(m.state().display_win, 38.0);
        EXPECT_EQ(v.screen.credits_text, "4988");
        EXPECT_EQ(v.screen.win_text, "38");
        EXPECT_FALSE(m.state().is_rolling_up);
        ASSERT_EQ(v.writes.size(), writes_before + 1);
        EXPECT_EQ(v.writes.back(), (StatsWrite{StatsWrite::Kind::balance, 4988, {}, 0, 0}));
        EXPECT_EQ(fresh.dir.stats().balance, 4988);
        EXPECT_EQ(fresh.sounds->cues, (std::vector<std::string>{"stop_audio", "stop_audio"}))
            << "the skip stops the tally, and the end stops it once more";
        // The completion (the win's highlights) ran once: one text, one highlight step pending.
        EXPECT_EQ(v.statuses.size(), statuses_before + 1);
        EXPECT_EQ(fresh.clock->pending_count(), 1u) << "no further tick, only the next highlight step";
        m.on_spin_button_clicked();  // the swallow the skip armed
        m.handle_background_click();  // a press when no roll-up runs does nothing
        EXPECT_EQ(v.writes.size(), writes_before + 1);
        EXPECT_FALSE(m.state()._just_interrupted);
    }
}

TEST(RollUp, ZeroAmountEndsAtTheFirstTick) {
    // A bonus summary of nothing, taken up again and collected.
    ResumeRecord summary;
    summary.kind = ResumeRecord::Kind::summary;
    summary.bet = START_BET;
    summary.balance = 5000;
    summary.game_combo = summary.combo;
    Rig rig(summary);
    ASSERT_EQ(rig.m->phase(), Phase::summary_panel);
    rig.m->on_collect();
    EXPECT_FALSE(rig.m->state().is_rolling_up);
    EXPECT_EQ(rig.v.screen.credits_text, "5000");
    EXPECT_EQ(rig.m->phase(), Phase::idle);
}

TEST(RollUp, PressesAndSpinDuringARollUp) {
    // A press on SPIN: the press hook skips on the press, the command at the release is swallowed.
    Rig rig(testing::win_record(5000, 100));
    auto& m = *rig.m;
    m.handle_background_click();
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_EQ(rig.dir.stats().balance, 5100);
    EXPECT_TRUE(m.state()._just_interrupted);
    m.on_spin_button_clicked();
    EXPECT_FALSE(m.state()._just_interrupted);
    EXPECT_FALSE(m.state().is_spinning) << "no spin started";
    EXPECT_TRUE(rig.grids->draw_calls.empty());

    // The SPIN command alone (no press reached the hook first) skips and arms the swallow too.
    rig.grids->push_grid(testing::paddle_line(2));
    m.on_spin_button_clicked();
    rig.clock->advance(1200);
    ASSERT_TRUE(m.state().is_rolling_up);
    m.on_spin_button_clicked();
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
    m.on_spin_button_clicked();  // swallowed
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
    m.on_spin_button_clicked();  // a spin
    EXPECT_EQ(rig.grids->draw_calls.size(), 2u);
}

}  // namespace
}  // namespace slot
