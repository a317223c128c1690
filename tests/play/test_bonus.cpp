// The bonus feature: a natural bonus from the trigger to the collect roll-up with the stats file
// checked at every step, the bought bonus, one panel at a time, the target RTP changed between
// free games, and what closing the window writes.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/pricing.h"
#include "play/play_rules.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;
using testing::S;
using K = StatsWrite::Kind;
using InOut = std::pair<std::int64_t, std::int64_t>;

// Three scatters on reels 1 to 3, with a line win of three Black Paddles that the trigger drops.
Grid trigger_grid() { return testing::with_scatters(testing::paddle_line(3, 3), {{0, 0}, {1, 1}, {2, 2}}); }

// Plays the machine from a fresh file up to the trigger panel.
void to_trigger_panel(Rig& rig) {
    rig.grids->push_grid(trigger_grid());
    rig.m->on_spin_button_clicked();
    rig.clock->advance(1200 + 5000);
    ASSERT_TRUE(rig.m->state().bonus_overlay.has_value());
}

// From a fresh file through eight free games without a win to the summary panel.
void to_summary_panel(Rig& rig) {
    to_trigger_panel(rig);
    for (int i = 0; i < 8; ++i) rig.grids->push_grid(testing::no_win_grid());
    rig.m->on_press_start();
    ASSERT_TRUE(rig.run_until([&] { return rig.v.panels_shown.size() == 2; }));
}

TEST(Bonus, NaturalBonusFromTriggerToCollect) {
    Rig rig(testing::general_ini(5000, 700, 23));
    auto& m = *rig.m;
    auto& v = rig.v;
    EXPECT_EQ(v.screen.bonus_text, "700") << "a stored bank is shown at start";
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (57)");

    // ---- The triggering paid spin ----------------------------------------------------------------
    rig.grids->push_grid(trigger_grid());
    m.on_spin_button_clicked();
    auto f = rig.dir.stats();
    EXPECT_EQ(f.lock, 24);
    EXPECT_EQ(f.balance, 4950);
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 0));
    v.writes.clear();
    rig.sounds->cues.clear();

    rig.clock->advance(1200);
    EXPECT_EQ(rig.status(), "🏆 3 GOLD BALLS HIT! BONUS TRIGGERED! (+61 SCATTER PAY)");
    EXPECT_EQ(v.writes, (std::vector<StatsWrite>{{K::lock_counter, 0, {}, 0, 0}})) << "nothing paid, nothing audited";
    f = rig.dir.stats();
    EXPECT_EQ(f.lock, 0);
    EXPECT_EQ(f.balance, 4950);
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 0));
    EXPECT_EQ(m.state().spins_without_bonus, 0);
    EXPECT_EQ(m.state().credits, 4950);
    EXPECT_EQ(v.screen.win_text, "0") << "the line wins of a trigger are dropped";
    EXPECT_EQ(rig.sounds->cues, (std::vector<std::string>{"bell_2", "bell_trigger", "stop_tune", "bell_trigger"}))
        << "scatters landing on reels 2 and 3, the reels stopping, the trigger";
    EXPECT_TRUE(m.state().is_spinning);
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (57)") << "a busy refresh keeps the button's last text";
    for (const Cell& c : std::vector<Cell>{{0, 0}, {1, 1}, {2, 2}}) EXPECT_TRUE(v.last_cell(c.row, c.col)->highlight);

    // ---- 5000 ms later, the trigger panel --------------------------------------------------------
    rig.clock->advance(4999);
    EXPECT_TRUE(v.panels_shown.empty());
    rig.clock->advance(1);
    ASSERT_EQ(v.panels_shown.size(), 1u);
    EXPECT_EQ(v.panels_shown[0].kind, BonusPanel::Kind::trigger);
    const texts::PanelTexts& tp = v.panel_texts[0];
    EXPECT_EQ(tp.title, "🏆 GRAND SLAM BONUS! 🏆");
    EXPECT_EQ(tp.lines, (QStringList{
                            "YOU HIT 3 GOLD BONUS BALLS!", "SCATTER PAY: 61 CREDITS", "AWARDED: 8 FREE GAMES", "",
                            "• Mode: CLASSIC (Wild Multipliers: 2x or 3x)",
                            "• Free Games run at 0.5x speed without music interference!",
                            "• 5-Second celebratory jingle plays on any hit of 20x bet or more!",
                            "• Max 1 Multiplier Wild per reel on reels 2, 3, 4!",
                            "• 2 Gold Balls in bonus awards +5 Free Games & 40 CR pay!",
                            "• Maximum Jackpot: 99,144 Credits!"}));
    EXPECT_EQ(tp.button, "PRESS TO START FREE SPINS 🏓");
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_FALSE(v.screen.spin_enabled) << "controls keep the refresh of the wait";
    EXPECT_EQ(m.state().accumulated_bonus_bank, 700) << "the bank changes only at the start action";

    // ---- Start: the bank becomes the scatter pay, the first free game spins at once -----------------
    // Free game 1: a 3x wild on reel 2 between two Black Paddles.
    Grid fg1 = testing::no_win_grid();
    fg1[0][0] = S::BLACK_PADDLE;
    fg1[0][1] = S::WILD;
    fg1[0][2] = S::BLACK_PADDLE;
    WildMults fg1_m = ALL_ONES_MULTS;
    fg1_m[0][1] = 3;
    const std::int64_t win1 = testing::pay_of(fg1, true, 50, fg1_m);
    ASSERT_EQ(win1, 459);  // 200 x 0.765 x 3
    // Free game 2: two scatters retrigger.
    const Grid fg2 = testing::with_scatters(testing::no_win_grid(), {{0, 0}, {3, 4}});
    const std::int64_t win2 = testing::pay_of(fg2, true);
    ASSERT_EQ(win2, 31);
    // Free game 3: a hit of 20 bets and more.
    Grid fg3 = testing::no_win_grid();
    for (int c = 0; c < COLS; ++c) fg3[0][static_cast<std::size_t>(c)] = fg3[1][static_cast<std::size_t>(c)] = S::BLACK_PADDLE;
    const std::int64_t win3 = testing::pay_of(fg3, true);
    ASSERT_GE(win3, 20 * 50);
    rig.grids->push_outcome({fg1, fg1_m});
    rig.grids->push_grid(fg2);
    rig.grids->push_grid(fg3);
    for (int i = 0; i < 11; ++i) rig.grids->push_grid(testing::no_win_grid());

    v.writes.clear();
    rig.sounds->cues.clear();
    m.on_press_start();
    EXPECT_EQ(v.panels_destroyed, 1);
    EXPECT_FALSE(m.state().bonus_overlay.has_value());
    EXPECT_EQ(m.state().free_spins_left, 8);
    EXPECT_EQ(m.state().accumulated_bonus_bank, 61);
    EXPECT_EQ(v.writes.front(), (StatsWrite{K::bonus_bank, 61, {}, 0, 0}));
    EXPECT_EQ(rig.dir.stats().bank, 61);
    EXPECT_EQ(rig.status(), "CHAMPIONSHIP BONUS ACTIVE! 8 FREE SPINS REMAINING.");
    EXPECT_TRUE(m.state().is_spinning);
    EXPECT_TRUE(rig.grids->draw_calls.back().is_bonus);
    EXPECT_EQ(rig.sounds->cues, (std::vector<std::string>{"stop_audio", "tune_bonus"}));
    EXPECT_EQ(v.screen.mode_look.text, "FREE (8)");
    EXPECT_EQ(v.screen.spin_text, "FREE SPIN (8)");
    EXPECT_FALSE(v.screen.spin_enabled);
    EXPECT_EQ(v.writes.size(), 1u) << "a free game takes no bet";

    // ---- Free game 1 settles at doubled timing: banked, highlighted, next one started by itself ----
    rig.clock->advance(2399);
    EXPECT_EQ(m.state().accumulated_bonus_bank, 61);
    rig.clock->advance(1);
    EXPECT_EQ(m.state().accumulated_bonus_bank, 61 + win1);
    EXPECT_EQ(rig.dir.stats().bank, 61 + win1);
    EXPECT_EQ(rig.dir.stats().balance, 4950) << "free-game wins never touch the balance";
    EXPECT_EQ(v.statuses[v.statuses.size() - 2], "FREE SPIN WIN: +459 CR (BANKED)");
    EXPECT_EQ(rig.status(), "LINE WIN: Black Paddle (3-in-a-row) × 1 Ways [Wild 3x] = 459 CR");
    EXPECT_EQ(v.screen.win_text, "459");
    EXPECT_EQ(m.state().free_spins_left, 7);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_TRUE(v.screen.spin_enabled);
    EXPECT_EQ(v.screen.spin_text, "FREE SPIN (7)");
    EXPECT_EQ(v.last_cell(0, 1)->multiplier, 3);
    EXPECT_TRUE(v.last_cell(0, 1)->highlight);
    // One group: the pass is complete at once, the next free game starts after the doubled delay.
    const auto draws = rig.grids->draw_calls.size();
    rig.clock->advance(3599);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws);
    rig.clock->advance(1);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 1);

    // ---- Free game 2: a retrigger adds 5 games without subtracting itself, then waits 3000 ms ------
    rig.clock->advance(2400);
    EXPECT_EQ(rig.status(), "🔔 RETRIGGER! 2 GOLD BALLS: +5 FREE GAMES & +31 CR SCATTER PAY!");
    EXPECT_EQ(m.state().free_spins_left, 12);
    EXPECT_EQ(m.state().accumulated_bonus_bank, 61 + win1 + win2);
    EXPECT_EQ(rig.dir.stats().bank, 61 + win1 + win2);
    EXPECT_EQ(rig.sounds->cues.back(), "bell_trigger");
    EXPECT_TRUE(m.state().is_spinning) << "the wait runs with the spin under way";
    EXPECT_EQ(v.screen.spin_text, "FREE SPIN (12)");
    // 3000 ms wait, then no groups: the doubled automatic delay.
    rig.clock->advance(3000 + 3599);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 1);
    rig.clock->advance(1);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 2);

    // ---- Free game 3: 20x hit, jingle and a 5000 ms wait -----------------------------------------
    rig.sounds->cues.clear();
    rig.clock->advance(2400);
    EXPECT_EQ(rig.status(), "🌟 20x+ BIG HIT! " + std::to_string(win3) + " CR (" + std::to_string(win3 / 50) +
                                "x STAKE) BANKED!");
    EXPECT_EQ(rig.sounds->count("jingle"), 1);
    EXPECT_EQ(m.state().free_spins_left, 12);
    rig.clock->advance(4999);
    EXPECT_EQ(m.state().free_spins_left, 12);
    rig.clock->advance(1);
    EXPECT_EQ(m.state().free_spins_left, 11);
    const std::int64_t bank = 61 + win1 + win2 + win3;
    EXPECT_EQ(m.state().accumulated_bonus_bank, bank);

    // ---- The rest play themselves; the last one brings the summary -------------------------------
    v.writes.clear();
    ASSERT_TRUE(rig.run_until([&] { return v.panels_shown.size() == 2; }));
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u + 14u);
    EXPECT_EQ(m.state().free_spins_left, 0);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_EQ(rig.status(), "FREE SPIN: NO WIN.") << "the last free game's text stays under the summary";
    EXPECT_EQ(v.panels_shown[1].kind, BonusPanel::Kind::summary);
    const texts::PanelTexts& sp = v.panel_texts[1];
    EXPECT_EQ(sp.title, "🎉 CHAMPIONSHIP COMPLETE! 🎉");
    EXPECT_EQ(sp.lines, (QStringList{"ALL FREE SPINS PLAYED!", "", "TOTAL ACCUMULATED WIN:",
                                     QString::number(bank) + " CREDITS"}));
    EXPECT_EQ(sp.button, "COLLECT BONUS PAYOUT 💰");
    EXPECT_EQ(v.writes.back(), (StatsWrite{K::audit, 0, "CLASSIC_95%", 0, bank}));
    f = rig.dir.stats();
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, bank));
    EXPECT_EQ(f.bank, bank);
    EXPECT_EQ(f.balance, 4950);
    EXPECT_EQ(v.screen.spin_text, "FREE SPIN (1)");
    EXPECT_FALSE(v.screen.spin_enabled);
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 50 | OUT: " + texts::number(bank).toStdString() +
                                      " | RTP: " + texts::two_decimals(100.0 * static_cast<double>(bank) / 50.0).toStdString() + "%]");

    // ---- Collect: bank 0 written at once, the balance when the roll-up ends -------------------------
    v.writes.clear();
    m.on_collect();
    EXPECT_EQ(v.panels_destroyed, 2);
    EXPECT_EQ(rig.status(), "ROLLING OVER " + std::to_string(bank) + " BONUS CREDITS! (CLICK TO SKIP)");
    EXPECT_EQ(v.writes, (std::vector<StatsWrite>{{K::bonus_bank, 0, {}, 0, 0}}));
    f = rig.dir.stats();
    EXPECT_EQ(f.bank, 0);
    EXPECT_EQ(f.balance, 4950);
    EXPECT_EQ(m.state().credits, 4950 + bank);
    EXPECT_TRUE(m.state().is_rolling_up);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (80)") << "the first idle refresh after the bonus";
    EXPECT_EQ(v.screen.spin_text, "SKIP / CLAIM ⏩");
    EXPECT_EQ(rig.sounds->tally_durations.back(), rollup_duration_ms(bank, 50));
    ASSERT_TRUE(rig.run_until([&] { return !m.state().is_rolling_up; }));
    f = rig.dir.stats();
    EXPECT_EQ(f.balance, 4950 + bank);
    EXPECT_EQ(f.bank, 0);
    EXPECT_EQ(f.lock, 0);
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, bank));
    EXPECT_EQ(v.screen.credits_text, std::to_string(4950 + bank));
    EXPECT_EQ(v.screen.win_text, std::to_string(bank));
    EXPECT_EQ(v.screen.mode_look.text, "BASE GAME");
    EXPECT_EQ(v.screen.spin_text, "SPIN (50 CR)");
    EXPECT_TRUE(v.screen.spin_enabled);
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "the last free game had no groups: nothing to highlight";
}

TEST(Bonus, FreeGameWithGroupsWaitsItsHighlightStepsBeforeTheNextStarts) {
    Rig rig;
    auto& m = *rig.m;
    to_trigger_panel(rig);
    Grid two = testing::no_win_grid();
    two[0][0] = two[0][1] = S::BLACK_PADDLE;
    two[1][0] = two[1][1] = S::TABLE;
    rig.grids->push_grid(two);
    m.on_press_start();
    rig.clock->advance(2400);
    ASSERT_EQ(m.state().win_details.size(), 2u);
    const auto draws = rig.grids->draw_calls.size();
    // (N - 1) doubled highlight steps, then the doubled automatic delay.
    rig.clock->advance(4800 + 3600 - 1);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws);
    rig.clock->advance(1);
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 1);
}

TEST(Bonus, BoughtBonusTakesThePriceForcesThreeScattersAndDropsTheLineWins) {
    const struct {
        const char* name;
        std::vector<Cell> extra_scatters;
        int award;
        std::int64_t scatter_pay;
    } cases[] = {{"three forced", {}, 8, 61}, {"a drawn scatter counts too", {{0, 4}}, 15, 306}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 80th paid spin wins 38 and leaves 5000: its TOTAL WIN is left as it was by the purchase.
        Rig rig(testing::general_ini(5012, 0, 79));
        auto& m = *rig.m;
        auto& v = rig.v;
        rig.grids->push_grid(testing::paddle_line(2));
        m.on_spin_button_clicked();
        rig.clock->advance(1200);
        m.handle_background_click();
        ASSERT_EQ(m.state().credits, 5000);
        EXPECT_TRUE(v.screen.buy_bonus_enabled);
        EXPECT_EQ(v.screen.buy_bonus_look.text, "BUY BONUS\n(1,200 CR)");
        v.writes.clear();
        rig.sounds->cues.clear();
        Grid g = testing::paddle_line(5, 0);
        g[1][0] = S::WILD;  // a drawn wild in a forced cell is replaced
        for (const Cell& x : c.extra_scatters) g[static_cast<std::size_t>(x.row)][static_cast<std::size_t>(x.col)] = S::GOLD_BALL;
        rig.grids->push_grid(g);

        m.buy_bonus_feature();
        EXPECT_EQ(v.writes, (std::vector<StatsWrite>{{K::balance, 3800, {}, 0, 0},
                                                     {K::audit, 0, "CLASSIC_95%", 1200, 0},
                                                     {K::lock_counter, 0, {}, 0, 0}}));
        auto f = rig.dir.stats();
        EXPECT_EQ(f.balance, 3800);
        EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50 + 1200, 38));
        EXPECT_EQ(f.lock, 0);
        EXPECT_EQ(rig.status(), "BONUS PURCHASED FOR 1,200 CR! PREPARING FREE SPINS...");
        EXPECT_EQ(v.screen.credits_text, "3800");
        EXPECT_EQ(v.screen.win_text, "38");
        EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (80)") << "the lock restart's refresh, before the spin";
        EXPECT_FALSE(rig.grids->draw_calls.back().is_bonus);
        ASSERT_TRUE(m.state().last_grid.has_value());
        EXPECT_EQ((*m.state().last_grid)[1][0], S::GOLD_BALL);
        EXPECT_EQ((*m.state().last_grid)[2][1], S::GOLD_BALL);
        EXPECT_EQ((*m.state().last_grid)[1][2], S::GOLD_BALL);
        EXPECT_FALSE(m.state().win_details.empty()) << "the line wins are evaluated, then dropped";
        EXPECT_EQ(rig.sounds->cues, (std::vector<std::string>{"tune_base", "bell_1"}))
            << "the base tune, and the forced scatter on reel 1 landing in frame 0";

        v.writes.clear();
        rig.clock->advance(1200);
        EXPECT_EQ(v.writes, (std::vector<StatsWrite>{{K::lock_counter, 0, {}, 0, 0}}));
        EXPECT_EQ(m.state().credits, 3800);
        EXPECT_EQ(m.state().spins_without_bonus, 0) << "the bought spin does not count";
        EXPECT_EQ(rig.status(), std::string("🏆 ") + std::to_string(3 + c.extra_scatters.size()) +
                                    " GOLD BALLS HIT! BONUS TRIGGERED! (+" + std::to_string(c.scatter_pay) +
                                    " SCATTER PAY)");
        rig.clock->advance(5000);
        ASSERT_EQ(v.panels_shown.size(), 1u);
        EXPECT_EQ(v.panels_shown[0].bonus_spins, c.award);
        EXPECT_EQ(v.panel_texts[0].lines[2], "AWARDED: " + QString::number(c.award) + " FREE GAMES");
        f = rig.dir.stats();
        EXPECT_EQ(f.balance, 3800);
        EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50 + 1200, 38));
    }
}

TEST(Bonus, PurchaseWithoutEnoughCreditsTakesNothing) {
    Rig rig(testing::general_ini(1199, 0, 80));
    auto& m = *rig.m;
    auto& v = rig.v;
    EXPECT_EQ(v.screen.buy_bonus_look.text, "NEED 1,200 CR");
    m.buy_bonus_feature();
    EXPECT_EQ(rig.status(), "INSUFFICIENT CREDITS TO BUY BONUS! NEED 1,200 CR.");
    EXPECT_EQ(m.state().credits, 1199);
    EXPECT_EQ(m.state().spins_without_bonus, 80);
    EXPECT_TRUE(v.writes.empty());
    EXPECT_TRUE(rig.grids->draw_calls.empty());
    EXPECT_FALSE(m.state().is_spinning);
}

TEST(Bonus, APendingHighlightStepFiresDuringTheBoughtSpinAndEndsTheCycle) {
    Rig rig(testing::general_ini(5000, 0, 79));
    auto& m = *rig.m;
    auto& v = rig.v;
    rig.grids->push_grid(testing::paddle_line(2));
    m.on_spin_button_clicked();  // the 80th paid spin, with a win
    rig.clock->advance(1200);
    m.handle_background_click();
    m.on_spin_button_clicked();  // swallowed
    ASSERT_EQ(rig.clock->pending_count(), 1u) << "the highlight cycle's next step";
    EXPECT_TRUE(v.screen.buy_bonus_enabled) << "enabled by the refresh that ends the 80th spin";
    rig.grids->push_grid(testing::no_win_grid());
    m.buy_bonus_feature();
    rig.clock->advance(1200);
    EXPECT_EQ(rig.status(), "🏆 3 GOLD BALLS HIT! BONUS TRIGGERED! (+61 SCATTER PAY)");
    const auto statuses = v.statuses.size();
    const auto cells = v.cells.size();
    rig.clock->advance(4999);
    EXPECT_EQ(rig.clock->pending_count(), 1u) << "only the panel's wait: the highlight step has fired";
    EXPECT_EQ(v.statuses.size(), statuses) << "and found the spin under way: no text, no redraw";
    EXPECT_EQ(v.cells.size(), cells);
    rig.clock->advance(1);
    EXPECT_EQ(v.panels_shown.size(), 1u);
    EXPECT_EQ(rig.clock->pending_count(), 0u) << "the cycle ended; nothing runs behind the panel";
}

TEST(Bonus, OnePanelAtATimeAndNoFreeGameDuringAnotherSpin) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    to_trigger_panel(rig);
    // The bonus keeps the stake that won it: bet and mode are out while its panel is up ...
    EXPECT_FALSE(v.screen.bet_inc_enabled);
    EXPECT_FALSE(v.screen.bet_dec_enabled);
    m.increase_bet();
    m.toggle_volatility();
    EXPECT_EQ(m.state().bet_amount, 50);
    EXPECT_EQ(m.state().settings.mode(), 0);
    // ... an accepted RTP change refreshes the dashboard, and the bet buttons stay off ...
    m.increase_rtp();
    EXPECT_EQ(rig.status(), "RTP STEPPED UP TO 96%. BUY BONUS RESET TO 80 SPINS.");
    EXPECT_EQ(v.screen.spin_text, "SPIN (50 CR)");
    EXPECT_FALSE(v.screen.bet_inc_enabled);
    // ... and SPIN, BUY BONUS and TOP UP stay out while a panel is shown.
    EXPECT_FALSE(v.screen.spin_enabled);
    EXPECT_FALSE(v.screen.buy_bonus_enabled);
    EXPECT_FALSE(v.screen.topup_enabled);
}

// A trigger panel taken up again with the lock far past 80 and nothing left in the balance: the
// panel keeps BUY BONUS and TOP UP out all the same, and its start plays the free games.
TEST(Bonus, NoSpinStartsUnderAPanelAndNoFreeGameDuringAnotherSpin) {
    ResumeRecord trigger;
    trigger.kind = ResumeRecord::Kind::trigger;
    trigger.bet = START_BET;
    trigger.balance = 0;
    trigger.free_games = 8;
    trigger.amount = 61;
    trigger.game = GameKind::bonus;
    trigger.game_combo = trigger.combo;
    Rig rig(trigger, 200);
    auto& m = *rig.m;
    auto& v = rig.v;
    ASSERT_EQ(m.phase(), Phase::trigger_panel);
    EXPECT_FALSE(v.screen.buy_bonus_enabled);
    EXPECT_FALSE(v.screen.topup_enabled);
    const auto draws = rig.grids->draw_calls.size();
    m.on_spin_button_clicked();
    m.buy_bonus_feature();
    m.top_up_credits();
    EXPECT_EQ(rig.grids->draw_calls.size(), draws);
    EXPECT_EQ(m.state().credits, 0);
    EXPECT_FALSE(m.state().is_spinning);
    EXPECT_EQ(v.panels_shown.size(), 1u);
    m.on_collect();  // the other panel's action does nothing here
    EXPECT_TRUE(m.state().bonus_overlay.has_value());

    // The start action plays the free games at the triggering bet; a second press does nothing. Both free
    // games are scripted: a drawn one could win and keep the automatic start from being pending.
    rig.grids->push_grid(testing::no_win_grid());
    rig.grids->push_grid(testing::no_win_grid());
    m.on_press_start();
    m.on_press_start();
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 1);
    EXPECT_EQ(m.state().accumulated_bonus_bank, 61) << "the scatter pay was computed at the trigger";
    EXPECT_EQ(m.state().bet_amount, 50);

    // Between free games SPIN starts the next one at once; the automatic start is cancelled with it.
    rig.clock->advance(2400);
    ASSERT_EQ(rig.clock->pending_count(), 1u) << "the automatic start";
    m.on_spin_button_clicked();
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 2);
    rig.clock->advance(2399);  // past the moment the automatic start was due
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 2);
    EXPECT_TRUE(m.state().is_spinning);
}

TEST(Bonus, TargetRtpChangedBetweenFreeGamesActsOnTheNextAndOnTheSummary) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    to_trigger_panel(rig);
    for (int i = 0; i < 8; ++i) rig.grids->push_grid(testing::no_win_grid());
    m.on_press_start();
    rig.clock->advance(2400);  // first free game settled, the next one pending
    ASSERT_EQ(m.state().free_spins_left, 7);
    v.writes.clear();
    m.increase_rtp();
    EXPECT_EQ(m.state().settings.rtp_index(), 8);
    EXPECT_EQ(v.screen.top_row.rtp, "RTP: 96%");
    EXPECT_EQ(rig.status(), "RTP STEPPED UP TO 96%. BUY BONUS RESET TO 80 SPINS.");
    EXPECT_EQ(v.writes, (std::vector<StatsWrite>{{K::lock_counter, 0, {}, 0, 0}}));
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (96% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    // Mode and bet stay refused between free games.
    m.toggle_volatility();
    m.increase_bet();
    EXPECT_EQ(m.state().settings.mode(), 0);
    EXPECT_EQ(m.state().bet_amount, 50);

    ASSERT_TRUE(rig.run_until([&] { return v.panels_shown.size() == 2; }));
    ASSERT_EQ(rig.grids->draw_calls.size(), 1u + 8u);
    EXPECT_EQ(rig.grids->draw_calls[1].rtp_pct, 95);
    for (std::size_t i = 2; i < rig.grids->draw_calls.size(); ++i) EXPECT_EQ(rig.grids->draw_calls[i].rtp_pct, 96);
    const auto f = rig.dir.stats();
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 0));
    EXPECT_EQ(f.combo("CLASSIC_96%"), InOut(0, 61)) << "the summary audits to the combo current at the summary";
}

// Under the summary the dashboard still shows the last free game; a settings change shows its
// top-row text and leaves the rest as it is.
TEST(Bonus, SettingsChangedUnderTheSummaryLeaveTheDashboardOfTheLastFreeGame) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    to_summary_panel(rig);
    ASSERT_EQ(m.phase(), Phase::summary_panel);
    const auto shown = [&v] {
        return std::make_tuple(v.screen.spin_text, v.screen.spin_enabled, v.screen.mode_look.text, v.screen.bet_dec_enabled,
                               v.screen.bet_inc_enabled, v.screen.buy_bonus_look.text, v.screen.topup_enabled);
    };
    const auto before = shown();
    EXPECT_EQ(std::get<0>(before), "FREE SPIN (1)");
    EXPECT_EQ(std::get<2>(before), "FREE (1)");
    m.toggle_sound();
    m.toggle_speed();
    m.toggle_brightness();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(v.screen.top_row, (TopRowTexts{"VOL: 3", "BRIGHT: HIGH", "MODE: CLASSIC", "SPEED: 3x", "RTP: 95%"}));
}

TEST(Bonus, ClosingTheWindowWritesTheBalanceTheAuditAlreadyCounts) {
    // During a base win's roll-up: the win is in the audit, and now in the stored balance too.
    {
        Rig rig;
        auto& m = *rig.m;
        rig.grids->push_grid(testing::paddle_line(2));
        m.on_spin_button_clicked();
        rig.clock->advance(1200 + 35 * 5);
        ASSERT_TRUE(m.state().is_rolling_up);
        EXPECT_EQ(rig.dir.stats().balance, 4950);
        m.close_machine();
        const auto f = rig.dir.stats();
        EXPECT_EQ(f.balance, 4988);
        EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 38));
        EXPECT_EQ(rig.clock->pending_count(), 0u) << "nothing of the machine runs after the close";
    }
    // With the summary shown: the audit holds the bank, so the bank is paid into the balance.
    {
        Rig rig;
        auto& m = *rig.m;
        auto& v = rig.v;
        to_trigger_panel(rig);
        for (int i = 0; i < 8; ++i) rig.grids->push_grid(testing::no_win_grid());
        m.on_press_start();
        ASSERT_TRUE(rig.run_until([&] { return v.panels_shown.size() == 2; }));
        m.close_machine();
        const auto f = rig.dir.stats();
        EXPECT_EQ(f.balance, 4950 + 61);
        EXPECT_EQ(f.bank, 0);
        EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 61));
    }
    // During the bonus roll-up: the bank is 0 on file and its payout goes into the balance.
    {
        Rig rig;
        auto& m = *rig.m;
        auto& v = rig.v;
        to_trigger_panel(rig);
        for (int i = 0; i < 8; ++i) rig.grids->push_grid(testing::no_win_grid());
        m.on_press_start();
        ASSERT_TRUE(rig.run_until([&] { return v.panels_shown.size() == 2; }));
        m.on_collect();
        m.close_machine();
        const auto f = rig.dir.stats();
        EXPECT_EQ(f.balance, 4950 + 61);
        EXPECT_EQ(f.bank, 0);
    }
    // In the middle of the free games: the bank stays on file as it is; nothing else changes.
    {
        Rig rig;
        auto& m = *rig.m;
        to_trigger_panel(rig);
        rig.grids->push_grid(testing::paddle_line(2));
        m.on_press_start();
        rig.clock->advance(2400);
        m.close_machine();
        const auto f = rig.dir.stats();
        EXPECT_EQ(f.balance, 4950);
        EXPECT_EQ(f.bank, 61 + testing::pay_of(testing::paddle_line(2), true));
        EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(50, 0));
        EXPECT_EQ(rig.clock->pending_count(), 0u);
    }
}

TEST(Bonus, RetriggerOnTheLastFreeGameThenTheBonusRollUpSkippedByAPress) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    to_trigger_panel(rig);
    for (int i = 0; i < 7; ++i) rig.grids->push_grid(testing::no_win_grid());
    // The eighth and last free game: two scatters and a line win.
    const Grid retrigger = testing::with_scatters(testing::paddle_line(2, 3), {{0, 2}, {1, 4}});
    rig.grids->push_grid(retrigger);
    // Six more games, the retriggering one not being subtracted.
    for (int i = 0; i < 5; ++i) rig.grids->push_grid(testing::no_win_grid());
    // The very last one wins a single group: it is highlighted after the bonus roll-up.
    rig.grids->push_grid(testing::paddle_line(3));
    m.on_press_start();
    ASSERT_TRUE(rig.run_until([&] { return m.state().free_spins_left == 1 && !m.state().is_spinning; }));
    ASSERT_TRUE(rig.run_until([&] { return m.state().free_spins_left != 1; }));
    EXPECT_EQ(m.state().free_spins_left, 6) << "1 left plus the award of 5, the game itself not subtracted";
    EXPECT_EQ(rig.status().rfind("🔔 RETRIGGER! 2 GOLD BALLS: +5 FREE GAMES & +", 0), 0u) << rig.status();
    ASSERT_TRUE(rig.run_until([&] { return v.panels_shown.size() == 2; }));
    EXPECT_EQ(rig.grids->draw_calls.size(), 1u + 14u);

    m.on_collect();
    ASSERT_TRUE(m.state().is_rolling_up);
    rig.clock->advance(35 * 3);
    m.handle_background_click();  // a press outside SPIN skips ...
    EXPECT_FALSE(m.state().is_rolling_up);
    EXPECT_EQ(v.screen.credits_text, std::to_string(m.state().credits));
    EXPECT_EQ(rig.dir.stats().balance, m.state().credits);
    // ... and the groups of the last free game cycle at base timing, one group re-shown each step.
    ASSERT_EQ(m.state().win_details.size(), 1u);
    const auto texts = v.statuses.size();
    rig.clock->advance(2399);
    EXPECT_EQ(v.statuses.size(), texts);
    rig.clock->advance(1);
    EXPECT_EQ(v.statuses.size(), texts + 1);
    EXPECT_EQ(rig.status().rfind("LINE WIN: Black Paddle (3-in-a-row)", 0), 0u) << rig.status();
    // The next SPIN is swallowed, the one after it starts a paid spin.
    const auto draws = rig.grids->draw_calls.size();
    m.on_spin_button_clicked();
    EXPECT_EQ(rig.grids->draw_calls.size(), draws);
    m.on_spin_button_clicked();
    EXPECT_EQ(rig.grids->draw_calls.size(), draws + 1);
    EXPECT_FALSE(rig.grids->draw_calls.back().is_bonus);
}

}  // namespace
}  // namespace slot
