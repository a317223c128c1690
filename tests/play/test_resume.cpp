// Interrupted games: a machine dropped at a chosen moment (as a kill or a crash drops it, without
// its close) and a new one started on the same file must settle the spin or resume the bonus, and
// the money in the file must reconcile with the audit whenever nothing is counting up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/pricing.h"
#include "ui/texts.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;

// A grid with no line win and scatters at (0,0), (1,1) and (2,2); it starts the bonus and pays a
// scatter amount, which the tests compute with pay_of(..., false).
Grid trigger_grid() { return testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}); }

// Reads the file's bytes in binary mode, so comparing it with the edited text is exact.
std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Drops the machine without closing it and starts a new one on what the file holds.
void restart(Rig& rig) { rig.restart(); }

// Balance = start − money in + money out, once nothing is left to count up or collect.
void expect_reconciled(const Rig& rig, const std::string& combo) {
    // The start is 5000: one stake of 50 with a win of 200 must leave 5000 - 50 + 200 = 5150. The
    // resume record must also be gone.
    const auto f = rig.dir.stats();
    const auto [in, out] = f.combo(combo);
    EXPECT_EQ(f.balance, 5000 - in + out) << "in " << in << ", out " << out;
    EXPECT_FALSE(f.resume);
}

bool idle(const PlayController& m) { return m.phase() == Phase::idle; }

// Formats a count the same way the dialog texts do, so the expected sentences match them.
std::string number_of(std::int64_t v) { return texts::number(v).toStdString(); }

TEST(Resume, SpinDroppedWhileTheReelsTurnIsSettledWithItsGridAndNoNewBet) {
    Rig rig;
    const std::string combo = rig.combo();
    const Grid g = testing::paddle_line(4);
    rig.grids->push_grid(g);
    rig.m->on_spin_button_clicked();
    // After 100 ms the reels still turn.
    rig.clock->advance(100);  // reels still turning
    // A resume record is already in the file, and the stake is already taken from the balance.
    EXPECT_TRUE(rig.dir.stats().resume);
    EXPECT_EQ(rig.dir.stats().balance, 4950);

    restart(rig);
    EXPECT_EQ(rig.m->state().credits, 4950);
    EXPECT_EQ(rig.status(), "RESUMING INTERRUPTED SPIN: SETTLING ITS RESULT.");
    // While the spin is settled no other game can start.
    EXPECT_TRUE(rig.m->state().is_spinning) << "nothing else starts while the spin is settled";
    ASSERT_TRUE(rig.run_until([&] { return !rig.m->state().is_spinning && !rig.m->state().is_rolling_up; }));
    const std::int64_t win = testing::pay_of(g, false);
    ASSERT_GT(win, 0);
    EXPECT_EQ(rig.m->state().credits, 4950 + win);
    // Settling uses the grid kept in the record; it draws nothing new.
    EXPECT_TRUE(rig.grids->draw_calls.size() == 1u) << "no second draw";
    EXPECT_EQ(rig.dir.stats().combo(combo), (std::pair<std::int64_t, std::int64_t>{50, win}));
    expect_reconciled(rig, combo);
}

TEST(Resume, WinDroppedWhileCountingUpIsPaid) {
    Rig rig;
    const std::string combo = rig.combo();
    const Grid g = testing::paddle_line(5);
    rig.grids->push_grid(g);
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->state().is_rolling_up; }));
    const std::int64_t win = testing::pay_of(g, false);
    // The file's balance does not count the win until the roll-up ends.
    EXPECT_EQ(rig.dir.stats().balance, 4950) << "the balance waits for the roll-up";

    restart(rig);
    // The status names the win that will be paid.
    EXPECT_EQ(rig.status(), "RESUMING INTERRUPTED WIN: +" + std::to_string(win) + " CREDITS.");
    ASSERT_TRUE(rig.run_until([&] { return !rig.m->state().is_rolling_up; }));
    EXPECT_EQ(rig.m->state().credits, 4950 + win);
    expect_reconciled(rig, combo);
}

TEST(Resume, BonusGoesOnFromEachPhase) {
    // Each row drops the machine at a different moment of one bonus; every restart must end with
    // the same money as the bonus played through.
    enum class At { trigger_wait, trigger_panel, free_game_reels, between_free_games, summary_panel, payout };
    for (const At at : {At::trigger_wait, At::trigger_panel, At::free_game_reels, At::between_free_games,
                        At::summary_panel, At::payout}) {
        SCOPED_TRACE(static_cast<int>(at));
        Rig rig;
        const std::string combo = rig.combo();
        // The draws queue up a trigger, two paying free games, then no-win grids for any later
        // free games.
        rig.grids->push_grid(trigger_grid());
        const Grid fg1 = testing::paddle_line(3), fg2 = testing::paddle_line(4), rest = testing::no_win_grid();
        for (const Grid& g : {fg1, fg2}) rig.grids->push_grid(g);
        for (int i = 0; i < 8; ++i) rig.grids->push_grid(rest);
        auto& m0 = *rig.m;
        m0.on_spin_button_clicked();
        const auto until = [&](auto pred) { ASSERT_TRUE(rig.run_until(pred)); };
        switch (at) {
            // The trigger_wait stop ends when the spin stops or after 2000 ms of clock.
            case At::trigger_wait: until([&] { return !rig.m->state().is_spinning || rig.clock->now_ms() > 2000; }); break;
            default: until([&] { return rig.m->state().bonus_overlay.has_value(); }); break;
        }
        // This relies on the enum order: every stop from free_game_reels on first presses START on
        // the trigger panel.
        if (at >= At::free_game_reels) {
            rig.m->on_press_start();
            // The free games the trigger awarded, kept to tell when the first one has ended.
            const int awarded = rig.m->state().free_spins_left;
            // 50 ms into the first free game's reels.
            if (at == At::free_game_reels) rig.clock->advance(50);
            if (at == At::between_free_games)
                until([&] { return !rig.m->state().is_spinning && rig.m->state().free_spins_left == awarded - 1; });
            if (at >= At::summary_panel)
                until([&] { return rig.m->state().bonus_overlay && rig.m->state().bonus_overlay->kind == BonusPanel::Kind::summary; });
            if (at == At::payout) {
                // Collecting starts the payout; 100 ms later it is still counting up.
                rig.m->on_collect();
                rig.clock->advance(100);
            }
        }
        // Kept before the restart, so the status text can be checked against it.
        const int left = rig.m->state().free_spins_left;
        restart(rig);
        if (at == At::between_free_games) {
            EXPECT_EQ(rig.status(), "RESUMING INTERRUPTED BONUS: " + std::to_string(left) + " FREE GAMES LEFT");
        }
        // Play on to the end as a player would.
        until([&] {
            if (rig.m->state().bonus_overlay && rig.m->state().bonus_overlay->kind == BonusPanel::Kind::trigger) rig.m->on_press_start();
            if (rig.m->state().bonus_overlay && rig.m->state().bonus_overlay->kind == BonusPanel::Kind::summary) rig.m->on_collect();
            return idle(*rig.m) && rig.clock->next_due_in() < 0;
        });
        const std::int64_t scatter = testing::pay_of(trigger_grid(), false);
        // Expected total: the scatter pay of the trigger grid plus the two free games priced as
        // bonus games.
        const std::int64_t total = scatter + testing::pay_of(fg1, true) + testing::pay_of(fg2, true);
        EXPECT_EQ(rig.m->state().credits, 4950 + total);
        EXPECT_EQ(rig.dir.stats().combo(combo), (std::pair<std::int64_t, std::int64_t>{50, total}));
        expect_reconciled(rig, combo);
        // A resumed game shows no dialog; only a refused record does.
        EXPECT_TRUE(rig.dialogs->shown.empty());
    }
}

// Where a session is dropped, for the refused-record cases.
enum class Stop { paid_reels, base_win, trigger_wait, trigger_panel, free_reels, between_free, summary, payout, bought_reels };

// The names are indexed by the Stop value, so their order must match the enum.
const char* name_of(Stop s) {
    static const char* names[] = {"paid reels", "base win counting up", "wait before the trigger panel",
                                  "trigger panel", "free game reels", "between free games", "summary panel",
                                  "payout counting up", "bought spin reels"};
    return names[static_cast<int>(s)];
}

// Plays to the stop (the bonus with two paying free games), leaving the machine running there.
void play_to(Rig& rig, Stop stop) {
    auto& m = *rig.m;
    const auto until = [&](auto pred) { ASSERT_TRUE(rig.run_until(pred)); };
    // The base stops spin a paying grid, then stop while the reels turn or while the win counts
    // up.
    if (stop == Stop::paid_reels || stop == Stop::base_win) {
        rig.grids->push_grid(testing::paddle_line(5));
        m.on_spin_button_clicked();
        if (stop == Stop::paid_reels) rig.clock->advance(100);
        else until([&] { return m.state().is_rolling_up; });
        return;
    }
    // A bought spin needs the lock already reached; the calling test gives these rows a file that
    // holds it.
    if (stop == Stop::bought_reels) {
        ASSERT_GE(m.state().spins_without_bonus, BUY_BONUS_LOCK_SPINS) << "the rig's file holds the lock";
        rig.grids->push_grid(testing::no_win_grid());
        m.buy_bonus_feature();
        rig.clock->advance(100);
        return;
    }
    rig.grids->push_grid(trigger_grid());
    for (const Grid& g : {testing::paddle_line(3), testing::paddle_line(4)}) rig.grids->push_grid(g);
    // Spare no-win grids cover any further free games.
    for (int i = 0; i < 20; ++i) rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    // 2000 ms after the triggering spin, before the trigger panel is answered.
    if (stop == Stop::trigger_wait) {
        rig.clock->advance(2000);
        return;
    }
    until([&] { return m.phase() == Phase::trigger_panel; });
    if (stop == Stop::trigger_panel) return;
    m.on_press_start();
    if (stop == Stop::free_reels) {
        rig.clock->advance(50);
        return;
    }
    until([&] { return m.phase() == Phase::free_game; });
    if (stop == Stop::between_free) return;
    until([&] { return m.phase() == Phase::summary_panel; });
    if (stop == Stop::summary) return;
    m.on_collect();
    rig.clock->advance(100);
}

// Each way a record comes to be refused, as a change to the file's text; returns the credits
// the change added to the balance.
enum class Refusal { balance_edited, checksum_broken, unknown_key, section_twice };

// record_at is where the "[resume]" section starts; the cases edit relative to it.
std::int64_t refuse(std::string& text, Refusal how) {
    const auto record_at = text.find("[resume]\n");
    switch (how) {
        case Refusal::balance_edited: {
            // 16 is the length of "banked_amount = ". For example, "banked_amount = 4950" becomes
            // "banked_amount = 5950", and 1000 is returned.
            const auto at = text.find("banked_amount = ");
            const auto eol = text.find('\n', at);
            const std::int64_t was = std::stoll(text.substr(at + 16, eol - at - 16));
            text.replace(at, eol - at, "banked_amount = " + std::to_string(was + 1000));
            return 1000;
        }
        case Refusal::checksum_broken: {
            // The search starts at the record, so the check line edited is the one inside it.
            const auto at = text.find("check = ", record_at);
            text.replace(at, text.find('\n', at) - at, "check = 0");
            return 0;
        }
        // 9 is the length of "[resume]\n", so the unknown key lands as the record's first line.
        case Refusal::unknown_key: text.insert(record_at + 9, "version_note = hand edit\n"); return 0;
        // Appends a copy of the text from the record to the end, so the section appears twice.
        case Refusal::section_twice: text += text.substr(record_at); return 0;
    }
    return 0;
}

TEST(Resume, RefusedRecordOfEveryKindIsSettledAndTheFileReconciles) {
    const std::int64_t scatter = testing::pay_of(trigger_grid(), false);
    const std::int64_t total = scatter + testing::pay_of(testing::paddle_line(3), true) +
                               testing::pay_of(testing::paddle_line(4), true);
    const std::int64_t win = testing::pay_of(testing::paddle_line(5), false);
    // The price of a bought bonus at bet 50, for the expected sentence.
    const std::int64_t price = bonus_price(50, Combo{});
    const std::string called_off = "Its bonus was called off: the stake of 50 credits was returned and the bonus bank cleared.";
    const std::pair<Stop, std::string> stops[] = {
        {Stop::paid_reels, "Its spin was called off and the stake of 50 credits returned."},
        {Stop::bought_reels, "Its bought bonus was called off and the price of " + number_of(price) + " credits returned."},
        {Stop::base_win, "Its win of " + number_of(win) + " credits was paid into the balance."},
        {Stop::trigger_wait, called_off},
        {Stop::trigger_panel, called_off},
        {Stop::free_reels, called_off},
        {Stop::between_free, called_off},
        {Stop::summary, "Its bonus payout of " + number_of(total) + " credits was paid into the balance."},
        {Stop::payout, "Its bonus payout of " + number_of(total) + " credits was paid into the balance."},
    };
    // Each of the 9 stops is paired with each of the 4 refusals.
    for (const auto& [stop, sentence] : stops) {
        for (const Refusal how : {Refusal::balance_edited, Refusal::checksum_broken, Refusal::unknown_key, Refusal::section_twice}) {
            SCOPED_TRACE(std::string(name_of(stop)) + ", refusal " + std::to_string(static_cast<int>(how)));
            // Only the bought-spin stop needs a file already holding the lock.
            Rig rig(stop == Stop::bought_reels ? testing::general_ini(5000, 0, BUY_BONUS_LOCK_SPINS) : "");
            const std::string combo = rig.combo();
            play_to(rig, stop);
            // The controller is destroyed before its file is edited.
            rig.m.reset();
            std::string text = file_text(rig.dir.file());
            ASSERT_NE(text.find("[resume]"), std::string::npos);
            const std::int64_t edit = refuse(text, how);
            // The edited text replaces the file, cut to its new length.
            std::ofstream(rig.dir.file(), std::ios::binary | std::ios::trunc) << text;

            // restart() returns false: the refused record resumes nothing.
            EXPECT_FALSE(rig.restart());
            // Runs whatever is due at once, such as the dialog.
            rig.clock->advance(0);
            EXPECT_TRUE(idle(*rig.m));
            ASSERT_EQ(rig.dialogs->shown.size(), 1u);
            EXPECT_EQ(rig.dialogs->shown[0].title, "Interrupted Game");
            // The sentence for this stop stands as its own paragraph in the dialog text.
            EXPECT_NE(rig.dialogs->shown[0].text.find("\n\n" + sentence + "\n\n"), std::string::npos)
                << rig.dialogs->shown[0].text;
            // The refused file is kept beside it as .bak with the edited text byte for byte.
            EXPECT_EQ(file_text(rig.dir.file().string() + ".bak"), text);
            const auto f = rig.dir.stats();
            const auto [in, out] = f.combo(combo);
            // Credits added by hand stay in the balance; apart from them, the file reconciles with
            // the audit.
            EXPECT_EQ(f.balance, 5000 + edit - in + out) << "in " << in << ", out " << out;
            // Every refusal clears the bonus bank, in the file and in the state.
            EXPECT_EQ(f.bank, 0);
            EXPECT_FALSE(f.resume);
            EXPECT_EQ(rig.m->state().credits, f.balance);
            EXPECT_EQ(rig.m->state().accumulated_bonus_bank, 0);
        }
    }
}

TEST(Resume, ClosedMachineLeavesNothingToResumeButAGameInPlay) {
    Rig rig;
    rig.grids->push_grid(testing::paddle_line(5));
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->state().is_rolling_up; }));
    // Closing while the win counts up.
    rig.m->close_machine();
    // The close wrote the whole win, so no record is left.
    EXPECT_FALSE(rig.dir.stats().resume) << "the close wrote the whole win";
    restart(rig);
    EXPECT_TRUE(idle(*rig.m));
    EXPECT_EQ(rig.dir.stats().balance, rig.m->state().credits);
}

TEST(Resume, BonusClosedBetweenFreeGamesGoesOnAtTheNextStart) {
    Rig rig;
    rig.grids->push_grid(trigger_grid());
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->state().bonus_overlay.has_value(); }));
    rig.m->on_press_start();
    const int awarded = rig.m->state().free_spins_left;
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::free_game; }));
    rig.m->close_machine();
    // Closing between free games keeps the record, so the bonus can go on.
    EXPECT_TRUE(rig.dir.stats().resume);
    restart(rig);
    // The restart takes up the bonus with one fewer free game than the trigger awarded.
    EXPECT_EQ(rig.m->state().free_spins_left, awarded - 1);
    // The restart finds the settings at Combo(0, 95).
    EXPECT_EQ(rig.m->state().settings.combo(), Combo(0, 95));
    ASSERT_TRUE(rig.run_until([&] { return rig.m->state().bonus_overlay.has_value(); }));
    // The next panel is the summary, so the bonus ends normally.
    EXPECT_EQ(rig.m->state().bonus_overlay->kind, BonusPanel::Kind::summary);
}

}  // namespace
}  // namespace slot
