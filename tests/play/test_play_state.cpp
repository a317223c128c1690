// The play state as the machine sets it up from the stats file, the first grid, and the press hook.
#include <gtest/gtest.h>

#include <functional>

#include "engine/reels.h"
#include "engine/symbols.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "tests/play/play_rig.h"
#include "tests/support/recording_view.h"

namespace slot {
namespace {

using testing::RecordingView;

std::string general(const std::string& balance, const std::string& bank, const std::string& spins) {
    return "[GENERAL]\nbanked_amount = " + balance + "\nbonus_bank = " + bank + "\nbonus_spins_count = " + spins + "\n";
}

TEST(PlayState, LoadedFromTheStatsFile) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StatsDir dir;
        if (c.ini.empty()) dir.load_fresh();
        else dir.load(c.ini);
        testing::RecordingView v;
        PlayController m(v, dir.platform());
        m.init_play_state();
        EXPECT_EQ(m.state().credits, c.credits);
        EXPECT_EQ(m.state().accumulated_bonus_bank, c.bank);
        EXPECT_EQ(m.state().spins_without_bonus, c.spins);
        EXPECT_EQ(m.state().display_credits, static_cast<double>(c.credits));
        m.update_stats();
        EXPECT_EQ(v.screen.credits_text, std::to_string(c.credits));
        EXPECT_EQ(v.screen.bonus_text, std::to_string(c.bank));  // a stored bank is shown at start
        EXPECT_EQ(v.screen.buy_bonus_look.text, c.buy_text);
        EXPECT_EQ(v.screen.buy_bonus_enabled, c.buy_enabled);
    }
}

TEST(PlayState, EveryOtherFieldStartsFresh) {
    testing::StatsDir dir;
    dir.load_fresh();
    testing::RecordingView v;
    PlayController m(v, dir.platform());
    // Dirty every field first: the set-up must put each back.
    testing::change_state(m, [](PlayState& s) {
        s.settings.set_mode(1);
        s.bet_amount = 300;
        s.is_spinning = s._just_interrupted = true;
        s.display_win = 77;
        s.free_spins_left = 4;
        s.win_details.resize(2);
        s.win_cycle_idx = 1;
        s.last_grid = Grid{};
        s.last_wild_mults[1][1] = 5;
    });
    // And the machinery: a roll-up under way holds its tick and its skip action.
    m.animate_countup(0, 100, 1200, 100, nullptr);
    ASSERT_TRUE(m.countup_job() && m.can_skip_rollup() && m.state().is_rolling_up);
    m.init_play_state();

    EXPECT_EQ(m.state().bet_amount, 50);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_FALSE(m.state()._just_interrupted);
    EXPECT_EQ(m.state().display_win, 0.0);
    EXPECT_FALSE(m.countup_job() || m.cycle_job() || m.auto_spin_job());
    EXPECT_FALSE(m.can_skip_rollup());
    EXPECT_EQ(m.state().free_spins_left, 0);
    EXPECT_TRUE(m.state().win_details.empty());
    EXPECT_EQ(m.state().win_cycle_idx, 0);
    EXPECT_FALSE(m.state().last_grid.has_value());
    for (const auto& row : m.state().last_wild_mults)
        for (int v : row) EXPECT_EQ(v, 1);
    EXPECT_EQ(m.reel_pools(), get_calibrated_reel_pools(1)) << "pools of the current mode";
}

// Whatever ran before a fresh set-up or a restored state is cancelled with it: a tick or a frame
// still pending would otherwise write into the new state (a roll-up's tick set the shown balance
// to the old count while the balance had been put back).
TEST(PlayState, FreshSetUpAndRestoreCancelWhatRan) {
    enum class Reset { init_play_state, restore };
    enum class Running { roll_up, reels };
    for (const Reset reset : {Reset::init_play_state, Reset::restore}) {
        for (const Running running : {Running::roll_up, Running::reels}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(reset)) + "/" + std::to_string(static_cast<int>(running)));
            testing::Rig rig;
            rig.grids->push_grid(testing::paddle_line(5));
            rig.m->start_spin();
            if (running == Running::roll_up) ASSERT_TRUE(rig.run_until([&] { return rig.m->state().is_rolling_up; }));
            else rig.clock->advance(100);
            const auto statuses = rig.v.statuses.size();
            if (reset == Reset::init_play_state) rig.m->init_play_state();
            else rig.m->restore(PlayState{});
            EXPECT_EQ(rig.clock->pending_count(), 0u) << "every timer cancelled";
            const PlayState after = rig.m->state();
            rig.clock->advance(120'000);
            EXPECT_EQ(rig.m->state(), after) << "nothing runs into the new state";
            EXPECT_EQ(rig.v.statuses.size(), statuses);
            EXPECT_EQ(rig.m->state().display_credits, static_cast<double>(rig.m->state().credits));
            EXPECT_FALSE(rig.m->can_skip_rollup());
        }
    }
}

TEST(PlayState, FirstGridIsOneRegularDrawPerCellRowByRow) {
    testing::StatsDir dir;
    dir.load_fresh();
    auto src = std::make_shared<testing::ScriptedGridSource>();
    std::vector<Symbol> script;
    for (int i = 0; i < ROWS * COLS; ++i) script.push_back(REGULAR_SYMBOLS[static_cast<std::size_t>((i * 7) % 11)]);
    src->push_symbols(script);
    testing::RecordingView v;
    PlayController m(v, Platform{nullptr, src, nullptr, nullptr, nullptr, nullptr, dir.store});
    m.draw_first_grid();
    ASSERT_EQ(v.cells.size(), 20u);
    EXPECT_EQ(src->symbol_draws, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(v.cells[static_cast<std::size_t>(i)],
                  (RecordingView::CellDraw{i / COLS, i % COLS, script[static_cast<std::size_t>(i)], 1, false}));
    }
}

TEST(PlayState, MachineDrawNeverShowsWildOrScatterInTheFirstGrid) {
    testing::StatsDir dir;
    dir.load_fresh();
    testing::RecordingView v;
    PlayController m(v, dir.platform());  // the machine's own random draw
    for (int round = 0; round < 200; ++round) m.draw_first_grid();
    std::array<int, SYMBOL_COUNT> seen{};
    for (const auto& c : v.cells) ++seen[static_cast<std::size_t>(c.sym)];
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::WILD)], 0);
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::GOLD_BALL)], 0);
    for (Symbol s : REGULAR_SYMBOLS) EXPECT_GT(seen[static_cast<std::size_t>(s)], 0) << symbol_id(s);
}

TEST(PressHook, SkipsOnlyARunningRollUp) {
    testing::StatsDir dir;
    dir.load_fresh();
    testing::RecordingView v;
    PlayController m(v, dir.platform());
    int completions = 0;

    // No roll-up: nothing changes, and the swallow flag keeps whatever it held.
    m.handle_background_click();
    EXPECT_FALSE(m.state()._just_interrupted);
    testing::change_state(m, [](PlayState& s) { s._just_interrupted = true; });
    m.handle_background_click();
    EXPECT_TRUE(m.state()._just_interrupted);

    // A roll-up: the skip action runs once and the next SPIN is armed to be swallowed.
    testing::change_state(m, [](PlayState& s) { s._just_interrupted = false; });
    m.animate_countup(5000, 5100, 1200, 100, [&] { ++completions; });
    m.handle_background_click();
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_FALSE(m.can_skip_rollup()) << "the action clears itself while it runs";
    m.handle_background_click();
    EXPECT_EQ(completions, 1);

    // A roll-up flag without an action: the flag is armed, nothing runs.
    testing::change_state(m, [](PlayState& s) {
        s._just_interrupted = false;
        s.is_rolling_up = true;
    });
    m.interrupt_rollup();
    m.handle_background_click();
    EXPECT_TRUE(m.state()._just_interrupted);
    EXPECT_EQ(completions, 1);
}

TEST(PlayState, RestorePutsTheStateInPlaceWithThePoolsOfItsModeAndShowsNothing) {
    testing::StatsDir dir;
    dir.load_fresh();
    auto sounds = std::make_shared<testing::RecordingSoundCues>();
    testing::RecordingView v;
    PlayController m(v, Platform{nullptr, nullptr, nullptr, nullptr, nullptr, sounds, dir.store});
    PlayState s;
    s.credits = 1234;
    s.display_credits = 1234;
    s.free_spins_left = 3;
    s.settings.set_mode(2);
    s.settings.set_sound(0);
    m.restore(s);
    EXPECT_TRUE(m.state() == s);
    EXPECT_EQ(m.phase(), Phase::free_game);
    EXPECT_EQ(m.reel_pools(), get_calibrated_reel_pools(2));
    EXPECT_EQ(sounds->level, 0) << "the cues' gate follows the restored level";
    EXPECT_TRUE(v.views.empty() && v.statuses.empty() && v.writes.empty());
    m.update_stats();
    EXPECT_EQ(v.screen.spin_text, "FREE SPIN (3)");
    EXPECT_EQ(v.screen.credits_text, "1234");
    EXPECT_EQ(v.screen.top_row.mode, "MODE: EXTREME");
}

// Saving and restoring a play compares states: every field has to take part in the comparison.
TEST(PlayState, CopiesCompareEqualAndEveryFieldCounts) {
    PlayState base;
    base.win_details.resize(1);
    base.win_details[0].cells = {{0, 0}, {1, 1}};
    base.last_grid = Grid{};
    base.bonus_overlay = BonusPanel{};
    const PlayState copy = base;
    EXPECT_TRUE(copy == base);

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
    for (const auto& [name, change] : changes) {
        PlayState changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << name;
    }
}

TEST(TopRowTexts, FromTheSettings) {
    EXPECT_EQ(sound_button_text(0), "VOL: OFF");
    EXPECT_EQ(sound_button_text(3), "VOL: 3");
    EXPECT_EQ(bright_button_text(0), "BRIGHT: LOW");
    EXPECT_EQ(bright_button_text(2), "BRIGHT: HIGH");
    EXPECT_EQ(mode_button_text(1), "MODE: VOLATILE");
    EXPECT_EQ(speed_button_text(1), "SPEED: 2x");
    EXPECT_EQ(speed_button_text(5), "SPEED: 6x");
    EXPECT_EQ(rtp_display_text(7), "RTP: 95%");
    EXPECT_EQ(rtp_display_text(0), "RTP: 88%");
}

}  // namespace
}  // namespace slot
