// The spin cycle: a paid spin's bet and writes, the reel animation with its bells and timings,
// the settlement of each kind of outcome, the highlight cycle, and the refusal for lack of credits.
#include <gtest/gtest.h>

#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;
using InOut = std::pair<std::int64_t, std::int64_t>;
using K = StatsWrite::Kind;
using testing::S;

// The rig starts at 5000 credits with the lock counter at 12. One spin raises the counter to 13
// and takes the 50-credit bet, leaving 5000 - 50 = 4950.
TEST(SpinCycle, PaidSpinTakesTheBetAndWritesLockBalanceAuditInThatOrder) {
    Rig rig(testing::general_ini(5000, 0, 12));
    auto& m = *rig.m;
    auto& v = rig.v;
    // The queued grid is what the spin's draw returns, so the outcome is fixed in advance.
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();

    // Only these three writes happen when the spin starts; the win's audit entry waits for the
    // settlement.
    ASSERT_EQ(v.writes.size(), 3u);
    EXPECT_EQ(v.writes[0], (StatsWrite{K::lock_counter, 13, {}, 0, 0}));
    EXPECT_EQ(v.writes[1], (StatsWrite{K::balance, 4950, {}, 0, 0}));
    EXPECT_EQ(v.writes[2], (StatsWrite{K::audit, 0, "CLASSIC_95%", 50, 0}));
    // Reading the stats back from the rig's directory checks what was stored, not only the write
    // calls.
    const auto f = rig.dir.stats();
    EXPECT_EQ(f.lock, 13);
    EXPECT_EQ(f.balance, 4950);
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 0));
    // With 0 paid out against 50 paid in, the RTP reads 0.00%.
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 50 | OUT: 0 | RTP: 0.00%]");

    EXPECT_EQ(m.state().credits, 4950);
    EXPECT_EQ(m.state().spins_without_bonus, 13);
    EXPECT_TRUE(m.state().is_spinning);
    EXPECT_EQ(v.screen.credits_text, "4950");
    EXPECT_FALSE(v.screen.spin_enabled);
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
    EXPECT_FALSE(rig.grids->draw_calls[0].is_bonus);
    EXPECT_EQ(rig.grids->draw_calls[0].rtp_pct, 95);
    // The base tune plays because the draw call is not a bonus one.
    EXPECT_EQ(rig.sounds->cues, (std::vector<std::string>{"stop_audio", "tune_base"}));
    EXPECT_TRUE(v.statuses.empty()) << "a spin start leaves the status line alone";

    // A second SPIN while the reels run does nothing.
    m.on_spin_button_clicked();
    // While is_spinning holds, the click adds no draw call and takes no credits.
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
    EXPECT_EQ(m.state().credits, 4950);
}

// Speeds 1 to 6 use frame intervals of 152, 100, 72, 40, 16 and 8 ms, and free games double them.
// At speed 3 in free games, 2 × 72 = 144 ms, so the settlement lands at 12 × 144 = 1728 ms.
TEST(SpinCycle, SettlesAfterTwelveFramesAtEverySpeedBaseAndFree) {
    for (int speed = 0; speed < 6; ++speed) {
        for (bool free : {false, true}) {
            SCOPED_TRACE("speed " + std::to_string(speed + 1) + (free ? " free" : " base"));
            // Between two free games of a bonus taken up again, or idle in the base game.
            Rig rig = free ? Rig(testing::free_games_record(3)) : Rig();
            rig.set_speed(speed);
            rig.forget_seen();
            auto& m = *rig.m;
            auto& v = rig.v;
            rig.grids->push_grid(testing::no_win_grid());
            m.on_spin_button_clicked();
            const int frame = (std::array{152, 100, 72, 40, 16, 8})[static_cast<std::size_t>(speed)] * (free ? 2 : 1);
            // Stopping one millisecond short of the twelfth interval shows the settlement has not
            // run early.
            rig.clock->advance(12 * frame - 1);
            EXPECT_TRUE(v.statuses.empty()) << "not settled before 12 intervals";
            rig.clock->advance(1);
            ASSERT_FALSE(v.statuses.empty());
            EXPECT_EQ(v.statuses.back(), free ? "FREE SPIN: NO WIN." : "NO WIN. SERVE AGAIN!");
            // At the settlement the last sound cue stops the tune.
            EXPECT_EQ(rig.sounds->cues.back(), "stop_tune");
        }
    }
}

// Reel c stops at frame 3c (0, 3, 6, 9), so reels 1 to 4 stop during the animation. Reel 5 would
// need frame 12 and only lands at the settlement.
TEST(SpinCycle, ReelsStopLeftToRightAndReelFiveShowsOnlyAtTheSettlement) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    Grid g = testing::with_scatters(testing::no_win_grid(), {{0, 4}});
    rig.grids->push_grid(g);
    // Zeroing the counter leaves only the symbols drawn for the spinning cells.
    rig.grids->symbol_draws = 0;  // the first grid's are not the spin's
    m.on_spin_button_clicked();
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        // The 20 cells of this frame are the last 20 drawn.
        ASSERT_GE(v.cells.size(), 20u);
        const std::vector<testing::RecordingView::CellDraw> drawn(v.cells.end() - 20, v.cells.end());
        // frame / 3 is the index of the last reel stopped so far. For example, frame 7 gives 2, so
        // reels 1 to 3 show their final symbols.
        const int stopped = frame / 3;
        for (const auto& c : drawn) {
            if (c.col <= stopped) {
                EXPECT_EQ(c.sym, g[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)]);
            } else {
                EXPECT_NE(c.sym, S::GOLD_BALL) << "a spinning reel shows regular symbols only";
                EXPECT_FALSE(c.highlight);
                EXPECT_EQ(c.multiplier, 1);
            }
        }
        v.cells.clear();
        // 100 ms is one frame at the default speed 2.
        rig.clock->advance(100);
    }
    // Settled: all final, the lone scatter on reel 5 not highlighted.
    ASSERT_EQ(v.cells.size(), 20u);
    for (const auto& c : v.cells) {
        EXPECT_EQ(c.sym, g[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)]);
        EXPECT_FALSE(c.highlight);
    }
    // Reel 5 spins for 12 frames, reel 4 for 9, reel 3 for 6 and reel 2 for 3, with 4 cells each:
    // 48 + 36 + 24 + 12 = 120.
    EXPECT_EQ(rig.grids->symbol_draws, 12 * 4 + 9 * 4 + 6 * 4 + 3 * 4) << "a fresh draw per spinning cell and frame";
}

// A bell rings when a stopping reel brings scatters and the count so far, plus one per remaining
// reel before reel 5, can still reach the trigger count (3 in base, 2 in free games). The cue
// names the count, and reaching the trigger count rings bell_trigger.
TEST(SpinCycle, BellsAsScattersLand) {
    const struct {
        const char* name;
        std::vector<Cell> scatters;
        bool free;
        std::vector<std::pair<int, std::string>> bells;  // frame, cue
    } cases[] = {
        {"reels 1 2 3 in the base game", {{0, 0}, {1, 1}, {2, 2}}, false,
         {{0, "bell_1"}, {3, "bell_2"}, {6, "bell_trigger"}}},
        {"first scatter on reel 4, base: 1 + 1 remaining is below 3", {{0, 3}}, false, {}},
        {"first scatter on reel 4, free games need 2", {{0, 3}}, true, {{9, "bell_1"}}},
        {"first scatter on reel 3, base: 1 + 2 remaining reaches 3", {{0, 2}}, false, {{6, "bell_1"}}},
        {"scatter on reel 5 never rings", {{0, 4}, {1, 4}, {2, 4}}, false, {}},
        {"two on reel 1 ring bell 2 at once", {{0, 0}, {3, 0}}, false, {{0, "bell_2"}}},
        {"four by reel 2 ring the trigger bell once", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false,
         {{0, "bell_2"}, {3, "bell_trigger"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = c.free ? Rig(testing::free_games_record(2)) : Rig();
        rig.forget_seen();
        auto& m = *rig.m;
        auto& v = rig.v;
        Grid g = testing::no_win_grid();
        // Scatters go into the losing grid, so no line win interferes with the bells.
        for (const Cell& s : c.scatters) g[static_cast<std::size_t>(s.row)][static_cast<std::size_t>(s.col)] = S::GOLD_BALL;
        rig.grids->push_grid(g);
        // Free games double the 100 ms base interval.
        const int interval = c.free ? 200 : 100;
        std::vector<std::pair<int, std::string>> heard;
        m.on_spin_button_clicked();
        for (int frame = 0; frame < 12; ++frame) {
            // Cues gathered before the clear are the ones played on this frame, so each bell is
            // tagged with the frame that rang it.
            for (const auto& cue : rig.sounds->cues)
                if (cue.rfind("bell", 0) == 0) heard.emplace_back(frame, cue);
            rig.sounds->cues.clear();
            // Landed scatters are highlighted while the reels run.
            for (const auto& d : std::vector<testing::RecordingView::CellDraw>(v.cells.end() - 20, v.cells.end()))
                if (d.col <= frame / 3 && d.sym == S::GOLD_BALL) {
                    EXPECT_TRUE(d.highlight);
                }
            rig.clock->advance(interval);
        }
        EXPECT_EQ(heard, c.bells);
    }
}

TEST(SpinCycle, SpeedChangeDuringTheAnimationActsOnTheRemainingFramesOnly) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();  // frame 0 at 0, frame 1 due at 100
    rig.clock->advance(250);    // frames 1 and 2 ran; frame 3 due at 300 (already scheduled)
    m.toggle_speed();           // speed 3: 72 ms from the next scheduling on
    EXPECT_EQ(v.screen.top_row.speed, "SPEED: 3x");
    // Frame 3 at 300, then 9 intervals of 72: the settlement at 300 + 9 * 72 = 948.
    rig.clock->advance(947 - 250);
    // At 947 ms the twelfth frame has not come yet, which shows the 72 ms interval applied only
    // from frame 4 on.
    EXPECT_TRUE(v.statuses.empty());
    rig.clock->advance(1);
    EXPECT_EQ(rig.status(), "NO WIN. SERVE AGAIN!");
}

// The win raises credits at the settlement and the audit records it at once. The balance write
// waits until the counting-up ends.
TEST(SpinCycle, BaseWinIsAuditedAtOnceCountedUpThenWrittenAndHighlighted) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    const Grid g = testing::paddle_line(2);  // one way of two Black Paddles
    const std::int64_t win = testing::pay_of(g, false);
    // The pay rounds 38.25 down to 38 credits.
    ASSERT_EQ(win, 38);  // 50 x 0.765 = 38.25
    rig.grids->push_grid(g);
    m.on_spin_button_clicked();
    // Clearing the writes leaves only the ones made at the settlement.
    v.writes.clear();
    // 1200 ms is 12 frames of 100 ms.
    rig.clock->advance(1200);

    EXPECT_EQ(rig.status(), "WIN: 38 CREDITS!");
    ASSERT_EQ(v.writes.size(), 1u);
    EXPECT_EQ(v.writes[0], (StatsWrite{K::audit, 0, "CLASSIC_95%", 0, 38}));
    EXPECT_EQ(rig.dir.stats().combo("CLASSIC_95%").second, 38);
    EXPECT_EQ(rig.dir.stats().balance, 4950) << "written when the roll-up ends";
    // Credits already hold 4950 + 38, while the shown count is still rising.
    EXPECT_EQ(m.state().credits, 4988);
    EXPECT_TRUE(m.state().is_rolling_up && m.state().is_spinning);
    // The RTP figure is 38 out over 50 in: 76.00%.
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 50 | OUT: 38 | RTP: 76.00%]");
    EXPECT_EQ(rig.sounds->tally_durations.back(), 1200);

    // run_until advances the clock until the roll-up flag drops.
    rig.run_until([&] { return !m.state().is_rolling_up; });
    EXPECT_EQ(rig.dir.stats().balance, 4988);
    EXPECT_EQ(v.writes.back(), (StatsWrite{K::balance, 4988, {}, 0, 0}));
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_EQ(v.screen.win_text, "38");
    EXPECT_EQ(v.screen.spin_text, "SPIN (50 CR)");
    EXPECT_TRUE(v.screen.spin_enabled);
    // The one group is highlighted at once, then re-shown every highlight step.
    const std::string line = "LINE WIN: Black Paddle (2-in-a-row) × 1 Ways = 38 CR";
    EXPECT_EQ(rig.status(), line);
    EXPECT_TRUE(v.last_cell(0, 0)->highlight);
    EXPECT_TRUE(v.last_cell(0, 1)->highlight);
    EXPECT_FALSE(v.last_cell(0, 2)->highlight);
    EXPECT_FALSE(v.last_cell(1, 0)->highlight);
    // The highlight step comes every 2400 ms. With one group it shows the same line again, and
    // exactly one timer stays pending for the next step.
    const auto shown = v.statuses.size();
    rig.clock->advance(2400);
    EXPECT_EQ(v.statuses.size(), shown + 1);
    EXPECT_EQ(rig.status(), line);
    EXPECT_EQ(rig.clock->pending_count(), 1u) << "the next highlight step";
}

TEST(SpinCycle, MassiveWinTextAndLongRollUp) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    Grid g = testing::no_win_grid();
    // Two rows on all five reels give 2^5 = 32 ways of five Black Paddles.
    for (int c = 0; c < COLS; ++c)
        for (int r = 0; r < 2; ++r) g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = S::BLACK_PADDLE;
    const std::int64_t win = testing::pay_of(g, false);  // 32 ways of five
    // A win of at least 25 bets (1250 credits) lands in the massive tier, with its own text, the
    // tally_3 cue and a 60000 ms count.
    ASSERT_GE(win, 25 * 50);
    rig.grids->push_grid(g);
    m.on_spin_button_clicked();
    rig.clock->advance(1200);
    EXPECT_EQ(rig.status(), "🌟 MASSIVE WIN! " + std::to_string(win) + " CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)");
    EXPECT_EQ(rig.sounds->cues.back(), "tally_3");
    EXPECT_EQ(rig.sounds->tally_durations.back(), 60000);
    rig.clock->advance(30000);
    EXPECT_TRUE(m.state().is_rolling_up) << "a minute-long count";
    // A background click ends the count at once, and the shown credits jump to the full sum.
    m.handle_background_click();
    EXPECT_EQ(v.screen.credits_text, std::to_string(4950 + win));
}

TEST(SpinCycle, SeveralGroupsCycleInOrderWithWildMultiplierText) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    Grid g = testing::no_win_grid();
    // The wild at row 0, reel 2 completes two 2-in-a-row groups, one with the paddle and one with
    // the table beside it on reel 1.
    g[0][0] = S::BLACK_PADDLE;
    g[1][0] = S::TABLE;
    g[0][1] = S::WILD;
    WildMults mults = ALL_ONES_MULTS;
    mults[0][1] = 2;  // a multiplier wild in the base game, as a scripted draw may give
    rig.grids->push_outcome({g, mults});
    m.on_spin_button_clicked();
    rig.clock->advance(1200);
    // The highlight cycle starts once the roll-up ends.
    m.handle_background_click();  // skip the roll-up
    ASSERT_EQ(m.state().win_details.size(), 2u);
    std::vector<std::string> texts;
    // Three steps 2400 ms apart show the first group, then the second, then the first again.
    for (int i = 0; i < 3; ++i) {
        texts.push_back(rig.status());
        rig.clock->advance(2400);
    }
    EXPECT_EQ(texts[0].rfind("LINE WIN: Black Paddle (2-in-a-row) × 1 Ways [Wild 2x] = ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind("LINE WIN: Match Table (2-in-a-row) × 1 Ways [Wild 2x] = ", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2], texts[0]) << "endless in the base game";
    // The wild keeps its badge when highlighted.
    EXPECT_EQ(v.last_cell(0, 1)->multiplier, 2);
}

TEST(SpinCycle, OutOfCreditsTakesNothingStopsTheCycleAndTopUpRefills) {
    // 60 credits allow one 50-credit bet. The 38 win then leaves 60 - 50 + 38 = 48, which is below
    // the bet.
    Rig rig(testing::general_ini(60, 0, 5));
    auto& m = *rig.m;
    auto& v = rig.v;
    rig.grids->push_grid(testing::paddle_line(2));
    m.on_spin_button_clicked();
    rig.clock->advance(1200);
    m.handle_background_click();  // skip the roll-up
    m.on_spin_button_clicked();   // swallowed
    ASSERT_EQ(m.state().credits, 48);
    ASSERT_EQ(rig.clock->pending_count(), 1u) << "the highlight cycle runs";
    // Top-up is offered because the credits are below the bet.
    EXPECT_TRUE(v.screen.topup_enabled);
    EXPECT_EQ(v.screen.topup_background, "#00897B");

    const auto writes = v.writes.size();
    const auto draws = rig.grids->draw_calls.size();
    m.on_spin_button_clicked();
    EXPECT_EQ(rig.status(), "OUT OF CREDITS! PRESS 'TOP UP' TO REFILL.");
    EXPECT_EQ(m.state().credits, 48);
    // The counter went from 5 to 6 with the paid spin; the refused spin does not count.
    EXPECT_EQ(m.state().spins_without_bonus, 6);
    EXPECT_EQ(v.writes.size(), writes);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws);
    EXPECT_FALSE(m.state().is_spinning);
    // The refusal leaves the highlight cycle with no timer, so no later step can replace the
    // status.
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "the highlight cycle stops on its last group";
    const auto statuses = v.statuses.size();
    // Ten seconds with nothing pending bring no new status.
    rig.clock->advance(10'000);
    EXPECT_EQ(v.statuses.size(), statuses);

    // The top-up brings the credits to 5000 and the shown count jumps with them. Only the balance
    // is written; the per-combo in/out figures keep 50 and 38.
    m.top_up_credits();
    EXPECT_EQ(m.state().credits, 5000);
    EXPECT_EQ(m.state().display_credits, 5000.0);
    EXPECT_EQ(rig.status(), "REFILLED! +5000 CREDITS BANKED.");
    EXPECT_EQ(v.writes.back(), (StatsWrite{K::balance, 5000, {}, 0, 0}));
    EXPECT_EQ(rig.dir.stats().balance, 5000);
    EXPECT_EQ(rig.dir.stats().combo("CLASSIC_95%"), InOut(50, 38))
        << "a top-up is not money paid in";
    EXPECT_FALSE(v.screen.topup_enabled);
    EXPECT_EQ(v.screen.credits_text, "5000");

    // With the balance equal to the bet the top-up does nothing.
    Rig equal(testing::general_ini(50, 0, 0));
    equal.m->top_up_credits();
    EXPECT_EQ(equal.state().credits, 50);
}

}  // namespace
}  // namespace slot
