// The play state as the machine sets it up from the stats file, the first grid, and the press hook.
#include <gtest/gtest.h>

#include <functional>

#include "engine/reels.h"
#include "engine/symbols.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "tests/play/play_rig.h"
#include "tests/play/recording_view.h"

namespace slot {
namespace {

using testing::RecordingView;
using testing::S;

// Builds a [GENERAL] section from three strings rather than numbers, so the rows below can store
// text the loader must reject, such as "12.5" or "-10". For example, general("4975", "700", "12")
// gives the lines banked_amount = 4975, bonus_bank = 700 and bonus_spins_count = 12.
std::string general(const std::string& balance, const std::string& bank, const std::string& spins) {
    return "[GENERAL]\nbanked_amount = " + balance + "\nbonus_bank = " + bank + "\nbonus_spins_count = " + spins + "\n";
}

// In these rows the LOCKED count falls by the stored spin count (80 at 0 spins, 68 at 12). A
// balance that is not an integer falls back to 5000, and negative values read as 0. At 85 spins
// the lock is passed and the price is covered; at 80 spins with 1000 credits the lock is reached
// but the price of 1,200 is not.
TEST(PlayState, LoadedFromTheStatsFile) {
    // One row: a name for the trace, the file text, the three values the state must hold, and how
    // the buy button must look.
    const struct {
        const char* name;
        std::string ini;
        std::int64_t credits, bank, spins;
        const char* buy_text;
        bool buy_enabled;
    } cases[] = {
        {"new file", "", 5000, 0, 0, "LOCKED (80)", false},
        {"stored values", general("4975", "700", "12"), 4975, 700, 12, "LOCKED (68)", false},
        {"balance not an integer", general("12.5", "0", "0"), 5000, 0, 0, "LOCKED (80)", false},
        {"negative values read as 0", general("-10", "-5", "-3"), 0, 0, 0, "LOCKED (80)", false},
        {"lock reached before the start", general("5000", "0", "85"), 5000, 0, 85, "BUY BONUS\n(1,200 CR)", true},
        {"lock reached, price not covered", general("1000", "0", "80"), 1000, 0, 80, "NEED 1,200 CR", false},
    };
    // Each row builds its own Rig on its own file, so nothing carries from one row to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Rig rig(c.ini);
        const PlayController& m = *rig.m;
        const RecordingView& v = rig.v;
        EXPECT_EQ(m.state().credits, c.credits);
        EXPECT_EQ(m.state().accumulated_bonus_bank, c.bank);
        EXPECT_EQ(m.state().spins_without_bonus, c.spins);
        // The shown count starts exactly at the balance, with nothing to count up.
        EXPECT_EQ(m.state().display_credits, static_cast<double>(c.credits));
        EXPECT_EQ(v.screen.credits_text, QString::number(c.credits));
        // The bonus text shows the stored bank at start, not only after a bonus adds to it.
        EXPECT_EQ(v.screen.bonus_text, QString::number(c.bank));  // a stored bank is shown at start
        EXPECT_EQ(v.screen.buy_bonus_look.text, c.buy_text);
        EXPECT_EQ(v.screen.buy_bonus_enabled, c.buy_enabled);
    }
}

// A start puts every field but the three stored ones at its start value, whatever the machine did
// before (a start again, as on a new stats file, leaves nothing of it).
TEST(PlayState, EveryOtherFieldStartsFresh) {
    // The rig starts with bet 50 and mode 0, as the checks after the start show.
    testing::Rig rig;
    auto& m = *rig.m;
    // Dirty every field the commands reach first: the set-up must put each back.
    m.toggle_volatility();  // VOLATILE: kept, a setting
    rig.set_bet(300);
    Grid g = testing::no_win_grid();
    // Cells [0][0], [0][1] and [0][2] hold two paddles and a wild, which makes a paying grid; that
    // sets the win details, the shown win and the roll-up.
    g[0][0] = g[0][1] = S::BLACK_PADDLE;
    g[0][2] = S::WILD;
    WildMults mults = ALL_ONES_MULTS;
    mults[0][2] = 5;
    rig.grids->push_outcome({g, mults});
    m.on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return m.state().is_rolling_up; }));
    // Skipping the roll-up sets the swallow flag, one more field the start must clear.
    m.handle_background_click();  // skipped: the next SPIN is swallowed
    rig.clock->advance(3000);     // the highlight cycle moves on
    // Every field the start must reset is dirty here; without this check the expectations after
    // the start could pass without the start doing anything.
    ASSERT_TRUE(m.state()._just_interrupted && !m.state().win_details.empty() && m.state().last_grid &&
                m.state().display_win > 0);
    ASSERT_GT(rig.clock->pending_count(), 0u);

    // The start runs again on the same controller and the same stats file.
    m.start();
    EXPECT_EQ(m.state().bet_amount, 50);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_FALSE(m.state()._just_interrupted);
    EXPECT_EQ(m.state().display_win, 0.0);
    // A timer left pending would fire into the fresh state after the start.
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "no tick, frame, highlight step or automatic start";
    EXPECT_EQ(m.state().free_spins_left, 0);
    EXPECT_TRUE(m.state().win_details.empty());
    EXPECT_EQ(m.state().win_cycle_idx, 0);
    EXPECT_FALSE(m.state().last_grid.has_value());
    for (const auto& row : m.state().last_wild_mults)
        for (int v : row) EXPECT_EQ(v, 1);
    // The mode is a setting, so the toggle at the top survives the start.
    EXPECT_EQ(m.state().settings.mode(), 1);
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    // The first spin after the start must draw from the pools of the kept mode 1.
    EXPECT_EQ(rig.grids->draw_calls.back().pools, get_calibrated_reel_pools(1)) << "pools of the current mode";
}

// A start again takes up the game in progress as the file holds it, and nothing of the run
// before runs into it: a tick or a frame still pending would pay the win a second time or set
// the shown balance to the old count.
TEST(PlayState, StartAgainCancelsWhatRanAndTakesUpTheGameOnce) {
    // The machine is started again at two moments: during the roll-up, and 100 ms after SPIN while
    // the reels turn.
    enum class Running { roll_up, reels };
    for (const Running running : {Running::roll_up, Running::reels}) {
        SCOPED_TRACE(static_cast<int>(running));
        testing::Rig rig;
        const Grid g = testing::paddle_line(5);
        const std::int64_t win = testing::pay_of(g, false);
        rig.grids->push_grid(g);
        rig.m->on_spin_button_clicked();
        if (running == Running::roll_up) ASSERT_TRUE(rig.run_until([&] { return rig.m->state().is_rolling_up; }));
        else rig.clock->advance(100);
        // start() returns true when it takes up a game in progress.
        ASSERT_TRUE(rig.m->start()) << "the game in progress is taken up";
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
        // The click skips any roll-up that is left. The long advance then lets every stale timer
        // fire, so a second payment or an old shown balance would show up in the checks.
        rig.m->handle_background_click();
        rig.clock->advance(120'000);
        // 4950 is the starting 5000 less the one stake of 50.
        EXPECT_EQ(rig.m->state().credits, 4950 + win) << "paid once";
        EXPECT_EQ(rig.m->state().display_credits, static_cast<double>(rig.m->state().credits));
        EXPECT_EQ(rig.dir.stats().balance, 4950 + win);
        // The audit counts the stake of 50 in and the win out, each once.
        EXPECT_EQ(rig.dir.stats().combo(rig.combo()), (std::pair<std::int64_t, std::int64_t>{50, win})) << "audited once";
        // The resumed game reuses the grid already drawn.
        EXPECT_EQ(rig.grids->draw_calls.size(), 1u) << "no second draw";
    }
}

// Indices (i*7)%11 spread the script over the regular symbols: i = 1 gives 7, i = 2 gives 14 % 11
// = 3, and i = 3 gives 21 % 11 = 10.
TEST(PlayState, FirstGridIsOneRegularDrawPerCellRowByRow) {
    testing::Rig rig;
    std::vector<Symbol> script;
    for (int i = 0; i < ROWS * COLS; ++i) script.push_back(REGULAR_SYMBOLS[static_cast<std::size_t>((i * 7) % 11)]);
    rig.grids->push_symbols(script);
    // The draw counter and the recorded cells are cleared so that only the draws of the start
    // below are counted.
    rig.grids->symbol_draws = 0;
    rig.v.cells.clear();
    rig.m->start();
    const RecordingView& v = rig.v;
    // The checks here take ROWS*COLS to be 20.
    ASSERT_EQ(v.cells.size(), 20u);
    EXPECT_EQ(rig.grids->symbol_draws, 20);
    for (int i = 0; i < 20; ++i) {
        // Cell i is drawn at row i / COLS and column i % COLS with the i-th scripted symbol, so
        // the draws run row by row.
        EXPECT_EQ(v.cells[static_cast<std::size_t>(i)],
                  (RecordingView::CellDraw{i / COLS, i % COLS, script[static_cast<std::size_t>(i)], 1, false}));
    }
}

// The grid source is the engine's own random draw, so no script is involved.
TEST(PlayState, MachineDrawNeverShowsWildOrScatterInTheFirstGrid) {
    testing::StatsDir dir;
    dir.load_fresh();
    testing::RecordingView v;
    Platform p = dir.platform();
    p.scheduler = std::make_shared<VirtualClock>();
    p.grids = std::make_shared<EngineGridSource>();  // the machine's own random draw
    p.dialogs = std::make_shared<testing::RecordingDialogs>();
    p.sounds = std::make_shared<testing::RecordingSoundCues>();
    PlayController m(v, p);
    // 200 starts give 200 first grids to count symbols over.
    for (int round = 0; round < 200; ++round) m.start();
    std::array<int, SYMBOL_COUNT> seen{};
    for (const auto& c : v.cells) ++seen[static_cast<std::size_t>(c.sym)];
    // Neither symbol may appear in any first grid.
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::WILD)], 0);
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::GOLD_BALL)], 0);
    // Each regular symbol turns up at least once over the 200 grids.
    for (Symbol s : REGULAR_SYMBOLS) EXPECT_GT(seen[static_cast<std::size_t>(s)], 0) << symbol_id(s);
}

TEST(PressHook, SkipsOnlyARunningRollUp) {
    testing::Rig rig;
    auto& m = *rig.m;

    // No roll-up: nothing changes.
    m.handle_background_click();
    EXPECT_FALSE(m.state()._just_interrupted);

    // A roll-up: the skip runs once and the next SPIN is armed to be swallowed.
    rig.grids->push_grid(testing::paddle_line(2));
    m.on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return m.state().is_rolling_up; }));
    // Snapshot of the view writes, so the skip's own writes can be counted.
    const auto writes = rig.v.writes.size();
    m.handle_background_click();
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_FALSE(m.state().is_rolling_up);
    // The skip writes the balance exactly once.
    EXPECT_EQ(rig.v.writes.size(), writes + 1) << "the balance, once";
    // Without a roll-up a press leaves the swallow flag as it was.
    m.handle_background_click();
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_EQ(rig.v.writes.size(), writes + 1);
}

// The sound cues get the level when the machine is made and after each toggle; the checks below
// expect 2, then 3, then 0.
TEST(PlayState, TheSoundCuesFollowTheSoundLevel) {
    testing::Rig rig;
    EXPECT_EQ(rig.sounds->level, 2) << "told when the machine is made";
    rig.m->toggle_sound();
    EXPECT_EQ(rig.sounds->level, 3);
    rig.m->toggle_sound();
    EXPECT_EQ(rig.sounds->level, 0);
}

// Saving and restoring a play compares states: every field has to take part in the comparison.
TEST(PlayState, CopiesCompareEqualAndEveryFieldCounts) {
    // The vector and optional fields are filled so that the changes inside them have something to
    // alter; two cells let pop_back leave a different list.
    PlayState base;
    base.win_details.resize(1);
    base.win_details[0].cells = {{0, 0}, {1, 1}};
    base.last_grid = Grid{};
    base.bonus_overlay = BonusPanel{};
    const PlayState copy = base;
    EXPECT_TRUE(copy == base);

    // Each entry changes exactly one field or one element of a field, named for the trace.
    const std::pair<const char*, std::function<void(PlayState&)>> changes[] = {
        {"credits", [](PlayState& s) { s.credits = 1; }},
        {"bank", [](PlayState& s) { s.accumulated_bonus_bank = 1; }},
        {"lock", [](PlayState& s) { s.spins_without_bonus = 1; }},
        {"bet", [](PlayState& s) { s.bet_amount = 75; }},
        {"spinning", [](PlayState& s) { s.is_spinning = true; }},
        {"shown credits", [](PlayState& s) { s.display_credits = 0.5; }},
        {"shown win", [](PlayState& s) { s.display_win = 0.5; }},
        {"rolling up", [](PlayState& s) { s.is_rolling_up = true; }},
        {"swallow", [](PlayState& s) { s._just_interrupted = true; }},
        {"free games", [](PlayState& s) { s.free_spins_left = 1; }},
        {"win groups", [](PlayState& s) { s.win_details.emplace_back(); }},
        {"win group symbol", [](PlayState& s) { s.win_details[0].symbol = Symbol::COIN; }},
        {"win group length", [](PlayState& s) { s.win_details[0].length = 3; }},
        {"win group ways", [](PlayState& s) { s.win_details[0].ways = 2; }},
        {"win group wild", [](PlayState& s) { s.win_details[0].wild_mult = 2; }},
        {"win group subtotal", [](PlayState& s) { s.win_details[0].subtotal = 1.5; }},
        {"win group cells", [](PlayState& s) { s.win_details[0].cells.pop_back(); }},
        {"cycle index", [](PlayState& s) { s.win_cycle_idx = 1; }},
        {"last grid", [](PlayState& s) { s.last_grid.reset(); }},
        {"last grid cell", [](PlayState& s) { (*s.last_grid)[2][3] = Symbol::WILD; }},
        {"multipliers", [](PlayState& s) { s.last_wild_mults[1][1] = 3; }},
        {"settings", [](PlayState& s) { s.settings.cycle_speed(); }},
        {"panel", [](PlayState& s) { s.bonus_overlay.reset(); }},
        {"panel content", [](PlayState& s) { s.bonus_overlay->total_payout = 9; }},
    };
    // Each change is made on a fresh copy of base, so exactly one thing differs and equality must
    // fail.
    for (const auto& [name, change] : changes) {
        PlayState changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << name;
    }
}

}  // namespace
}  // namespace slot
