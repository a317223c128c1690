// The dashboard refresh: every row of its tables, read from play states, and the audit line.
#include <gtest/gtest.h>

#include <functional>

#include "play/play_controller.h"
#include "store/stats_store.h"
#include "tests/support/recording_view.h"

namespace slot {
namespace {


// What an idle base game at 5000 credits, bet 50, lock at 0 shows.
DashboardView idle_view() {
    DashboardView v;
    v.top_row = TopRowTexts{"VOL: 2", "BRIGHT: MED", "MODE: CLASSIC", "SPEED: 2x", "RTP: 95%"};
    v.credits_text = "5000";
    v.bet_text = "50 CR";
    v.win_text = "0";
    v.bonus_text = "0";
    v.mode_look = LabelLook{"BASE GAME", "#40C4FF"};
    v.buy_bonus_look = ButtonLook{"LOCKED (80)", "#212121", "#757575"};
    v.buy_bonus_enabled = false;
    v.spin_text = "SPIN (50 CR)";
    v.spin_background = "#00E676";
    v.spin_enabled = true;
    v.bet_dec_enabled = true;
    v.bet_inc_enabled = true;
    v.topup_enabled = false;
    v.topup_background = "#1C2E24";
    v.topup_foreground = "#526E60";
    return v;
}

struct Case {
    const char* name;
    std::function<void(PlayState&)> state;
    std::function<void(DashboardView&)> expect;  // changes to idle_view()
};

class Dashboard : public ::testing::Test {
protected:
    void SetUp() override { dir_.load_fresh(); }
    testing::StatsDir dir_;
};

TEST_F(Dashboard, RowsByPlayState) {
    // Not idle: the buy button shows the offer (here none was held: the state's own), disabled.
    const auto busy_buy = [](DashboardView& v) { v.buy_bonus_enabled = false; };
    const Case cases[] = {
        {"idle at start", [](PlayState&) {}, [](DashboardView&) {}},
        {"lock one short", [](PlayState& s) { s.spins_without_bonus = 79; },
         [](DashboardView& v) { v.buy_bonus_look.text = "LOCKED (1)"; }},
        {"lock reached, price covered",
         [](PlayState& s) { s.spins_without_bonus = 80; },
         [](DashboardView& v) {
             v.buy_bonus_look = ButtonLook{"BUY BONUS\n(1,200 CR)", "#E65100", "#FFFFFF"};
             v.buy_bonus_enabled = true;
         }},
        {"lock far past 80 is not capped",
         [](PlayState& s) { s.spins_without_bonus = 5000; },
         [](DashboardView& v) {
             v.buy_bonus_look = ButtonLook{"BUY BONUS\n(1,200 CR)", "#E65100", "#FFFFFF"};
             v.buy_bonus_enabled = true;
         }},
        {"balance exactly the price",
         [](PlayState& s) {
             s.spins_without_bonus = 80;
             s.credits = 1200;
             s.display_credits = 1200;
         },
         [](DashboardView& v) {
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
         [](DashboardView& v) {
             v.credits_text = "1199";
             v.buy_bonus_look = ButtonLook{"NEED 1,200 CR", "#37474F", "#FF8A80"};
         }},
        {"price compared with the true balance, not the shown one",
         [](PlayState& s) {
             s.spins_without_bonus = 80;
             s.credits = 1199;
             s.display_credits = 1300;
         },
         [](DashboardView& v) {
             v.credits_text = "1300";
             v.buy_bonus_look = ButtonLook{"NEED 1,200 CR", "#37474F", "#FF8A80"};
         }},
        {"highest price with group separators",
         [](PlayState& s) {
             s.settings.set_mode(2);
             s.settings.set_rtp_index(11);
             s.bet_amount = 500;
             s.spins_without_bonus = 80;
             s.credits = 19999;
             s.display_credits = 19999;
         },
         [](DashboardView& v) {
             v.top_row.mode = "MODE: EXTREME";
             v.top_row.rtp = "RTP: 99%";
             v.credits_text = "19999";
             v.bet_text = "500 CR";
             v.spin_text = "SPIN (500 CR)";
             v.bet_inc_enabled = false;
             v.buy_bonus_look = ButtonLook{"NEED 20,000 CR", "#37474F", "#FF8A80"};
         }},
        {"base spin running",
         [](PlayState& s) { s.is_spinning = true; },
         [&](DashboardView& v) {
             busy_buy(v);
             v.spin_enabled = false;  // the bet buttons as idle had them
         }},
        {"base win rolling up",
         [](PlayState& s) {
             s.is_spinning = true;
             s.is_rolling_up = true;
         },
         [&](DashboardView& v) {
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
         [&](DashboardView& v) {
             busy_buy(v);
             // GAME STATE: a win counts up only in the base game
             v.spin_text = "SKIP / CLAIM ⏩";
             v.spin_background = "#FFA000";
             v.bet_dec_enabled = false;
             v.bet_inc_enabled = false;
         }},
        {"between free games",
         [](PlayState& s) { s.free_spins_left = 3; },
         [&](DashboardView& v) {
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
             s.credits = 10;
             s.display_credits = 10;
         },
         [&](DashboardView& v) {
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
         [](DashboardView& v) {
             v.bet_text = "25 CR";
             v.spin_text = "SPIN (25 CR)";
             v.bet_dec_enabled = false;
         }},
        {"maximum bet", [](PlayState& s) { s.bet_amount = 500; },
         [](DashboardView& v) {
             v.bet_text = "500 CR";
             v.spin_text = "SPIN (500 CR)";
             v.bet_inc_enabled = false;
         }},
        {"balance below the bet offers the top-up",
         [](PlayState& s) {
             s.bet_amount = 25;
             s.credits = 20;
             s.display_credits = 20;
         },
         [](DashboardView& v) {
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
             s.credits = 50;
             s.display_credits = 50;
         },
         [](DashboardView& v) { v.credits_text = "50"; }},
        {"no top-up while spinning",
         [](PlayState& s) {
             s.credits = 20;
             s.display_credits = 20;
             s.is_spinning = true;
         },
         [&](DashboardView& v) {
             busy_buy(v);
             v.credits_text = "20";
             v.spin_enabled = false;  // the bet buttons as idle had them
         }},
        {"shown values round half to even",
         [](PlayState& s) {
             s.display_credits = 4999.5;
             s.display_win = 2.5;
             s.accumulated_bonus_bank = 700;
         },
         [](DashboardView& v) {
             v.credits_text = "5000";
             v.win_text = "2";
             v.bonus_text = "700";
         }},
        {"shown win 3.5 reads 4",
         [](PlayState& s) {
             s.display_credits = 4975;
             s.display_win = 3.5;
         },
         [](DashboardView& v) {
             v.credits_text = "4975";
             v.win_text = "4";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingView v;
        PlayController m(v, dir_.platform());
        m.init_play_state();
        testing::change_state(m, c.state);
        DashboardView want = idle_view();
        c.expect(want);
        m.update_stats();
        ASSERT_EQ(v.views.size(), 1u);
        EXPECT_EQ(v.views[0], want);
        EXPECT_TRUE(v.subtitles.empty()) << "the refresh never touches the audit line";
    }
}

// The buy button keeps the look of the offer the play left idle with through a whole bonus.
TEST_F(Dashboard, BuyButtonKeepsItsLastLookThroughABonus) {
    testing::RecordingView v;
    PlayController m(v, dir_.platform());
    m.init_play_state();
    const auto set = [&m](auto change) { testing::change_state(m, change); };
    set([](PlayState& s) { s.spins_without_bonus = 23; });
    m.update_stats();
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (57)");

    set([](PlayState& s) {
        s.offer_when_left_idle = BuyBonusOffer{s.spins_without_bonus, s.credits, 1200};
        s.spins_without_bonus = 24;  // the 24th paid spin starts and triggers
        s.is_spinning = true;
    });
    m.update_stats();
    set([](PlayState& s) { s.spins_without_bonus = 0; });  // lock restarted at the trigger's settlement
    m.update_stats();
    set([](PlayState& s) {
        s.is_spinning = false;
        s.free_spins_left = 8;
    });
    m.update_stats();
    set([](PlayState& s) { s.is_spinning = true; });
    m.update_stats();
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (57)");
    EXPECT_FALSE(v.screen.buy_bonus_enabled);
    EXPECT_EQ(v.screen.mode_look.text, "FREE (8)");

    set([](PlayState& s) {
        s.is_spinning = false;
        s.free_spins_left = 0;  // collect: the first idle refresh after the bonus
    });
    m.update_stats();
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (80)");
    EXPECT_EQ(v.screen.mode_look.text, "BASE GAME");
}

// Whatever a machine showed before, a refresh in a play state shows what that state says: two
// machines that reach the same state by different ways show the same dashboard.
TEST_F(Dashboard, SameStateSameDashboardWhateverCameBefore) {
    const BuyBonusOffer held{85, 5000, 1200};  // a spin started with the bonus for sale
    const Case targets[] = {
        {"base spin", [&](PlayState& s) { s.is_spinning = true; s.offer_when_left_idle = held; }, nullptr},
        {"trigger panel",
         [&](PlayState& s) {
             s.bonus_overlay = BonusPanel{};
             s.offer_when_left_idle = held;
         },
         nullptr},
        {"between free games",
         [&](PlayState& s) {
             s.free_spins_left = 3;
             s.accumulated_bonus_bank = 61;
             s.offer_when_left_idle = held;
         },
         nullptr},
        {"summary panel",
         [&](PlayState& s) {
             s.bonus_overlay = BonusPanel{};
             s.bonus_overlay->kind = BonusPanel::Kind::summary;
             s.offer_when_left_idle = held;
         },
         nullptr},
    };
    // Two histories that leave different looks on every managed control.
    const std::function<void(PlayState&)> before_a = [](PlayState& s) { s.spins_without_bonus = 85; };
    const std::function<void(PlayState&)> before_b = [](PlayState& s) {
        s.bet_amount = 500;
        s.credits = 10;
        s.display_credits = 10;
        s.free_spins_left = 7;
        s.is_spinning = true;
    };
    for (const Case& t : targets) {
        SCOPED_TRACE(t.name);
        testing::RecordingView va, vb;
        PlayController a(va, dir_.platform()), b(vb, dir_.platform());
        a.init_play_state();
        b.init_play_state();
        testing::change_state(a, before_a);
        a.update_stats();
        testing::change_state(b, before_b);
        b.update_stats();
        ASSERT_NE(va.screen, vb.screen);
        PlayState target = a.state();
        testing::change_state(a, [&](PlayState& s) {
            s = target;
            t.state(s);
        });
        testing::change_state(b, [&](PlayState& s) {
            s = target;
            t.state(s);
        });
        ASSERT_EQ(a.state(), b.state());
        a.update_stats();
        b.update_stats();
        EXPECT_EQ(va.screen, vb.screen);
        EXPECT_EQ(va.screen.buy_bonus_look.text, "BUY BONUS\n(1,200 CR)") << "the offer held, disabled";
        EXPECT_FALSE(va.screen.buy_bonus_enabled);
    }
}

// During a base spin the bet buttons keep what the refresh before the spin decided.
TEST_F(Dashboard, BetButtonsKeepTheirStateDuringABaseSpin) {
    testing::RecordingView v;
    PlayController m(v, dir_.platform());
    m.init_play_state();
    testing::change_state(m, [&](PlayState& s) { s.bet_amount = 25; });
    m.update_stats();
    testing::change_state(m, [&](PlayState& s) { s.is_spinning = true; });
    m.update_stats();
    EXPECT_FALSE(v.screen.bet_dec_enabled);
    EXPECT_TRUE(v.screen.bet_inc_enabled);
    EXPECT_FALSE(v.screen.spin_enabled);
}

TEST_F(Dashboard, AuditLineOfTheCurrentCombo) {
    testing::RecordingView v;
    PlayController m(v, dir_.platform());
    m.refresh_subtitle_line();
    dir_.store->add_stats_for_combo("CLASSIC", 95, 1234567, 1200000);
    m.refresh_subtitle_line();
    testing::change_state(m, [&](PlayState& s) { s.settings.set_mode(2); });
    testing::change_state(m, [&](PlayState& s) { s.settings.set_rtp_index(0); });
    m.refresh_subtitle_line();
    dir_.store->add_stats_for_combo("EXTREME", 88, 3, 1);
    m.refresh_subtitle_line();
    ASSERT_EQ(v.subtitles.size(), 4u);
    EXPECT_EQ(v.subtitles[0], "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    EXPECT_EQ(v.subtitles[1], "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 1,234,567 | OUT: 1,200,000 | RTP: 97.20%]");
    EXPECT_EQ(v.subtitles[2], "1024 WAYS • EXTREME MODE (88% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    EXPECT_EQ(v.subtitles[3], "1024 WAYS • EXTREME MODE (88% TARGET) [IN: 3 | OUT: 1 | RTP: 33.33%]");
    EXPECT_TRUE(v.views.empty()) << "the audit line never refreshes the stat boxes";
}

TEST_F(Dashboard, BonusPriceFollowsBetModeAndRtp) {
    testing::RecordingView v;
    PlayController m(v, dir_.platform());
    m.init_play_state();
    const struct {
        int vol, rtp_idx, bet;
        std::int64_t price;
    } cases[] = {{0, 7, 50, 1200}, {1, 7, 50, 1500}, {2, 7, 50, 1900}, {0, 0, 25, 575}, {2, 11, 500, 20000}};
    for (const auto& c : cases) {
        testing::change_state(m, [&](PlayState& s) { s.settings.set_mode(c.vol); });
        testing::change_state(m, [&](PlayState& s) { s.settings.set_rtp_index(c.rtp_idx); });
        testing::change_state(m, [&](PlayState& s) { s.bet_amount = c.bet; });
        EXPECT_EQ(m.calculate_bonus_cost(), c.price) << c.vol << " " << c.rtp_idx << " " << c.bet;
    }
}

}  // namespace
}  // namespace slot
