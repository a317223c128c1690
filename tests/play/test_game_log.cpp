/*
 * Tests GameLog, which gathers the steps of one game (a paid spin or bought bonus, its settlement,
 * each free game and the collect) into one GameRecord. It hands that record to a sink callback,
 * time-stamped from a clock callback. A game ends at a settled spin without a trigger, or at the
 * collect after a triggered one; steps outside a started game record nothing. screen_of builds the
 * HistoryScreen those records hold from a grid, its wild multipliers and an evaluation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "play/game_log.h"

namespace slot {
namespace {

struct LogFixture : ::testing::Test {
    std::vector<GameRecord> games;
    std::int64_t now = 1'700'000'000'000;
    // The sink collects finished records and the clock returns the fixed now, so ended_ms can be
    // compared exactly.
    GameLog log{[this](const GameRecord& g) { games.push_back(g); }, [this] { return now; }};

    static HistoryScreen screen(std::int64_t win) {
        HistoryScreen s;
        s.win = win;
        s.win_cells = {{0, 0}};
        return s;
    }
};

TEST_F(LogFixture, PaidSpinEndsWhenSettled) {
    log.paid_spin_started(Combo(1, 92), 75);
    EXPECT_TRUE(games.empty());
    log.spin_settled(screen(150), false, 5075);
    ASSERT_EQ(games.size(), 1u);
    const GameRecord& g = games[0];
    EXPECT_EQ(g.kind, GameKind::paid_spin);
    EXPECT_EQ(g.mode, "VOLATILE");
    EXPECT_EQ(g.rtp_pct, 92);
    EXPECT_EQ(g.bet, 75);
    EXPECT_EQ(g.win, 150);
    EXPECT_EQ(g.balance_after, 5075);
    EXPECT_EQ(g.ended_ms, now);
    EXPECT_EQ(g.money_in(), 75);
    EXPECT_FALSE(log.in_game());
}

TEST_F(LogFixture, BonusIsOneGameWithEveryFreeGame) {
    log.paid_spin_started(Combo(0, 95), 50);
    // true marks a trigger: the game stays open through its free games.
    log.spin_settled(screen(40), true, 4950);
    log.free_game_settled(screen(0));
    log.free_game_settled(screen(300));
    EXPECT_TRUE(games.empty());
    log.bonus_collected(340, 5290);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].kind, GameKind::bonus);
    EXPECT_EQ(games[0].grid.win, 40);
    ASSERT_EQ(games[0].free_games.size(), 2u);
    EXPECT_EQ(games[0].free_games[1].win, 300);
    // The total 340 comes from the collect, while grid.win keeps the trigger spin's own 40.
    EXPECT_EQ(games[0].win, 340);
    EXPECT_EQ(games[0].balance_after, 5290);
}

TEST_F(LogFixture, BoughtBonusKeepsItsPrice) {
    log.bonus_bought(Combo(2, 99), 100, 12'500);
    log.spin_settled(screen(80), true, 0);
    log.bonus_collected(9000, 9000);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].kind, GameKind::bought_bonus);
    // money_in is the 12,500 price, not the bet of 100.
    EXPECT_EQ(games[0].money_in(), 12'500);
}

TEST_F(LogFixture, StepsOutsideAGameRecordNothing) {
    log.free_game_settled(screen(10));
    log.bonus_collected(10, 10);
    log.spin_settled(screen(10), false, 10);
    EXPECT_TRUE(games.empty());
}

TEST(ScreenOf, WinCellsAreTheGroupsAndAwardingScatters) {
    EvalResult eval;
    WinGroup g;
    g.symbol = Symbol::NET;
    g.length = 2;
    g.ways = 1;
    g.wild_mult = 3;
    g.subtotal = 46.5;
    g.cells = {{0, 0}, {1, 1}};
    eval.win_groups = {g};
    eval.scatter_pay = 30.5;
    eval.scatter_cells = {{2, 2}, {3, 3}, {0, 4}};
    WildMults mults{};
    Grid grid{};
    EXPECT_EQ(screen_of(grid, mults, eval, 5).win_cells.size(), 2u);  // no award: scatters not winning
    eval.awarded_spins = 10;
    const HistoryScreen s = screen_of(grid, mults, eval, 5);
    // With 10 games awarded, the three scatter cells join the two group cells: 2 + 3 = 5.
    EXPECT_EQ(s.win_cells.size(), 5u);
    EXPECT_EQ(s.mults[3][4], 1);  // a missing multiplier reads as 1
    // Each group keeps its own line, its pay rounded as the game pays it.
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0], (HistoryWinLine{Symbol::NET, 2, 1, 3, 46, {{0, 0}, {1, 1}}}));
    EXPECT_EQ(s.awarded_games, 10);
    // The scatter's 30.5 pays 30, as the group's 46.5 pays 46.
    EXPECT_EQ(s.scatter_pay, 30);
}

}  // namespace
}  // namespace slot
