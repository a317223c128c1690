// The extras the play drives: autoplay pressing SPIN under the normal rules and timings, and the
// game history filled game by game.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "store/game_history.h"
#include "play/play_rules.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;

// Three scatters with a line of three Black Paddles in the bottom row, which the trigger drops.
Grid trigger_grid() { return testing::with_scatters(testing::paddle_line(3, 3), {{0, 0}, {1, 1}, {2, 2}}); }

// Waits until autoplay is off and the machine is idle; the ASSERT ends only this helper, not the
// calling test.
void run_idle(Rig& rig) {
    ASSERT_TRUE(rig.run_until([&] { return !rig.m->screen().autoplay_running && rig.m->phase() == Phase::idle; }));
}

TEST(AutoplayInPlay, PlaysTheChosenSpinsThenSays) {
    Rig rig;
    // Ten scripted draws, the fourth a three-paddle line win and the rest losing.
    for (int i = 0; i < 10; ++i) rig.grids->push_grid(i == 3 ? testing::paddle_line(3) : testing::no_win_grid());
    AutoplaySettings s;
    s.spins = 10;
    rig.m->start_autoplay(s);
    // Starting autoplay starts the first spin at once.
    EXPECT_TRUE(rig.m->state().is_spinning);
    EXPECT_EQ(rig.v.screen.spin_text, "STOP (10)");
    EXPECT_TRUE(rig.v.screen.spin_enabled) << "SPIN stops it";
    run_idle(rig);
    // One draw per spin: exactly the ten chosen spins were played.
    EXPECT_EQ(rig.grids->draw_calls.size(), 10u);
    EXPECT_EQ(rig.status(), "AUTOPLAY DONE: 10 SPINS PLAYED");
    // 5000 less ten bets of 50 plus the one win.
    EXPECT_EQ(rig.m->state().credits, 5000 - 500 + testing::pay_of(testing::paddle_line(3), false));
    EXPECT_EQ(rig.v.screen.spin_text, "SPIN (50 CR)");
}

TEST(AutoplayInPlay, StopsOnThePlayersPressAndAtTheTriggerPanel) {
    {
        Rig rig;
        AutoplaySettings s;
        s.spins = 25;
        rig.m->start_autoplay(s);
        // Runs until the third spin has drawn, so the press comes while a spin is under way.
        ASSERT_TRUE(rig.run_until([&] { return rig.grids->draw_calls.size() == 3; }));
        rig.m->on_spin_button_clicked();  // the press on SPIN stops, it starts nothing
        EXPECT_FALSE(rig.m->screen().autoplay_running);
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
        run_idle(rig);
        // A minute of virtual time brings no fourth draw.
        rig.clock->advance(60'000);
        EXPECT_EQ(rig.grids->draw_calls.size(), 3u) << "the spin under way ends, no other starts";
    }
    {
        Rig rig;
        rig.grids->push_grid(testing::no_win_grid());
        // The second spin triggers the bonus.
        rig.grids->push_grid(trigger_grid());
        AutoplaySettings s;
        s.spins = 50;
        rig.m->start_autoplay(s);
        ASSERT_TRUE(rig.run_until([&] { return rig.m->state().bonus_overlay.has_value(); }));
        // Autoplay ends when the trigger panel opens, after exactly the two draws.
        EXPECT_FALSE(rig.m->screen().autoplay_running) << "the player starts the free games";
        EXPECT_EQ(rig.grids->draw_calls.size(), 2u);
    }
}

TEST(AutoplayInPlay, StartsOnlyFromIdleAndWithTheBetCovered) {
    // A balance of 40 cannot cover the 50-credit bet.
    Rig rig(testing::general_ini(40, 0, 0));
    AutoplaySettings s;
    // Default settings: the refusal comes only from the bet not being covered.
    rig.m->start_autoplay(s);
    EXPECT_FALSE(rig.m->screen().autoplay_running);
    EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED: NOT ENOUGH CREDITS FOR 50 CR");
    EXPECT_TRUE(rig.grids->draw_calls.empty());
}

// Every way autoplay ends says why, and the words stay readable: after the last spin's own texts
// (its result, its win counting up) and for a while before the win highlights take the line.
TEST(AutoplayInPlay, StopReasonStaysReadableAfterTheSpinsOwnTexts) {
    using R = AutoplayStopReason;
    const Grid win = testing::paddle_line(2);  // 38 credits at bet 50
    const std::int64_t pay = testing::pay_of(win, false);
    const Grid lose = testing::no_win_grid();
    struct Case {
        const char* name;
        std::int64_t balance;
        std::vector<Grid> grids;  // then losing spins
        std::function<void(AutoplaySettings&)> settings;
        AutoplayStop stop;
        bool ends_on_a_win;
    };
    // Nine losing spins and then the win, so the tenth and last spin is the win.
    std::vector<Grid> nine_then_win(9, lose);
    nine_then_win.push_back(win);
    // Worked stops: two losses take 5000 to 4900, under 4910 but not at 4950; the loss limit 74 is
    // passed at 100 but not at 50; a balance of 60 after a 50 bet and the 38 win is 48, short of
    // the next bet.
    const Case cases[] = {
        {"done after a win", 5000, nine_then_win, [](AutoplaySettings& s) { s.spins = 10; }, {R::spins_done, 10, 0}, true},
        {"one win reached", 5000, {lose, win}, [](AutoplaySettings& s) { s.stop_on_win = {true, 30}; },
         {R::win_reached, pay, 30}, true},
        {"balance below", 5000, {lose, lose}, [](AutoplaySettings& s) { s.stop_below_balance = {true, 4910}; },
         {R::balance_below, 4900, 4910}, false},
        {"loss reached", 5000, {lose, lose}, [](AutoplaySettings& s) { s.stop_on_loss = {true, 74}; },
         {R::loss_reached, 100, 74}, false},
        {"bet no longer covered after a win", 60, {win}, [](AutoplaySettings&) {}, {R::cannot_cover_bet, 50, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Rig rig(testing::general_ini(c.balance, 0, 0));
        // Twelve draws are queued; rows past a case's own grids are losses, so no spin falls back
        // to the machine's own draw.
        for (std::size_t i = 0; i < 12; ++i) rig.grids->push_grid(i < c.grids.size() ? c.grids[i] : lose);
        AutoplaySettings s;
        c.settings(s);
        rig.m->start_autoplay(s);
        ASSERT_TRUE(rig.run_until([&] { return !rig.m->screen().autoplay_running && rig.m->phase() == Phase::idle; }));
        // The expected words come from the same formatter the machine uses, so the test checks
        // which reason is given rather than its spelling.
        const std::string said = texts::autoplay_stop(c.stop).toStdString();
        EXPECT_EQ(rig.status(), said);
        if (c.ends_on_a_win) {
            // The win's own text came first, its highlight waits.
            EXPECT_NE(std::find(rig.v.statuses.begin(), rig.v.statuses.end(), "WIN: " + std::to_string(pay) + " CREDITS!"),
                      rig.v.statuses.end());
            // One millisecond short of the hold the reason still shows; the next millisecond hands
            // the line to the win highlights.
            rig.clock->advance(AUTOPLAY_STOP_HOLD_MS - 1);
            EXPECT_EQ(rig.status(), said) << "held before the highlights";
            rig.clock->advance(1);
            EXPECT_EQ(rig.status().rfind("LINE WIN: ", 0), 0u) << rig.status();
        } else {
            // With no win there are no highlights, so the reason stays however long the clock
            // runs.
            rig.clock->advance(60'000);
            EXPECT_EQ(rig.status(), said) << "nothing takes the line";
        }
    }
}

TEST(AutoplayInPlay, BonusStopsAreSaidAtThePanelAfterTheTriggerText) {
    for (bool stop_on_bonus : {true, false}) {
        SCOPED_TRACE(stop_on_bonus);
        testing::Rig rig;
        rig.grids->push_grid(testing::no_win_grid());
        rig.grids->push_grid(trigger_grid());
        AutoplaySettings s;
        s.stop_on_bonus = stop_on_bonus;
        rig.m->start_autoplay(s);
        // Waits for the trigger text while the spin is still settling, before the panel opens.
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::spinning && rig.status().rfind("🏆", 0) == 0; }));
        EXPECT_EQ(rig.status(), "🏆 3 GOLD BALLS HIT! BONUS TRIGGERED! (+61 SCATTER PAY)") << "the trigger is read first";
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::trigger_panel; }));
        // Both settings stop autoplay at the panel; only the words differ.
        EXPECT_EQ(rig.status(), stop_on_bonus ? "AUTOPLAY STOPPED: BONUS TRIGGERED" : "AUTOPLAY STOPPED: START YOUR FREE SPINS");
        EXPECT_FALSE(rig.m->screen().autoplay_running);
    }
}

TEST(AutoplayInPlay, PlayersStopDuringASpinIsSaidAgainWhenItEnds) {
    const Grid win = testing::paddle_line(3);
    {
        // While the reels turn: the spin settles with its own texts, then the stop again.
        testing::Rig rig;
        rig.grids->push_grid(win);
        AutoplaySettings s;
        s.spins = 25;
        rig.m->start_autoplay(s);
        // 100 ms in, the reels are still turning.
        rig.clock->advance(100);
        ASSERT_TRUE(rig.m->stop_autoplay_by_player());
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
        // The spin settled with its own texts and then the stop was said again.
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
        rig.clock->advance(AUTOPLAY_STOP_HOLD_MS);
        // After the hold the line-win highlight takes the status line.
        EXPECT_EQ(rig.status().rfind("LINE WIN: ", 0), 0u);
    }
    {
        // During the count-up: the press was autoplay's, so the line says how to claim the win.
        testing::Rig rig;
        rig.grids->push_grid(win);
        rig.m->start_autoplay(AutoplaySettings{});
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::rolling_up; }));
        ASSERT_TRUE(rig.m->stop_autoplay_by_player());
        // The stop came during the count-up, so the line also says how to claim the win.
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED · CLICK OR 'SPIN' TO CLAIM");
        EXPECT_TRUE(rig.m->state().is_rolling_up);
        // The press claims the win: the roll-up ends at once and the machine is idle.
        rig.m->on_spin_button_clicked();  // the claim
        EXPECT_EQ(rig.m->phase(), Phase::idle);
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
    }
    {
        // Between two spins: said at once and held before the highlights of the last win.
        testing::Rig rig;
        rig.grids->push_grid(win);
        rig.m->start_autoplay(AutoplaySettings{});
        // Waits until the first spin is over and its highlights show, so the stop falls between
        // two spins.
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle && rig.status().rfind("LINE WIN", 0) == 0; }));
        ASSERT_TRUE(rig.m->stop_autoplay_by_player());
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
        rig.clock->advance(AUTOPLAY_STOP_HOLD_MS - 1);
        EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED");
        // No second spin was drawn during the hold.
        EXPECT_EQ(rig.grids->draw_calls.size(), 1u);
    }
}

TEST(AutoplayInPlay, ConditionMetAtTheStartPlaysNoSpin) {
    // A balance of 900 is already under the 1000 limit.
    testing::Rig rig(testing::general_ini(900, 0, 0));
    AutoplaySettings s;
    s.stop_below_balance = {true, 1000};
    rig.m->start_autoplay(s);
    EXPECT_FALSE(rig.m->screen().autoplay_running);
    EXPECT_TRUE(rig.grids->draw_calls.empty());
    // The limit is shown with a thousands separator, the balance without.
    EXPECT_EQ(rig.status(), "AUTOPLAY STOPPED: BALANCE 900 CR (LIMIT 1,000)");
    EXPECT_EQ(rig.m->state().credits, 900);
}

TEST(AutoplayInPlay, MassiveWinSaysHowToStopAutoplayAndClaim) {
    Grid all_paddles{};
    for (auto& row : all_paddles) row.fill(Symbol::BLACK_PADDLE);
    const std::int64_t pay = testing::pay_of(all_paddles, false);
    // The test relies on this pay being at least 25 bets of 50 for the massive-win message.
    ASSERT_GE(pay, 25 * 50);
    for (bool autoplay : {false, true}) {
        testing::Rig rig;
        rig.grids->push_grid(all_paddles);
        if (autoplay) rig.m->start_autoplay(AutoplaySettings{});
        else rig.m->on_spin_button_clicked();
        ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::rolling_up; }));
        // The structured message is recorded with the pay and whether autoplay made the spin; the
        // text below is its rendering.
        EXPECT_EQ(rig.v.messages.back(), StatusMessage(msg::MassiveWin{pay, autoplay}));
        EXPECT_EQ(rig.status(), (autoplay ? "🌟 MASSIVE WIN! " + std::to_string(pay) + " CREDITS! (CLICK: STOP AUTOPLAY · AGAIN: CLAIM)"
                                          : "🌟 MASSIVE WIN! " + std::to_string(pay) + " CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)"));
    }
}

TEST(HistoryOfPlay, EachGameIsOneRowWithItsGrids) {
    Rig rig;
    // The machine from the default rig has no history, so it is replaced by one built with the
    // history seam and started again.
    auto history = GameHistory::open(rig.dir.path() / HISTORY_FILE, 1);
    ASSERT_TRUE(history->is_on());
    std::shared_ptr<GameHistory> shared(std::move(history));
    rig.m = std::make_unique<PlayController>(rig.v, Platform{rig.clock, rig.grids, rig.dialogs, nullptr, nullptr,
                                                             rig.sounds, rig.dir.store, shared});
    rig.m->start();
    auto& m = *rig.m;
    const Grid win = testing::paddle_line(4);
    rig.grids->push_grid(win);
    rig.grids->push_grid(trigger_grid());
    // Ten three-paddle draws for the free games.
    for (int i = 0; i < 10; ++i) rig.grids->push_grid(testing::paddle_line(3));  // free games
    m.on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return m.phase() == Phase::idle; }));
    m.on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return m.state().bonus_overlay.has_value(); }));
    m.on_press_start();
    ASSERT_TRUE(rig.run_until([&] { return m.state().bonus_overlay.has_value(); }));
    m.on_collect();
    ASSERT_TRUE(rig.run_until([&] { return m.phase() == Phase::idle; }));

    // recent_games lists the newest first: the bonus game at 0, the paid spin at 1.
    const auto games = shared->recent_games();
    ASSERT_EQ(games.size(), 2u);
    const GameRecord& spin = games[1];
    EXPECT_EQ(spin.kind, GameKind::paid_spin);
    EXPECT_EQ(spin.win, testing::pay_of(win, false));
    EXPECT_EQ(spin.grid.grid, win);
    EXPECT_TRUE(spin.grid.is_winning(0, 3));
    // 5000 less the 50-credit bet plus the win.
    EXPECT_EQ(spin.balance_after, 4950 + spin.win);
    const GameRecord& bonus = games[0];
    EXPECT_EQ(bonus.kind, GameKind::bonus);
    EXPECT_EQ(bonus.grid.grid, trigger_grid());
    EXPECT_TRUE(bonus.grid.is_winning(2, 2)) << "the scatters that awarded the games";
    // The bottom-row line that the trigger drops is not marked as winning.
    EXPECT_FALSE(bonus.grid.is_winning(3, 0)) << "the dropped line win";
    EXPECT_FALSE(bonus.free_games.empty());
    EXPECT_LT(bonus.grid.win, testing::pay_of(trigger_grid(), false)) << "the scatter pay, without the line";
    std::int64_t sum = bonus.grid.win;
    for (const HistoryScreen& s : bonus.free_games) sum += s.win;
    // A bonus game's win is its trigger screen's win plus every free game's win.
    EXPECT_EQ(bonus.win, sum);
    EXPECT_EQ(bonus.balance_after, m.state().credits);
    // Two paid spins of 50 each.
    EXPECT_EQ(shared->session().money_in, 100);
}

TEST(HistoryOfPlay, BoughtBonusResumedAfterAKillIsStoredWhole) {
    Rig rig(testing::general_ini(5000, 0, BUY_BONUS_LOCK_SPINS));
    std::shared_ptr<GameHistory> shared(GameHistory::open(rig.dir.path() / HISTORY_FILE, 1).release());
    rig.restart(shared);
    const Grid fg1 = testing::paddle_line(3), fg2 = testing::paddle_line(4), rest = testing::no_win_grid();
    // The bought spin's draw is a losing grid; the stored trigger grid is this grid with gold
    // balls at the fixed bought-bonus cells.
    rig.grids->push_grid(testing::no_win_grid());  // the bought spin's draw
    for (const Grid& g : {fg1, fg2}) rig.grids->push_grid(g);
    for (int i = 0; i < 20; ++i) rig.grids->push_grid(rest);
    const std::int64_t price = bonus_price(START_BET, Combo{});
    rig.m->buy_bonus_feature();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::trigger_panel; }));
    const int awarded = rig.m->state().bonus_overlay->bonus_spins;
    const std::int64_t scatter_pay = rig.m->state().bonus_overlay->scatter_pay;
    rig.m->on_press_start();
    // Runs until two free games have been played.
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::free_game && rig.m->state().free_spins_left == awarded - 2; }));

    // The restart stands in for killing the game; the new machine resumes the free games from the
    // stats file.
    ASSERT_TRUE(rig.restart(shared)) << "killed between the second and the third free game";
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::summary_panel; }));
    rig.m->on_collect();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));

    const auto games = shared->recent_games();
    ASSERT_EQ(games.size(), 1u);
    const GameRecord& g = games[0];
    EXPECT_EQ(g.kind, GameKind::bought_bonus);
    EXPECT_EQ(g.price, price);
    EXPECT_EQ(g.bet, 50);
    Grid bought = testing::no_win_grid();
    for (const Cell& c : BOUGHT_BONUS_SCATTERS) bought[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
    EXPECT_EQ(g.grid.grid, bought) << "the trigger grid as it was drawn";
    EXPECT_EQ(g.grid.win, scatter_pay);
    for (const Cell& c : BOUGHT_BONUS_SCATTERS) EXPECT_TRUE(g.grid.is_winning(c.row, c.col));
    // The stored game has every awarded free game, those played before the restart included.
    ASSERT_EQ(g.free_games.size(), static_cast<std::size_t>(awarded)) << "the games before the kill too";
    EXPECT_EQ(g.free_games[0].grid, fg1);
    EXPECT_EQ(g.free_games[1].grid, fg2);
    EXPECT_EQ(g.free_games[1].win, testing::pay_of(fg2, true));
    std::int64_t sum = g.grid.win;
    for (const HistoryScreen& s : g.free_games) sum += s.win;
    EXPECT_EQ(g.win, sum);
    EXPECT_EQ(g.balance_after, rig.m->state().credits);
    // The bought bonus paid out its whole win.
    EXPECT_EQ(shared->session().money_in, 0) << "the price was paid before the restart";
    EXPECT_EQ(shared->session().money_out, g.win);
}

}  // namespace
}  // namespace slot
