// The play state as the machine sets it up from the stats file, the first grid, and the press hook.
#include <gtest/gtest.h>

#include "engine/reels.h"
#include "engine/symbols.h"
#include "play/testing/doubles.h"
#include "store/stats_store.h"
#include "tests/play/fake_machine.h"

namespace slot {
namespace {

using testing::FakeMachine;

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
        FakeMachine m(dir.platform());
        m.init_play_state();
        EXPECT_EQ(m.credits, c.credits);
        EXPECT_EQ(m.accumulated_bonus_bank, c.bank);
        EXPECT_EQ(m.spins_without_bonus, c.spins);
        EXPECT_EQ(m.display_credits, static_cast<double>(c.credits));
        m.update_stats();
        EXPECT_EQ(m.screen.credits, std::to_string(c.credits));
        EXPECT_EQ(m.screen.bonus, std::to_string(c.bank));  // a stored bank is shown at start
        EXPECT_EQ(m.screen.buy.text, c.buy_text);
        EXPECT_EQ(m.screen.buy_enabled, c.buy_enabled);
    }
}

TEST(PlayState, EveryOtherFieldStartsFresh) {
    testing::StatsDir dir;
    dir.load_fresh();
    FakeMachine m(dir.platform());
    m.settings.set_mode(1);
    // Dirty every field first: the set-up must put each back.
    m.bet_amount = 300;
    m.is_spinning = m.is_rolling_up = m._just_interrupted = true;
    m.display_win = 77;
    m.countup_job = m.cycle_job = m.auto_spin_job = 5;
    m.skip_rollup_callback = [] {};
    m.free_spins_left = 4;
    m.win_details.resize(2);
    m.win_cycle_idx = 1;
    m.last_grid = Grid{};
    m.last_wild_mults[1][1] = 5;
    m.init_play_state();

    EXPECT_EQ(m.bet_amount, 50);
    EXPECT_FALSE(m.is_spinning);
    EXPECT_FALSE(m.is_rolling_up);
    EXPECT_FALSE(m._just_interrupted);
    EXPECT_EQ(m.display_win, 0.0);
    EXPECT_FALSE(m.countup_job || m.cycle_job || m.auto_spin_job);
    EXPECT_FALSE(static_cast<bool>(m.skip_rollup_callback));
    EXPECT_EQ(m.free_spins_left, 0);
    EXPECT_TRUE(m.win_details.empty());
    EXPECT_EQ(m.win_cycle_idx, 0);
    EXPECT_FALSE(m.last_grid.has_value());
    for (const auto& row : m.last_wild_mults)
        for (int v : row) EXPECT_EQ(v, 1);
    EXPECT_EQ(m.reel_pools, get_calibrated_reel_pools(1)) << "pools of the current mode";
}

TEST(PlayState, FirstGridIsOneRegularDrawPerCellRowByRow) {
    testing::StatsDir dir;
    dir.load_fresh();
    auto src = std::make_shared<testing::ScriptedGridSource>();
    std::vector<Symbol> script;
    for (int i = 0; i < ROWS * COLS; ++i) script.push_back(REGULAR_SYMBOLS[static_cast<std::size_t>((i * 7) % 11)]);
    src->push_symbols(script);
    FakeMachine m(Platform{nullptr, src, nullptr, nullptr, nullptr, nullptr, dir.store});
    m.draw_first_grid();
    ASSERT_EQ(m.cells.size(), 20u);
    EXPECT_EQ(src->symbol_draws, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(m.cells[static_cast<std::size_t>(i)],
                  (FakeMachine::CellDraw{i / COLS, i % COLS, script[static_cast<std::size_t>(i)], 1, false}));
    }
}

TEST(PlayState, MachineDrawNeverShowsWildOrScatterInTheFirstGrid) {
    testing::StatsDir dir;
    dir.load_fresh();
    FakeMachine m(dir.platform());  // the machine's own random draw
    for (int round = 0; round < 200; ++round) m.draw_first_grid();
    std::array<int, SYMBOL_COUNT> seen{};
    for (const auto& c : m.cells) ++seen[static_cast<std::size_t>(c.sym)];
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::WILD)], 0);
    EXPECT_EQ(seen[static_cast<std::size_t>(Symbol::GOLD_BALL)], 0);
    for (Symbol s : REGULAR_SYMBOLS) EXPECT_GT(seen[static_cast<std::size_t>(s)], 0) << symbol_id(s);
}

TEST(PressHook, SkipsOnlyARunningRollUp) {
    testing::StatsDir dir;
    dir.load_fresh();
    FakeMachine m(dir.platform());
    int skips = 0;

    // No roll-up: nothing changes, and the swallow flag keeps whatever it held.
    m.skip_rollup_callback = [&] { ++skips; };
    m.handle_background_click();
    EXPECT_FALSE(m._just_interrupted);
    m._just_interrupted = true;
    m.handle_background_click();
    EXPECT_TRUE(m._just_interrupted);
    EXPECT_EQ(skips, 0);

    // A roll-up: the skip action runs once and the next SPIN is armed to be swallowed.
    m._just_interrupted = false;
    m.is_rolling_up = true;
    m.skip_rollup_callback = [&] {
        ++skips;
        m.is_rolling_up = false;
        m.skip_rollup_callback = nullptr;  // the action clears itself while it runs
    };
    m.handle_background_click();
    EXPECT_TRUE(m._just_interrupted);
    EXPECT_EQ(skips, 1);
    m.handle_background_click();
    EXPECT_EQ(skips, 1);

    // A roll-up flag without an action: the flag is armed, nothing runs.
    m._just_interrupted = false;
    m.is_rolling_up = true;
    m.interrupt_rollup();
    m.handle_background_click();
    EXPECT_TRUE(m._just_interrupted);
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
