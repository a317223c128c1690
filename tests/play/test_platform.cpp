// The virtual clock behind every timed test, the machine's ownership of its timers and its seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/platform.h"
#include "tests/support/doubles.h"
#include "tests/play/play_rig.h"
#include "tests/play/recording_view.h"

namespace slot {
namespace {

TEST(VirtualClock, RunsDueCallbacksInTimeOrderAndTiesInSchedulingOrder) {
    VirtualClock clock;
    std::vector<std::string> log;
    clock.schedule(30, [&] { log.push_back("c30"); });
    clock.schedule(10, [&] { log.push_back("a10"); });
    clock.schedule(10, [&] { log.push_back("b10"); });
    clock.schedule(31, [&] { log.push_back("d31"); });

    EXPECT_EQ(clock.advance(9), 0);
    EXPECT_EQ(clock.advance(21), 3);  // now 30: the timer due at 30 runs, the one at 31 does not
    EXPECT_EQ(log, (std::vector<std::string>{"a10", "b10", "c30"}));
    EXPECT_EQ(clock.now_ms(), 30);
    EXPECT_EQ(clock.next_due_in(), 1);
}

TEST(VirtualClock, CallbackSeesItsOwnDueTimeAndChainsWithinOneAdvance) {
    VirtualClock clock;
    std::vector<std::int64_t> fired_at;
    std::function<void()> tick = [&] {
        fired_at.push_back(clock.now_ms());
        if (fired_at.size() < 5) clock.schedule(35, tick);
    };
    clock.schedule(0, tick);
    // One advance past the whole chain runs it all, each tick at its own time.
    EXPECT_EQ(clock.advance(1000), 5);
    EXPECT_EQ(fired_at, (std::vector<std::int64_t>{0, 35, 70, 105, 140}));
    EXPECT_EQ(clock.now_ms(), 1000);
}

TEST(VirtualClock, CancelOfPendingFiredUnknownAndSelf) {
    VirtualClock clock;
    int a = 0, b = 0;
    const TimerId ta = clock.schedule(5, [&] { ++a; });
    const TimerId tb = clock.schedule(5, [&] { ++b; });
    clock.cancel(tb);
    EXPECT_FALSE(clock.is_pending(tb));
    clock.advance(5);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    // Cancelling what has fired, was cancelled or never existed changes nothing.
    clock.cancel(ta);
    clock.cancel(tb);
    clock.cancel(9999);
    int c = 0;
    TimerId self = 0;
    self = clock.schedule(1, [&] {
        clock.cancel(self);  // a timer cancelling itself while it runs
        ++c;
    });
    const TimerId later = clock.schedule(2, [&] { ++c; });
    clock.advance(10);
    EXPECT_EQ(c, 2);
    EXPECT_FALSE(clock.is_pending(later));
    EXPECT_EQ(clock.pending_count(), 0u);
}

TEST(VirtualClock, NegativeDelayRunsAtOnceAndIdleRunGuardsEndlessChains) {
    VirtualClock clock;
    int n = 0;
    clock.schedule(-50, [&] { ++n; });
    EXPECT_EQ(clock.advance(0), 1);
    EXPECT_EQ(clock.now_ms(), 0);

    std::function<void()> forever = [&] { clock.schedule(10, forever); };
    clock.schedule(10, forever);
    EXPECT_EQ(clock.run_until_idle(100), 100);
    EXPECT_EQ(clock.now_ms(), 1000);
    EXPECT_EQ(clock.pending_count(), 1u);
}

TEST(MachineTimers, PendingTimersAreCancelledWhenTheMachineGoes) {
    testing::Rig rig;
    rig.grids->push_grid(testing::paddle_line(2));
    rig.m->on_spin_button_clicked();
    rig.clock->advance(100);
    ASSERT_GT(rig.clock->pending_count(), 0u) << "the next frame";
    rig.m.reset();
    // The machine is gone: no timer of it may ever run.
    EXPECT_EQ(rig.clock->pending_count(), 0u);
    const auto cells = rig.v.cells.size();
    rig.clock->advance(10'000);
    EXPECT_EQ(rig.v.cells.size(), cells);
}

// No seam of the play is made up: a machine built without one is a mistake, said at once.
TEST(MachineSeams, EveryOneIsNeeded) {
    testing::StatsDir dir;
    dir.load_fresh();
    const Platform whole{std::make_shared<VirtualClock>(), std::make_shared<testing::ScriptedGridSource>(),
                         std::make_shared<testing::RecordingDialogs>(), nullptr, nullptr,
                         std::make_shared<testing::RecordingSoundCues>(), dir.store};
    testing::RecordingView v;
    EXPECT_NO_THROW(PlayController(v, whole)) << "the clipboard, the browser and the history may be left out";
    const std::function<void(Platform&)> leave_out[] = {
        [](Platform& p) { p.scheduler.reset(); }, [](Platform& p) { p.grids.reset(); },
        [](Platform& p) { p.dialogs.reset(); },   [](Platform& p) { p.sounds.reset(); },
        [](Platform& p) { p.store.reset(); },
    };
    for (const auto& drop : leave_out) {
        Platform p = whole;
        drop(p);
        EXPECT_THROW(PlayController(v, p), std::invalid_argument);
    }
}

TEST(Doubles, ScriptedDrawsThenFallBack) {
    testing::ScriptedGridSource src;
    Grid g{};
    for (auto& row : g) row.fill(Symbol::NET);
    src.push_grid(g);
    src.push_symbols({Symbol::COIN, Symbol::TABLE});
    const ReelPools pools = get_calibrated_reel_pools(0);
    const Outcome first = src.draw_outcome(pools, true, Combo{2, 99});
    EXPECT_EQ(first.grid, g);
    EXPECT_EQ(first.wild_mults[0][0], 1);
    ASSERT_EQ(src.draw_calls.size(), 1u);
    EXPECT_TRUE(src.draw_calls[0].is_bonus);
    EXPECT_EQ(src.draw_calls[0].vol_idx, 2);
    EXPECT_EQ(src.draw_calls[0].rtp_pct, 99);
    (void)src.draw_outcome(pools, false, Combo{0, 95});  // queue empty: the machine's own draw
    EXPECT_EQ(src.draw_regular_symbol(), Symbol::COIN);
    EXPECT_EQ(src.draw_regular_symbol(), Symbol::TABLE);
    EXPECT_EQ(src.draw_regular_symbol(), Symbol::BLACK_PADDLE);

    testing::RecordingDialogs d;
    d.answers = {true};
    const Question q{Question::Kind::reset_all, 0, 0};
    EXPECT_TRUE(d.ask_yes_no(q));
    EXPECT_FALSE(d.ask_yes_no(q));  // no answer left: no
    ASSERT_EQ(d.shown.size(), 2u);
    EXPECT_EQ(d.shown[0].asked, q);
    EXPECT_EQ(d.shown[0].title, "Reset All Stats") << "in the game's words";
}

}  // namespace
}  // namespace slot
