// The dashboard refresh: every row of its tables, read from play states, and the audit line.
#include <gtest/gtest.h>

#include <functional>

#include "play/play_controller.h"
#include "store/stats_store.h"
#include "tests/play/play_rig.h"
#include "ui/dashboard_look.h"
#include "ui/texts.h"

namespace slot {
namespace {

// What the window shows of a play state's dashboard.
DashboardLook shown(const PlayState& s) { return dashboard_look(dashboard_of(s)); }

// A play as the start leaves it on a new stats file: 5000 credits, bet 50, lock at 0.
PlayState start_state() {
    PlayState s;
    // Both balances are set because the credits text is read from display_credits, while the
    // buy-bonus price is checked against credits, as a case below shows by giving them different
    // values.
    s.credits = 5000;
    s.display_credits = 5000;
    return s;
}

// What an idle base game at 5000 credits, bet 50, lock at 0 shows.
DashboardLook idle_view() {
    DashboardLook v;
    // These are the texts of the settings a default PlayState carries; only the highest-price case
    // changes mode and RTP.
    v.top_row = TopRowTexts{"VOL: 2", "BRIGHT: MED", "MODE: CLASSIC", "SPEED: 2x", "RTP: 95%"};
    v.credits_text = "5000";
    v.bet_text = "50 CR";
    v.win_text = "0";
    v.bonus_text = "0";
    v.mode_look = LabelLook{"BASE GAME", "#40C4FF"};
    // With a lock of 80 paid spins and none played, the button counts 80 − 0 = 80 down; at 79
    // spins it reads 1, at 23 spins 57.
    v.buy_bonus_look = ButtonLook{"LOCKED (80)", "#212121", "#757575"};
    v.buy_bonus_enabled = false;
    v.spin_text = "SPIN (50 CR)";
    v.spin_background = "#00E676";
    v.spin_enabled = true;
    v.bet_dec_enabled = true;
    v.bet_inc_enabled = true;
    // Off because 5000 credits cover the bet of 50; a balance strictly below the bet turns it on.
    v.topup_enabled = false;
    v.topup_background = "#1C2E24";
    v.topup_foreground = "#526E60";
    return v;
}

// In each row, state edits a fresh start_state() and expect patches idle_view() with only the
// fields that case changes, so every field it leaves alone must still match the idle look.
struct Case {
    const char* name;
    std::function<void(PlayState&)> state;
    std::function<void(DashboardLook&)> expect;  // changes to idle_view()
};

TEST(Dashboard, RowsByPlayState) {
    // Not idle: the buy button shows the offer (here none was held: the state's own), disabled.
    const auto busy_buy = [](DashboardLook& v) { v.buy_bonus_enabled = false; };
    const Case cases[] = {
        {"idle at start", [](PlayState&) {}, [](DashboardLook&) {}},
        {"lock one short", [](PlayState& s) { s.spins_without_bonus = 79; },
         [](DashboardLook& v) { v.buy_bonus_look.text = "LOCKED (1)"; }},
        {"lock reached, price covered",
         [](PlayState& s) { s.spins_without_bonus = 80; },
         [](DashboardLook& v) {
             // 80 spins reached and 5000 ≥ 1,200, so the offer shows its price with thousands
             // grouped and the button turns on.
             v.buy_bonus_look = ButtonLook{"BUY BONUS\n(1,200 CR)", "#E65100", "#FFFFFF"};
             v.buy_bonus_enabled = true;
         }},
        {"lock far past 80 is not capped",
         [](PlayState& s) { s.spins_without_bonus = 5000; },
         [](DashboardLook& v) {
             // Past the lock the count does not go to a negative remainder: 5000 spins reads the
             // same as 80.
             v.buy_bonus_look = ButtonLook{"BUY BONUS\n(1,200 CR)", "#E65100", "#FFFFFF"};
             v.buy_bonus_enabled = true;
         }},
        {"balance exactly the price",
         [](PlayState& s) {
             s.spins_without_bonus = 80;
             // 1200 against a price of 1,200 still buys, so the price check is inclusive.
             s.credits = 1200;
             s.display_credits = 1200;
         },
         [](DashboardLook& v) {
             v.credits_text = "1200";
             v.buy_bonus_look = ButtonLook{"BUY BONUS\n(1,200 CR)", "#E65100", "#FFFFFF"};
             v.buy_bonus_enabled = true;
         }},
        {"balance one below the price",
         [](PlayState& s) {
             s.spins_without_bonus = 80;
             s.credits = 1199;
             s.display_credits = 1199;
         },
         [](DashboardLook& v) {
             v.credits_text = "1199";
             // 1199 is one short, so the text names the price instead of offering it, and the
             // button stays off as in idle.
             v.buy_bonus_look = ButtonLook{"NEED 1,200 CR", "#37474F", "#FF8A80"};
         }},
        {"price compared with the true balance, not the shown one",
         [](PlayState& s) {
             s.spins_without_bonus = 80;
             s.credits = 1199;
             // The shown 1300 would cover 1,200, but the true 1199 does not, so the NEED text
             // appears while the credits text reads 1300.
             s.display_credits = 1300;
         },
         [](DashboardLook& v) {
             v.credits_text = "1300";
             v.buy_bonus_look = ButtonLook{"NEED 1,200 CR", "#37474F", "#FF8A80"};
         }},
        {"highest price with group separators",
         [](PlayState& s) {
             s.settings.set_mode(2);
             s.settings.set_rtp_index(11);
             s.bet_amount = 500;
             // Mode 2, RTP index 11 and bet 500 give the top price of 20,000, as
             // BonusPriceFollowsBetModeAndRtp also checks; 19999 is one credit short.
             s.spins_without_bonus = 80;
             s.credits = 19999;
             s.display_credits = 19999;
         },
         [](DashboardLook& v) {
             v.top_row.mode = "MODE: EXTREME";
             v.top_row.rtp = "RTP: 99%";
             // The credits text stays ungrouped while the price text groups thousands.
             v.credits_text = "19999";
             v.bet_text = "500 CR";
             v.spin_text = "SPIN (500 CR)";
             // 500 is the highest bet, so increasing is off.
             v.bet_inc_enabled = false;
             v.buy_bonus_look = ButtonLook{"NEED 20,000 CR", "#37474F", "#FF8A80"};
         }},
        {"base spin running",
         [](PlayState& s) { s.is_spinning = true; },
         [&](DashboardLook& v) {
             busy_buy(v);
             v.spin_enabled = false;  // the bet buttons as idle had them
         }},
        {"base win rolling up",
         [](PlayState& s) {
             // A base win counting up turns the spin button into a skip that stays on although a
             // spin is marked running, and it locks both bet buttons.
             s.is_spinning = true;
             s.is_rolling_up = true;
         },
         [&](DashboardLook& v) {
             busy_buy(v);
             // GAME STATE: a win counts up only in the base game
             v.spin_text = "SKIP / CLAIM ⏩";
             v.spin_background = "#FFA000";
             v.spin_enabled = true;
             v.bet_dec_enabled = false;
             v.bet_inc_enabled = false;
         }},
        {"bonus rolling up (no spin flag)",
         [](PlayState& s) { s.is_rolling_up = true; },
         [&](DashboardLook& v) {
             busy_buy(v);
             // GAME STATE: a win counts up only in the base game
             v.spin_text = "SKIP / CLAIM ⏩";
             v.spin_background = "#FFA000";
             v.bet_dec_enabled = false;
             v.bet_inc_enabled = false;
         }},
        {"between free games",
         [](PlayState& s) { s.free_spins_left = 3; },
         [&](DashboardLook& v) {
             // Between free games the label and the spin button both carry the games left, and the
             // bet cannot change.
             busy_buy(v);
             v.mode_look = LabelLook{"FREE (3)", "#FFD700"};
             v.spin_text = "FREE SPIN (3)";
             v.spin_background = "#FFD700";
             v.spin_enabled = true;
             v.bet_dec_enabled = false;
             v.bet_inc_enabled = false;
         }},
        {"free game spinning, balance below bet",
         [](PlayState& s) {
             s.free_spins_left = 1;
             s.is_spinning = true;
             // 10 credits are below the bet of 50, yet the top-up stays off while a free game
             // spins.
             s.credits = 10;
             s.display_credits = 10;
         },
         [&](DashboardLook& v) {
             busy_buy(v);
             v.credits_text = "10";
             v.mode_look = LabelLook{"FREE (1)", "#FFD700"};
             v.spin_text = "FREE SPIN (1)";
             v.spin_background = "#FFD700";
             v.spin_enabled = false;
             v.bet_dec_enabled = false;
             v.bet_inc_enabled = false;
         }},
        {"minimum bet", [](PlayState& s) { s.bet_amount = 25; },
         [](DashboardLook& v) {
             v.bet_text = "25 CR";
             v.spin_text = "SPIN (25 CR)";
             // 25 is the lowest bet, so decreasing is off.
             v.bet_dec_enabled = false;
         }},
        {"maximum bet", [](PlayState& s) { s.bet_amount = 500; },
         [](DashboardLook& v) {
             v.bet_text = "500 CR";
             v.spin_text = "SPIN (500 CR)";
             v.bet_inc_enabled = false;
         }},
        {"balance below the bet offers the top-up",
         [](PlayState& s) {
             s.bet_amount = 25;
             // 20 < 25 turns the top-up on with its active colors.
             s.credits = 20;
             s.display_credits = 20;
         },
         [](DashboardLook& v) {
             v.credits_text = "20";
             v.bet_text = "25 CR";
             v.spin_text = "SPIN (25 CR)";
             v.bet_dec_enabled = false;
             v.topup_enabled = true;
             v.topup_background = "#00897B";
             v.topup_foreground = "#FFFFFF";
         }},
        {"balance equal to the bet does not",
         [](PlayState& s) {
             // 50 equals the bet of 50, so the top-up stays off: it needs a balance strictly below
             // the bet.
             s.credits = 50;
             s.display_credits = 50;
         },
         [](DashboardLook& v) { v.credits_text = "50"; }},
        {"no top-up while spinning",
         [](PlayState& s) {
             s.credits = 20;
             s.display_credits = 20;
             // Spinning keeps the top-up off although 20 credits are below the bet of 50.
             s.is_spinning = true;
         },
         [&](DashboardLook& v) {
             busy_buy(v);
             v.credits_text = "20";
             v.spin_enabled = false;  // the bet buttons as idle had them
         }},
        {"shown values round half to even",
         [](PlayState& s) {
             // 4999.5 rounds to the even 5000 and 2.5 to 2; the bonus bank gets its own text.
             s.display_credits = 4999.5;
             s.display_win = 2.5;
             s.accumulated_bonus_bank = 700;
         },
         [](DashboardLook& v) {
             v.credits_text = "5000";
             v.win_text = "2";
             v.bonus_text = "700";
         }},
        {"shown win 3.5 reads 4",
         [](PlayState& s) {
             s.display_credits = 4975;
             // 3.5 rounds up to the even 4, the other side of the tie rule.
             s.display_win = 3.5;
         },
         [](DashboardLook& v) {
             v.credits_text = "4975";
             v.win_text = "4";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state so no edit leaks into the next; the trace names the
        // failing case.
        PlayState s = start_state();
        c.state(s);
        DashboardLook want = idle_view();
        c.expect(want);
        EXPECT_EQ(shown(s), want);
    }
}

// The buy button keeps the look of the offer the play left idle with through a whole bonus.
TEST(Dashboard, BuyButtonKeepsItsLastLookThroughABonus) {
    PlayState s = start_state();
    // 23 of 80 spins played, so the idle look counts 57 left.
    s.spins_without_bonus = 23;
    EXPECT_EQ(shown(s).buy_bonus_look.text, "LOCKED (57)");

    // The offer as captured when the play leaves idle: lock 23, balance 5000, price 1200.
    s.offer_when_left_idle = BuyBonusOffer{s.spins_without_bonus, s.credits, 1200};
    s.spins_without_bonus = 24;  // the 24th paid spin starts and triggers
    s.is_spinning = true;
    // A live lock of 24 would read 56, but the held offer keeps 57.
    EXPECT_EQ(shown(s).buy_bonus_look.text, "LOCKED (57)");
    s.spins_without_bonus = 0;  // lock restarted at the trigger's settlement
    // A live lock of 0 would read 80; the held 57 stays.
    EXPECT_EQ(shown(s).buy_bonus_look.text, "LOCKED (57)");
    s.free_spins_left = 8;  // a free game spinning
    EXPECT_EQ(shown(s).buy_bonus_look.text, "LOCKED (57)");
    EXPECT_FALSE(shown(s).buy_bonus_enabled);
    EXPECT_EQ(shown(s).mode_look.text, "FREE (8)");

    s.is_spinning = false;
    s.free_spins_left = 0;  // collect: the first idle refresh after the bonus
    // Back at idle the look is rebuilt from the live lock of 0, and the held offer no longer
    // counts.
    EXPECT_EQ(shown(s).buy_bonus_look.text, "LOCKED (80)");
    EXPECT_EQ(shown(s).mode_look.text, "BASE GAME");
}

// While the machine is busy the buy button shows the offer held when the play left idle, whatever
// the lock, the bet and the balance are now: a spin, either panel, between free games.
TEST(Dashboard, BusyStatesShowTheOfferHeldWhenThePlayLeftIdle) {
    // 85 spins are past the lock of 80 and 5000 ≥ 1200, so the held offer is for sale.
    const BuyBonusOffer held{85, 5000, 1200};  // a spin started with the bonus for sale
    const std::pair<const char*, std::function<void(PlayState&)>> targets[] = {
        {"base spin", [](PlayState& s) { s.is_spinning = true; }},
        {"trigger panel", [](PlayState& s) { s.bonus_overlay = BonusPanel{}; }},
        {"between free games",
         [](PlayState& s) {
             s.free_spins_left = 3;
             s.accumulated_bonus_bank = 61;
         }},
        {"summary panel",
         [](PlayState& s) {
             s.bonus_overlay = BonusPanel{};
             s.bonus_overlay->kind = BonusPanel::Kind::summary;
         }},
    };
    for (const auto& [name, target] : targets) {
        SCOPED_TRACE(name);
        PlayState s = start_state();
        // Bet 500 and 10 credits could not buy, so the sale text expected below can only come from
        // the held offer.
        s.bet_amount = 500;
        s.credits = 10;
        target(s);
        s.offer_when_left_idle = held;
        EXPECT_EQ(shown(s).buy_bonus_look.text, "BUY BONUS\n(1,200 CR)") << "the offer held, disabled";
        EXPECT_FALSE(shown(s).buy_bonus_enabled);
    }
}

// During a base spin the bet buttons keep what the refresh before the spin decided.
TEST(Dashboard, BetButtonsKeepTheirStateDuringABaseSpin) {
    PlayState s = start_state();
    s.bet_amount = 25;
    s.is_spinning = true;
    // Bet 25 is the lowest, so decreasing is off and increasing on, as an idle refresh at that bet
    // decides; only the spin button is off.
    const DashboardLook v = shown(s);
    EXPECT_FALSE(v.bet_dec_enabled);
    EXPECT_TRUE(v.bet_inc_enabled);
    EXPECT_FALSE(v.spin_enabled);
}

TEST(Dashboard, AuditLineOfTheCurrentCombo) {
    const struct {
        AuditLine audit;
        const char* text;
    } cases[] = {
        {{0, 95, 0, 0, 0.0}, "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]"},
        {{0, 95, 1234567, 1200000, 1200000.0 / 1234567.0 * 100.0},
         "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 1,234,567 | OUT: 1,200,000 | RTP: 97.20%]"},
        {{2, 88, 0, 0, 0.0}, "1024 WAYS • EXTREME MODE (88% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]"},
        {{2, 88, 3, 1, 100.0 / 3.0}, "1024 WAYS • EXTREME MODE (88% TARGET) [IN: 3 | OUT: 1 | RTP: 33.33%]"},
    };
    // The last figure is out / in × 100 with two decimals: 1,200,000 / 1,234,567 gives 97.20 and 1
    // / 3 gives 33.33; a zero stake is passed as 0.0.
    for (const auto& c : cases) EXPECT_EQ(texts::audit_line(c.audit), c.text);

    // The play reads the current combo's money from the store as it stands at the refresh.
    testing::Rig rig;
    // A new rig's store holds nothing, so the first refresh shows zero in and out for CLASSIC at
    // 95%.
    EXPECT_EQ(rig.v.subtitles.back(), cases[0].text);
    // Each combo, named by mode text and RTP, keeps its own totals.
    rig.dir.store->add_stats_for_combo("CLASSIC", 95, 1234567, 1200000);
    rig.dir.store->add_stats_for_combo("EXTREME", 88, 3, 1);
    rig.set_mode(2);
    rig.set_rtp(88);
    // After switching to mode 2 and 88%, the subtitle shows only that combo's 3 in and 1 out.
    EXPECT_EQ(rig.v.subtitles.back(), cases[3].text);
    rig.set_mode(0);
    rig.set_rtp(95);
    // Switching back shows CLASSIC 95's totals, untouched by the EXTREME ones.
    EXPECT_EQ(rig.v.subtitles.back(), cases[1].text);
}

TEST(Dashboard, BonusPriceFollowsBetModeAndRtp) {
    const struct {
        int vol, rtp_idx, bet;
        std::int64_t price;
    } cases[] = {{0, 7, 50, 1200}, {1, 7, 50, 1500}, {2, 7, 50, 1900}, {0, 0, 25, 575}, {2, 11, 500, 20000}};
    // At bet 50 and the same RTP index the price rises with the mode, from 1200 to 1500 to 1900.
    for (const auto& c : cases) {
        PlayState s = start_state();
        s.settings.set_mode(c.vol);
        s.settings.set_rtp_index(c.rtp_idx);
        s.bet_amount = c.bet;
        // The lock is reached and the balance is above every listed price, so the offer is for
        // sale at its price.
        s.spins_without_bonus = BUY_BONUS_LOCK_SPINS;
        s.credits = 1'000'000;
        // The price is read from the dashboard data, before it becomes button text.
        EXPECT_EQ(dashboard_of(s).buy_bonus.count, c.price) << c.vol << " " << c.rtp_idx << " " << c.bet;
    }
}

}  // namespace
}  // namespace slot
