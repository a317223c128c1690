// The machine settings commands, and the guard of every command in each state of a play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "engine/reels.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;
using testing::S;
using K = StatsWrite::Kind;
using InOut = std::pair<std::int64_t, std::int64_t>;

// ---- The guards, state by state ----------------------------------------------------------------

enum class St { idle, spinning, rolling_base, before_panel, trigger_panel, free_spinning, between_free, summary_panel, rolling_bonus };

// Each label is numbered by its step in a play. The free game spinning and the wait between free
// games share step 6.
const char* name_of(St s) {
    switch (s) {
        case St::idle: return "1 idle";
        case St::spinning: return "2 spinning";
        case St::rolling_base: return "3 rolling up a base win";
        case St::before_panel: return "4 waiting before the panel";
        case St::trigger_panel: return "5 trigger panel";
        case St::free_spinning: return "6 a free game spinning";
        case St::between_free: return "6 between free games";
        case St::summary_panel: return "7 summary panel";
        case St::rolling_bonus: return "8 rolling up the bonus";
    }
    return "?";
}

// Three scatters on a grid that otherwise pays nothing: a spin on it triggers the bonus with no
// line win.
Grid trigger_grid() { return testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}); }

// low: the balance ends below the bet in every state (10 credits after a paid spin; at the bonus
// payout a bet raised to 500 at the summary panel), so that only a guard can refuse a top-up.
void bring_to(Rig& rig, St st, bool low = false) {
    auto& m = *rig.m;
    auto& v = rig.v;
    // Spins the trigger grid and advances 1200 ms. The spin has settled, but the phase still reads
    // spinning during the wait before the panel.
    const auto to_panel = [&] {
        rig.grids->push_grid(trigger_grid());
        m.on_spin_button_clicked();
        rig.clock->advance(1200);
    };
    // Each state before the panel returns after the fewest steps that reach it.
    switch (st) {
        case St::idle: return;
        case St::spinning:
            rig.grids->push_grid(testing::no_win_grid());
            m.on_spin_button_clicked();
            return;
        case St::rolling_base:
            rig.grids->push_grid(testing::paddle_line(2));
            m.on_spin_button_clicked();
            rig.clock->advance(1200);
            return;
        case St::before_panel: to_panel(); return;
        default: break;
    }
    to_panel();
    // Another 5000 ms ends the wait, and the trigger panel shows.
    rig.clock->advance(5000);
    if (st == St::trigger_panel) return;
    // One no-win grid is queued for each free game played, eight in all, so the free games draw
    // nothing unscripted.
    for (int i = 0; i < 8; ++i) rig.grids->push_grid(testing::no_win_grid());
    m.on_press_start();
    if (st == St::free_spinning) return;
    // 2400 ms settles the first free game and leaves the wait before the next.
    rig.clock->advance(2400);
    if (st == St::between_free) return;
    // The second panel shown is the summary, after the trigger panel.
    rig.run_until([&] { return v.panels_shown.size() == 2; });
    if (st == St::summary_panel) return;
    // The bet is raised at the summary panel, where the table accepts bet changes.
    if (low) rig.set_bet(MAX_BET);
    // Collecting starts the roll-up of the bonus payout.
    m.on_collect();
}

// Everything a command could change.
struct Snapshot {
    // lock holds spins_without_bonus; vol, rtp and free hold the mode, the RTP index and the free
    // games left.
    std::int64_t credits, lock;
    int bet, vol, rtp, free;
    bool spinning, rolling;
    std::size_t writes, dialogs, draws, statuses, panels;
    // The defaulted equality compares every field, so any change counts as the command being
    // accepted.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snap(const Rig& rig) {
    const auto& m = *rig.m;
    const auto& v = rig.v;
    return {m.state().credits, m.state().spins_without_bonus, m.state().bet_amount, m.state().settings.mode(), m.state().settings.rtp_index(), m.state().free_spins_left,
            m.state().is_spinning, m.state().is_rolling_up, v.writes.size(), rig.dialogs->shown.size(),
            rig.grids->draw_calls.size(), v.statuses.size(), v.panels_shown.size()};
}

TEST(Guards, EveryCommandInEveryState) {
    struct Command {
        const char* name;
        std::function<void(PlayController&)> run;
    };
    const Command commands[] = {
        {"SPIN", [](auto& m) { m.on_spin_button_clicked(); }},
        {"BUY BONUS", [](auto& m) { m.buy_bonus_feature(); }},
        {"bet +", [](auto& m) { m.increase_bet(); }},
        {"bet -", [](auto& m) { m.decrease_bet(); }},
        {"MODE", [](auto& m) { m.toggle_volatility(); }},
        {"RTP up", [](auto& m) { m.increase_rtp(); }},
        {"RTP down", [](auto& m) { m.decrease_rtp(); }},
        {"RESET", [](auto& m) { m.reset_current_combo_stats(); }},
        {"RESET ALL", [](auto& m) { m.reset_all_stats(); }},
        {"TOP UP", [](auto& m) { m.top_up_credits(); }},
    };
    // Accepted (true) or refused (false), in the order of the commands above. SPIN during a
    // roll-up is accepted as a skip. While a panel is shown the machine is busy for SPIN, BUY
    // BONUS and TOP UP, so no spin can start under a panel.
    // The guards read the phase alone: the wait before the trigger panel is still the spin.
    const std::tuple<St, Phase, std::array<bool, 10>> table[] = {
        {St::idle, Phase::idle, {true, true, true, true, true, true, true, true, true, true}},
        {St::spinning, Phase::spinning, {false, false, false, false, false, false, false, false, false, false}},
        {St::rolling_base, Phase::rolling_up, {true, false, false, false, false, false, false, false, false, false}},
        {St::before_panel, Phase::spinning, {false, false, false, false, false, false, false, false, false, false}},
        // The bonus is played at the stake that won it: bet and mode stay as they are at its panel.
        {St::trigger_panel, Phase::trigger_panel, {false, false, false, false, false, true, true, true, true, false}},
        {St::free_spinning, Phase::free_spinning, {false, false, false, false, false, false, false, false, false, false}},
        {St::between_free, Phase::free_game, {true, false, false, false, false, true, true, true, true, false}},
        {St::summary_panel, Phase::summary_panel, {false, false, true, true, true, true, true, true, true, false}},
        {St::rolling_bonus, Phase::payout, {true, false, false, false, false, false, false, false, false, false}},
    };
    for (const auto& [st, phase, expected] : table) {
        for (std::size_t i = 0; i < std::size(commands); ++i) {
            SCOPED_TRACE(std::string(name_of(st)) + ": " + commands[i].name);
            // For TOP UP the balance is below the bet: only the guard can refuse.
            const bool top_up = std::string(commands[i].name) == "TOP UP";
            // The top-up rig starts below the bet: 20 credits at idle, and 60 elsewhere, which a
            // paid spin brings down to 10.
            Rig rig(top_up ? testing::general_ini(st == St::idle ? 20 : 60, 0, 0) : "");
            bring_to(rig, st, top_up);
            ASSERT_EQ(rig.m->phase(), phase) << phase_name(rig.m->phase());
            if (top_up) {
                ASSERT_LT(rig.state().credits, rig.state().bet_amount);
            }
            // Two yes answers are queued so that RESET and RESET ALL confirm and change the audit
            // when their guard lets them through.
            rig.dialogs->answers.assign(2, true);
            const Snapshot before = snap(rig);
            commands[i].run(*rig.m);
            // Accepted means at least one snapshot field changed; refused means none did.
            EXPECT_EQ(!(snap(rig) == before), expected[i]) << (expected[i] ? "should be accepted" : "should be refused");
        }
    }
}

// ---- The commands ---------------------------------------------------------------------------------

// A paid spin without a win, settled: the lock counter counts it.
void spin_once(Rig& rig) {
    // A spin on a no-win grid, advanced 1200 ms to settle it, ends back at idle with the lock
    // counter one higher.
    rig.grids->push_grid(testing::no_win_grid());
    rig.m->on_spin_button_clicked();
    rig.clock->advance(1200);
    ASSERT_EQ(rig.m->phase(), Phase::idle);
}

TEST(Settings, RtpStepsWithinItsBoundsAndRestartsTheLock) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    // 88% is index 0; the eleven steps below reach index 11, 99%.
    rig.set_rtp(88);
    for (int i = 1; i <= 11; ++i) {
        spin_once(rig);
        // One settled spin makes the lock 1, so the reset to 0 after each step is visible.
        ASSERT_EQ(m.state().spins_without_bonus, 1);
        m.increase_rtp();
        EXPECT_EQ(m.state().settings.rtp_index(), i);
        EXPECT_EQ(m.state().spins_without_bonus, 0);
    }
    EXPECT_EQ(rig.status(), "RTP STEPPED UP TO 99%. BUY BONUS RESET TO 80 SPINS.");
    EXPECT_EQ(v.screen.top_row.rtp, "RTP: 99%");
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (99% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    EXPECT_EQ(rig.dir.stats().lock, 0);
    // At the bound: no text, no refresh, no lock restart.
    spin_once(rig);
    const auto statuses = v.statuses.size(), views = v.views.size(), writes = v.writes.size();
    m.increase_rtp();
    EXPECT_EQ(m.state().settings.rtp_index(), 11);
    EXPECT_EQ(m.state().spins_without_bonus, 1);
    EXPECT_EQ(v.statuses.size(), statuses);
    EXPECT_EQ(v.views.size(), views);
    EXPECT_EQ(v.writes.size(), writes);
    m.decrease_rtp();
    EXPECT_EQ(rig.status(), "RTP STEPPED DOWN TO 98%. BUY BONUS RESET TO 80 SPINS.");
    // Back to 88%, to check the lower bound the same way.
    rig.set_rtp(88);
    const auto said = v.statuses.size();
    m.decrease_rtp();
    EXPECT_EQ(m.state().settings.rtp_index(), 0);
    EXPECT_EQ(v.statuses.size(), said) << "nothing at the lower bound either";
    spin_once(rig);
    // Mode 0 is unchanged, so the pools drawn from must be mode 0's whatever the RTP.
    EXPECT_EQ(rig.grids->draw_calls.back().pools, get_calibrated_reel_pools(0)) << "the RTP leaves the pools alone";
}

TEST(Settings, BetStepsWithinItsBoundsAndRefreshesTheControls) {
    // The last argument sets the lock counter to 80, so the lock write after a bet change shows a
    // restart to 0.
    Rig rig(testing::general_ini(5000, 0, 80));
    auto& m = *rig.m;
    auto& v = rig.v;
    m.decrease_bet();
    EXPECT_EQ(m.state().bet_amount, 25);
    EXPECT_EQ(rig.status(), "WAGER DECREASED TO 25 CR. BUY BONUS RESET TO 80 SPINS.");
    EXPECT_EQ(v.screen.bet_text, "25 CR");
    EXPECT_EQ(v.screen.spin_text, "SPIN (25 CR)");
    EXPECT_FALSE(v.screen.bet_dec_enabled);
    EXPECT_EQ(v.screen.buy_bonus_look.text, "LOCKED (80)");
    EXPECT_EQ(v.writes.back(), (StatsWrite{K::lock_counter, 0, {}, 0, 0}));
    const auto statuses = v.statuses.size();
    m.decrease_bet();
    EXPECT_EQ(m.state().bet_amount, 25);
    EXPECT_EQ(v.statuses.size(), statuses);
    // Nineteen steps up from 25 reach the top of 500; the next step changes nothing.
    for (int i = 0; i < 19; ++i) m.increase_bet();
    EXPECT_EQ(m.state().bet_amount, 500);
    EXPECT_EQ(rig.status(), "WAGER INCREASED TO 500 CR. BUY BONUS RESET TO 80 SPINS.");
    EXPECT_FALSE(v.screen.bet_inc_enabled);
    EXPECT_TRUE(v.screen.bet_dec_enabled);
    m.increase_bet();
    EXPECT_EQ(m.state().bet_amount, 500);
}

TEST(Settings, ModeCyclesRebuildsThePoolsAndRestartsTheLock) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    const char* names[] = {"VOLATILE", "EXTREME", "CLASSIC"};
    for (int i = 0; i < 3; ++i) {
        spin_once(rig);
        ASSERT_GT(m.state().spins_without_bonus, 0);
        m.toggle_volatility();
        // The mode index goes 1, 2, 0, matching the names VOLATILE, EXTREME, CLASSIC in turn.
        EXPECT_EQ(m.state().settings.mode(), (i + 1) % 3);
        EXPECT_EQ(v.screen.top_row.mode, "MODE: " + std::string(names[i]));
        EXPECT_EQ(rig.status(), "MACHINE MODE SET TO " + std::string(names[i]) + ". BUY BONUS RESET TO 80 SPINS.");
        // The audit line of the new mode's combo, with what the file holds for it.
        const auto [in, out] = rig.dir.stats().combo(rig.combo());
        // The expected audit line takes the file's IN for the new combo, clamped below at 0, with
        // OUT 0.
        EXPECT_EQ(v.subtitles.back(), "1024 WAYS • " + std::string(names[i]) + " MODE (95% TARGET) [IN: " +
                                          std::to_string(std::max<std::int64_t>(in, 0)) + " | OUT: 0 | RTP: 0.00%]");
        EXPECT_EQ(m.state().spins_without_bonus, 0);
        spin_once(rig);
        EXPECT_EQ(rig.grids->draw_calls.back().pools, get_calibrated_reel_pools((i + 1) % 3)) << "the pools of the mode";
    }
}

TEST(Settings, SpeedSoundAndBrightnessCycleInEveryState) {
    Rig rig;
    auto& m = *rig.m;
    auto& v = rig.v;
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();  // they work during a spin too
    std::vector<QString> texts;
    // Each shows the top row only: the rest of the dashboard stays as the last refresh set it.
    const auto top_row_only = [&v](const auto& toggle) {
        DashboardLook before = v.screen;
        const auto refreshes = v.views.size();
        toggle();
        EXPECT_EQ(v.views.size(), refreshes) << "no dashboard refresh";
        EXPECT_NE(v.screen.top_row, before.top_row);
        before.top_row = v.screen.top_row;
        EXPECT_EQ(v.screen, before);
    };
    for (int i = 0; i < 5; ++i) {
        top_row_only([&] { m.toggle_speed(); });
        texts.push_back(v.screen.top_row.speed);
    }
    EXPECT_EQ(texts, (std::vector<QString>{"SPEED: 3x", "SPEED: 4x", "SPEED: 5x", "SPEED: 6x", "SPEED: 1x"}));
    texts.clear();
    for (int i = 0; i < 4; ++i) {
        top_row_only([&] { m.toggle_sound(); });
        texts.push_back(v.screen.top_row.sound);
        EXPECT_EQ(rig.sounds->level, m.state().settings.sound()) << "the cues' gate is told every level";
        if (m.state().settings.sound() == 0) {
            // Switching to OFF stops the sound and then the tune, and these are the last two cues.
            EXPECT_EQ(rig.sounds->cues.end()[-2], "stop_audio");
            EXPECT_EQ(rig.sounds->cues.end()[-1], "stop_tune");
        }
    }
    EXPECT_EQ(texts, (std::vector<QString>{"VOL: 3", "VOL: OFF", "VOL: 1", "VOL: 2"}));
    EXPECT_EQ(rig.sounds->count("stop_tune"), 1) << "only the switch to OFF stops anything";
    texts.clear();
    for (int i = 0; i < 3; ++i) {
        top_row_only([&] { m.toggle_brightness(); });
        texts.push_back(v.screen.top_row.bright);
    }
    EXPECT_EQ(texts, (std::vector<QString>{"BRIGHT: HIGH", "BRIGHT: LOW", "BRIGHT: MED"}));
    // One theme is applied per toggle, in the same order as HIGH, LOW, MED.
    EXPECT_EQ(v.themes, (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(m.state().is_spinning);
}

TEST(Settings, AuditResetsAskFirstAndTouchOnlyTheirCombos) {
    Rig rig(testing::general_ini(1234, 0, 17));
    auto& m = *rig.m;
    auto& v = rig.v;
    // Two combos with audit values, so a reset of one must leave the other untouched.
    rig.dir.store->add_stats_for_combo("CLASSIC", 95, 500, 300);
    rig.dir.store->add_stats_for_combo("VOLATILE", 90, 70, 20);
    // A marker status, so an answer of no can be shown to add no text.
    v.statuses.push_back("BEFORE");

    rig.dialogs->answers = {false};
    m.reset_current_combo_stats();
    ASSERT_EQ(rig.dialogs->shown.size(), 1u);
    EXPECT_TRUE(rig.dialogs->shown[0].question);
    EXPECT_EQ(rig.dialogs->shown[0].title, "Reset Combo Audit");
    EXPECT_EQ(rig.dialogs->shown[0].text, "Reset Money In / Money Out stats for CLASSIC @ 95% RTP to 0?");
    EXPECT_EQ(rig.status(), "BEFORE") << "no: nothing changes";
    EXPECT_EQ(rig.dir.stats().combo("CLASSIC_95%"), InOut(500, 300));

    rig.dialogs->answers = {true};
    m.reset_current_combo_stats();
    EXPECT_EQ(rig.status(), "STATS FOR CLASSIC @ 95% RTP RESET TO ZERO.");
    auto f = rig.dir.stats();
    EXPECT_EQ(f.combo("CLASSIC_95%"), InOut(0, 0));
    EXPECT_EQ(f.combo("VOLATILE_90%"), InOut(70, 20));
    EXPECT_EQ(v.subtitles.back(), "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 0 | OUT: 0 | RTP: 0.00%]");
    EXPECT_EQ(m.state().credits, 1234);
    EXPECT_EQ(m.state().spins_without_bonus, 17);

    rig.dialogs->answers = {false};
    m.reset_all_stats();
    EXPECT_EQ(rig.dialogs->shown.back().title, "Reset All Stats");
    EXPECT_EQ(rig.dialogs->shown.back().text,
              "Are you sure you want to RESET ALL tracking across all Modes and RTPs to 0?");
    EXPECT_EQ(rig.dir.stats().combo("VOLATILE_90%"), InOut(70, 20));
    rig.dialogs->answers = {true};
    m.reset_all_stats();
    EXPECT_EQ(rig.status(), "ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO.");
    f = rig.dir.stats();
    // Three modes times twelve RTP steps (88 to 99) make 36 combos, every one zeroed, while the
    // balance and lock stay as they were.
    EXPECT_EQ(f.combos.size(), 36u);
    for (const auto& [key, io] : f.combos) EXPECT_EQ(io, InOut(0, 0)) << key;
    EXPECT_EQ(f.balance, 1234);
    EXPECT_EQ(f.lock, 17);
}

// The question box lets timers run: a free game may start while it is open. The reset then does
// not happen in the middle of that spin.
class TimePassingDialogs final : public Dialogs {
public:
    // Answers yes, but first advances the clock by 5000 ms, so pending timers fire while the
    // question is open.
    explicit TimePassingDialogs(VirtualClock& clock) : clock_(clock) {}
    bool ask_yes_no(const Question&) override {
        clock_.advance(5000);
        return true;
    }
    void show_info(const Notice&) override {}

private:
    VirtualClock& clock_;
};

TEST(Settings, ResetAnsweredAfterAFreeGameStartedIsNotMade) {
    testing::StatsDir dir;
    dir.load_fresh();
    auto clock = std::make_shared<VirtualClock>();
    auto grids = std::make_shared<testing::ScriptedGridSource>();
    auto sounds = std::make_shared<testing::RecordingSoundCues>();
    testing::RecordingView v;
    PlayController m(v, Platform{clock, grids, std::make_shared<TimePassingDialogs>(*clock), nullptr, nullptr, sounds, dir.store});
    m.start();
    grids->push_grid(trigger_grid());
    for (int i = 0; i < 8; ++i) grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    // 1200 ms to settle the trigger spin and 5000 ms more for the trigger panel, as bring_to does.
    clock->advance(6200);
    m.on_press_start();
    clock->advance(2400);  // between free games
    ASSERT_FALSE(m.state().is_spinning);
    m.reset_current_combo_stats();
    EXPECT_TRUE(m.state().is_spinning) << "the next free game started while the box was open";
    // The combo keeps the paid spin's stake of 50 in and 0 out: no reset was written.
    EXPECT_EQ(dir.stats().combo("CLASSIC_95%"), InOut(50, 0));
    EXPECT_TRUE(std::none_of(v.writes.begin(), v.writes.end(),
                             [](const StatsWrite& w) { return w.kind == K::reset_combo; }));
}

}  // namespace
}  // namespace slot
