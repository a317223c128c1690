// Autoplay's decisions: the stop conditions after a settled spin as a table, the run counted down
// to its end, the stops from outside (a click or key, the trigger panel) and the texts.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "play/autoplay.h"
#include "ui/texts.h"

namespace slot {
namespace {

constexpr std::int64_t TOP = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t BOTTOM = std::numeric_limits<std::int64_t>::min();
using R = AutoplayStopReason;

AutoplaySettings all_conditions() {
    AutoplaySettings s;
    s.spins = 25;
    s.stop_on_bonus = true;
    s.stop_on_win = {true, 1000};
    s.stop_below_balance = {true, 3000};
    s.stop_on_loss = {true, 1500};
    return s;
}

struct Case {
    const char* name;
    AutoplaySettings settings;
    std::int64_t start_balance;
    // The settled spin.
    std::int64_t win;
    std::int64_t balance_after;
    bool bonus;
    std::int64_t next_bet;
    std::optional<AutoplayStop> expected;  // nothing: press SPIN again
};

AutoplaySettings only(void (*set)(AutoplaySettings&)) {
    AutoplaySettings s;
    s.spins = 25;
    set(s);
    return s;
}

TEST(Autoplay, StopConditionsAfterASettledSpin) {
    const AutoplaySettings none = only([](AutoplaySettings&) {});
    const AutoplaySettings win = only([](AutoplaySettings& s) { s.stop_on_win = {true, 1000}; });
    const AutoplaySettings below = only([](AutoplaySettings& s) { s.stop_below_balance = {true, 3000}; });
    const AutoplaySettings loss = only([](AutoplaySettings& s) { s.stop_on_loss = {true, 1500}; });
    const AutoplaySettings bonus = only([](AutoplaySettings& s) { s.stop_on_bonus = true; });
    // Conditions that are off keep their amounts and are not applied.
    const AutoplaySettings off = only([](AutoplaySettings& s) {
        s.stop_on_win = {false, 1};
        s.stop_below_balance = {false, TOP};
        s.stop_on_loss = {false, 1};
    });

    const std::vector<Case> cases = {
        {"nothing met", all_conditions(), 5000, 100, 4950, false, 50, std::nullopt},
        {"no conditions, a loss", none, 5000, 0, 50, false, 50, std::nullopt},
        {"conditions off", off, 5000, 5000, 50, false, 50, std::nullopt},
        {"win just below", win, 5000, 999, 5949, false, 50, std::nullopt},
        {"win reaches", win, 5000, 1000, 5950, false, 50, AutoplayStop{R::win_reached, 1000, 1000}},
        {"win above", win, 5000, 40000, 44950, false, 50, AutoplayStop{R::win_reached, 40000, 1000}},
        {"balance at limit", below, 5000, 0, 3000, false, 50, std::nullopt},
        {"balance below", below, 5000, 0, 2999, false, 50, AutoplayStop{R::balance_below, 2999, 3000}},
        {"loss just below", loss, 5000, 0, 3501, false, 50, std::nullopt},
        {"loss reaches", loss, 5000, 0, 3500, false, 50, AutoplayStop{R::loss_reached, 1500, 1500}},
        {"a gain is no loss", loss, 5000, 900, 5850, false, 50, std::nullopt},
        {"bonus with on any bonus", bonus, 5000, 0, 4950, true, 50, AutoplayStop{R::bonus, 0, 0}},
        // Without it autoplay runs on to the trigger panel (at_trigger_panel ends it).
        {"bonus without on any bonus", none, 5000, 0, 4950, true, 50, std::nullopt},
        {"bet not covered", none, 5000, 0, 49, false, 50, AutoplayStop{R::cannot_cover_bet, 50, 0}},
        {"bet exactly covered", none, 5000, 0, 500, false, 500, std::nullopt},
        // Several at once: the player's own conditions first, in the dialog's order.
        {"all met: bonus first", all_conditions(), 5000, 2000, 10, true, 50, AutoplayStop{R::bonus, 0, 0}},
        {"win before balance", all_conditions(), 5000, 2000, 10, false, 50, AutoplayStop{R::win_reached, 2000, 1000}},
        {"balance before loss", all_conditions(), 5000, 0, 10, false, 50, AutoplayStop{R::balance_below, 10, 3000}},
        {"condition before the bet", loss, 5000, 0, 10, false, 50, AutoplayStop{R::loss_reached, 4990, 1500}},
        // Money at the ends of the range: the loss saturates instead of wrapping to a gain.
        {"loss saturates", loss, TOP, 0, BOTTOM, false, 50, AutoplayStop{R::loss_reached, TOP, 1500}},
        {"gain to the top", loss, 50, TOP, TOP, false, 50, std::nullopt},
        {"huge win", win, 50, TOP, TOP, false, 50, AutoplayStop{R::win_reached, TOP, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Autoplay a;
        ASSERT_EQ(a.start(c.settings, c.start_balance, 50), std::nullopt);
        EXPECT_EQ(a.after_spin(c.win, c.balance_after, c.bonus, c.next_bet), c.expected);
        EXPECT_EQ(a.running(), !c.expected.has_value());
        EXPECT_EQ(a.last_stop(), c.expected);
    }
}

TEST(Autoplay, CountsDownToTheLastSpin) {
    Autoplay a;
    AutoplaySettings s;
    s.spins = 10;
    EXPECT_EQ(a.remaining(), 0) << "not running";
    ASSERT_EQ(a.start(s, 5000, 50), std::nullopt);
    EXPECT_EQ(a.remaining(), 10) << "SPIN reads STOP (10)";
    std::int64_t balance = 5000;
    for (int spin = 1; spin < 10; ++spin) {
        balance -= 50;
        ASSERT_EQ(a.after_spin(0, balance, false, 50), std::nullopt) << spin;
        EXPECT_EQ(a.remaining(), 10 - spin);
    }
    EXPECT_EQ(a.remaining(), 1);
    // The last spin ends the run even when it also leaves too little for the next bet.
    EXPECT_EQ(a.after_spin(0, 10, false, 50), (AutoplayStop{R::spins_done, 10, 0}));
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.remaining(), 0);
    // After the end nothing more is decided.
    EXPECT_EQ(a.after_spin(5000, 0, true, 50), std::nullopt);
    EXPECT_EQ(a.stop_by_player(), std::nullopt);
    EXPECT_EQ(a.at_trigger_panel(), std::nullopt);
    EXPECT_EQ(a.last_stop(), (AutoplayStop{R::spins_done, 10, 0}));
}

TEST(Autoplay, StopsFromOutsideTheSpin) {
    AutoplaySettings s;
    s.spins = 250;
    Autoplay a;
    ASSERT_EQ(a.start(s, 5000, 50), std::nullopt);
    EXPECT_EQ(a.stop_by_player(), (AutoplayStop{R::player, 0, 0}));
    EXPECT_FALSE(a.running());

    // A trigger without "on any bonus": the run waits for the panel, counting nothing more.
    ASSERT_EQ(a.start(s, 5000, 50), std::nullopt);
    ASSERT_EQ(a.after_spin(0, 4950, true, 50), std::nullopt);
    EXPECT_TRUE(a.running());
    EXPECT_EQ(a.remaining(), 249);
    EXPECT_EQ(a.after_spin(0, 4950, false, 50), std::nullopt);
    EXPECT_EQ(a.remaining(), 249);
    EXPECT_EQ(a.at_trigger_panel(), (AutoplayStop{R::trigger_panel, 0, 0}));
    EXPECT_FALSE(a.running());

    // A new run starts afresh: its own count, its own start balance for the loss.
    s.spins = 25;
    s.stop_on_loss = {true, 100};
    ASSERT_EQ(a.start(s, 1000, 50), std::nullopt);
    EXPECT_EQ(a.last_stop(), std::nullopt);
    EXPECT_EQ(a.remaining(), 25);
    EXPECT_EQ(a.after_spin(0, 950, false, 50), std::nullopt);
    EXPECT_EQ(a.after_spin(0, 900, false, 50), (AutoplayStop{R::loss_reached, 100, 100}));
}

TEST(Autoplay, StartRefusesWhatCannotRun) {
    Autoplay a;
    AutoplaySettings s;
    EXPECT_EQ(a.start(s, 49, 50), (AutoplayStop{R::cannot_cover_bet, 50, 0}));
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.start(s, 50, 50), std::nullopt);
    // A condition already met stops before the first spin; it comes before the bet.
    AutoplaySettings below = s;
    below.stop_below_balance = {true, 1000};
    EXPECT_EQ(a.start(below, 999, 50), (AutoplayStop{R::balance_below, 999, 1000}));
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.start(below, 40, 50), (AutoplayStop{R::balance_below, 40, 1000}));
    EXPECT_EQ(a.start(below, 1000, 50), std::nullopt);

    for (int spins : {0, 1, 11, 251, -10}) {
        s.spins = spins;
        EXPECT_FALSE(autoplay_settings_valid(s)) << spins;
        EXPECT_EQ(a.start(s, 5000, 50), (AutoplayStop{R::invalid_settings, 0, 0})) << spins;
    }
    for (int spins : AUTOPLAY_SPIN_CHOICES) {
        s.spins = spins;
        EXPECT_TRUE(autoplay_settings_valid(s)) << spins;
    }
    s.spins = 50;
    for (AmountCondition AutoplaySettings::*c :
         {&AutoplaySettings::stop_on_win, &AutoplaySettings::stop_below_balance, &AutoplaySettings::stop_on_loss}) {
        AutoplaySettings t = s;
        (t.*c) = {true, 0};
        EXPECT_FALSE(autoplay_settings_valid(t));
        (t.*c) = {false, 0};  // an amount that is off is not looked at
        EXPECT_TRUE(autoplay_settings_valid(t));
        (t.*c) = {true, 1};
        EXPECT_TRUE(autoplay_settings_valid(t));
    }
}

TEST(Autoplay, Texts) {
    const std::vector<std::pair<AutoplayStop, std::string>> texts = {
        {{R::spins_done, 250, 0}, "AUTOPLAY DONE: 250 SPINS PLAYED"},
        {{R::player, 0, 0}, "AUTOPLAY STOPPED"},
        {{R::bonus, 0, 0}, "AUTOPLAY STOPPED: BONUS TRIGGERED"},
        {{R::trigger_panel, 0, 0}, "AUTOPLAY STOPPED: START YOUR FREE SPINS"},
        {{R::win_reached, 12500, 10000}, "AUTOPLAY STOPPED: WIN 12,500 CR (LIMIT 10,000)"},
        {{R::balance_below, 950, 1000}, "AUTOPLAY STOPPED: BALANCE 950 CR (LIMIT 1,000)"},
        {{R::loss_reached, -5, 1}, "AUTOPLAY STOPPED: LOSS -5 CR (LIMIT 1)"},
        {{R::loss_reached, TOP, TOP},
         "AUTOPLAY STOPPED: LOSS 9,223,372,036,854,775,807 CR (LIMIT 9,223,372,036,854,775,807)"},
        {{R::cannot_cover_bet, 500, 0}, "AUTOPLAY STOPPED: NOT ENOUGH CREDITS FOR 500 CR"},
        {{R::invalid_settings, 0, 0}, "AUTOPLAY NOT STARTED"},
    };
    for (const auto& [stop, text] : texts) EXPECT_EQ(texts::autoplay_stop(stop).toStdString(), text);
    EXPECT_EQ(texts::autoplay_button(250), "STOP (250)");
    EXPECT_EQ(texts::autoplay_button(0), "STOP (0)");
    EXPECT_EQ(texts::autoplay_button(-3), "STOP (0)");
}

}  // namespace
}  // namespace slot
