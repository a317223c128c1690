// Money at the end of the 64-bit range: every sum that adds to the balance, the bonus bank or the
// lock counter stops at the top instead of wrapping, and the CREDITS box shows exactly what is
// stored also where a double skips whole numbers. And what the player is told about the stats file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/money.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::FileStats;
using testing::read_stats_file;
using testing::Rig;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the stream yields no characters.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest balance a 64-bit signed count can hold: every saturating sum in these tests must
// stop here rather than wrap to a negative value.
constexpr std::int64_t TOP = std::numeric_limits<std::int64_t>::max();
// Above 2^53 a double can no longer hold every whole number, so a count-up done in doubles would
// skip credits; the roll-up tests start just above it.
constexpr std::int64_t TWO_53 = std::int64_t{1} << 53;

// Each row is checked with both operations, e.g. TOP - 10 + 100 stops at TOP while TOP - 10 - 100
// is exact at TOP - 110, and TOP - BOTTOM would overflow and stops at TOP while TOP + BOTTOM is
// exactly -1.
TEST(SaturatingSum, StopsAtTheEndsOfTheRange) {
    constexpr std::int64_t BOTTOM = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t a, b, sum, diff;
    } cases[] = {
        {5000, 250, 5250, 4750},
        {TOP - 10, 100, TOP, TOP - 110},
        {TOP, TOP, TOP, 0},
        {BOTTOM + 5, -100, BOTTOM, BOTTOM + 105},
        {BOTTOM, BOTTOM, BOTTOM, 0},
        {TOP, BOTTOM, -1, TOP},
        {BOTTOM, 1, BOTTOM + 1, BOTTOM},
    };
    // The streamed operands name the failing row, since all rows share one loop.
    for (const auto& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_sub(c.a, c.b), c.diff) << c.a << " - " << c.b;
    }
}

// Runs the roll-up to its end and checks the CREDITS box on every tick: never past the end,
// never going back.
void roll_to_end(Rig& rig, std::int64_t end_val) {
    auto& m = *rig.m;
    auto& v = rig.v;
    // Starting at the lowest value lets the first tick's "never going back" check pass whatever is
    // shown.
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    int ticks = 0;
    // The 2000-tick cap (70,000 ms of virtual time at 35 ms a tick) keeps a roll-up that never
    // ends from hanging the test; the check after the loop then fails instead.
    while (m.state().is_rolling_up && ticks < 2000) {
        // Parsing the text as a 64-bit integer keeps every digit, so a box that skips or rounds
        // credits above 2^53 shows up as a failed comparison.
        const std::int64_t shown = v.screen.credits_text.toLongLong();
        EXPECT_LE(shown, end_val);
        EXPECT_GE(shown, last);
        last = shown;
        rig.clock->advance(35);
        ++ticks;
    }
    EXPECT_FALSE(m.state().is_rolling_up) << "the roll-up ends by itself";
}

TEST(MoneyLimits, BaseWinAtTheTopSaturatesAndShowsWhatIsStored) {
    // The balance starts ten credits below the top, so the 50-credit bet leaves TOP - 60 and any
    // win over 60 would overflow.
    Rig rig(testing::general_ini(TOP - 10, 0, 0));
    auto& m = *rig.m;
    auto& v = rig.v;
    EXPECT_EQ(v.screen.credits_text, "9223372036854775797");
    const Grid g = testing::paddle_line(3);
    const std::int64_t win = testing::pay_of(g, false);
    ASSERT_GT(win, 60) << "more than the bet and the room left take";
    rig.grids->push_grid(g);
    m.on_spin_button_clicked();
    // 1200 ms lets the reels settle: the stored balance is already capped while the CREDITS box is
    // still counting up.
    rig.clock->advance(1200);
    EXPECT_EQ(m.state().credits, TOP);
    ASSERT_TRUE(m.state().is_rolling_up);
    roll_to_end(rig, TOP);
    EXPECT_EQ(v.screen.credits_text, "9223372036854775807");
    // The WIN box shows the whole win, not only the part that fit under the cap.
    EXPECT_EQ(v.screen.win_text, QString::number(win));
    EXPECT_EQ(rig.dir.stats().balance, TOP);
    // The audit total per combo is not cut by the cap on the balance.
    EXPECT_EQ(rig.dir.stats().combo(rig.combo()).second, win) << "the audit counts the whole win";
}

TEST(MoneyLimits, RollUpAbove2To53CountsInWholeCreditsAndEndsOnTime) {
    // 2^53 + 1 is the first whole number a double cannot hold.
    Rig before(testing::general_ini(TWO_53 + 1, 0, 0));
    // The start-up box shows 2^53 + 1 exactly, a value a double would round to a neighbour.
    EXPECT_EQ(before.v.screen.credits_text, "9007199254740993");
    Rig rig(testing::win_record(TWO_53 + 1, 250));  // 3000 ms, 85 steps
    auto& v = rig.v;
    const std::int64_t start = rig.clock->now_ms();
    roll_to_end(rig, TWO_53 + 251);
    // The roll-up must end within its 85 steps of 35 ms, i.e. 2975 ms of virtual time, even though
    // each step is a whole credit.
    EXPECT_LE(rig.clock->now_ms() - start, 85 * 35);
    EXPECT_EQ(v.screen.credits_text, "9007199254741243");
    EXPECT_EQ(rig.dir.stats().balance, TWO_53 + 251);

    // And near the top, where one step of a double is 2048 credits.
    Rig top(testing::win_record(TOP - 1000, 1000));
    // A win of 1000 is smaller than one step of a double at this height, so the box can only count
    // up to TOP exactly if it counts in integers.
    roll_to_end(top, TOP);
    EXPECT_EQ(top.v.screen.credits_text, "9223372036854775807");
}

TEST(MoneyLimits, BonusBankCollectAndCloseSaturate) {
    {
        // The bank starts one below the top, so the free-game win must cap it at TOP both in
        // memory and in the stats file.
        Rig rig(testing::free_games_record(3, TOP - 1));
        auto& m = *rig.m;
        rig.grids->push_grid(testing::paddle_line(3));
        m.on_spin_button_clicked();
        rig.clock->advance(2400);
        EXPECT_EQ(m.state().accumulated_bonus_bank, TOP);
        EXPECT_EQ(rig.dir.stats().bank, TOP);
    }
    {
        // The balance starts five below the top, so collecting the bank must stop the credits at
        // TOP.
        Rig rig(testing::free_games_record(1, 700, TOP - 5));
        auto& m = *rig.m;
        rig.grids->push_grid(testing::no_win_grid());
        m.on_spin_button_clicked();
        rig.clock->advance(2400);  // the last free game settles: summary panel
        ASSERT_TRUE(m.state().bonus_overlay.has_value());
        // Collecting settles the bank into the balance and starts a roll-up that must end on TOP.
        m.on_collect();
        EXPECT_EQ(m.state().credits, TOP);
        roll_to_end(rig, TOP);
        EXPECT_EQ(rig.dir.stats().balance, TOP);
    }
    {
        Rig rig(testing::free_games_record(1, 700, TOP - 5));
        auto& m = *rig.m;
        rig.grids->push_grid(testing::no_win_grid());
        m.on_spin_button_clicked();
        rig.clock->advance(2400);
        ASSERT_EQ(m.phase(), Phase::summary_panel);
        // Closing the machine at the summary panel also settles the bank: the balance is capped
        // and the bank is written back as zero.
        m.close_machine();
        EXPECT_EQ(m.state().credits, TOP);
        EXPECT_EQ(rig.dir.stats().balance, TOP);
        EXPECT_EQ(rig.dir.stats().bank, 0);
    }
}

TEST(MoneyLimits, LockCounterAtTheTopStaysThere) {
    // The lock counter starts at the top; a spin with no bonus would add one to it.
    Rig rig(testing::general_ini(5000, 0, TOP));
    auto& m = *rig.m;
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    EXPECT_EQ(m.state().spins_without_bonus, TOP);
    EXPECT_EQ(rig.dir.stats().lock, TOP);
}

// ---- what the player is told about the stats file ----

TEST(StoreNotices, UnreadableFileIsToldOnceAfterStartAndPlayGoesOn) {
    testing::StatsDir dir;
    // A folder where the stats file should be makes it unreadable.
    std::filesystem::create_directory(dir.file());
    dir.load_fresh();
    auto clock = std::make_shared<VirtualClock>();
    auto dialogs = std::make_shared<testing::RecordingDialogs>();
    auto grids = std::make_shared<testing::ScriptedGridSource>();
    testing::RecordingView v;
    // The two null seams may be left out; no history is given.
    PlayController m(v, Platform{clock, grids, dialogs, nullptr, nullptr, std::make_shared<testing::RecordingSoundCues>(), dir.store});
    m.start();
    EXPECT_TRUE(dialogs->shown.empty()) << "not while the window is being built";
    // The notice is posted on a timer due now, so only this advance shows it, after the window is
    // built.
    clock->advance(0);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Progress Not Saved");
    EXPECT_EQ(dialogs->shown[0].text,
              "Your progress is not being saved.\n\nquorvin_slot_stats.ini is a folder, not a file.\n\n"
              "The game plays on; what happens from now on is lost when it closes.");
    grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    clock->advance(10'000);
    // 5000 at start less the 50-credit bet: the spin still played with no file behind it.
    EXPECT_EQ(m.state().credits, 4950) << "the game plays on in memory";
    EXPECT_EQ(dialogs->shown.size(), 1u) << "told once";
    // The game never replaces the folder with a file.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file()));
}

TEST(StoreNotices, SaveThatStartsFailingIsToldOnceAfterTheStep) {
    Rig rig;
    auto& m = *rig.m;
    rig.clock->advance(0);
    EXPECT_TRUE(rig.dialogs->shown.empty());
    // A folder where the save's temporary file goes makes every save fail.
    std::filesystem::create_directory(rig.dir.file().string() + "." + std::to_string(::getpid()) + ".tmp");
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    EXPECT_TRUE(rig.dialogs->shown.empty()) << "the spin's writes finish first";
    // The failure notice waits for a zero-delay timer, so it appears only after the spin's own
    // step has finished.
    rig.clock->advance(0);
    ASSERT_EQ(rig.dialogs->shown.size(), 1u);
    EXPECT_EQ(rig.dialogs->shown[0].text,
              "Your progress is not being saved.\n\nquorvin_slot_stats.ini cannot be written: a folder is in the way.\n\n"
              "The game plays on; what happens from now on is lost when it closes.");
    rig.run_until([&] { return !m.state().is_spinning; });
    rig.grids->push_grid(testing::no_win_grid());
    m.on_spin_button_clicked();
    // A second full spin, whose saves also fail, adds no second notice.
    rig.run_until([&] { return !m.state().is_spinning; });
    EXPECT_EQ(rig.dialogs->shown.size(), 1u);
}

TEST(StoreNotices, NumbersBeyond64BitsAreReadCappedAndTold) {
    // A stats file whose balance has more digits than 64 bits can hold.
    Rig rig("[GENERAL]\nbanked_amount = 123456789012345678901234567890\n");
    auto& m = *rig.m;
    auto& v = rig.v;
    EXPECT_EQ(m.state().credits, TOP);
    EXPECT_EQ(v.screen.credits_text, "9223372036854775807");
    // Like the other notices, this one shows only once the clock runs.
    rig.clock->advance(0);
    ASSERT_EQ(rig.dialogs->shown.size(), 1u);
    EXPECT_EQ(rig.dialogs->shown[0].title, "Stats File");
    EXPECT_EQ(rig.dialogs->shown[0].text,
              "Some numbers in quorvin_slot_stats.ini are beyond what the game can hold and are read as the nearest "
              "it can hold (9,223,372,036,854,775,807 at most). The file as it was is kept as "
              "quorvin_slot_stats.ini.bak before the game first changes it.");
    // The .bak copy holds the file byte for byte as it was before the start-up repair rewrote it.
    EXPECT_EQ(file_bytes(rig.dir.file().string() + ".bak"),
              "[GENERAL]\nbanked_amount = 123456789012345678901234567890\n")
        << "the repair at start-up saved, so the original went to .bak first";
}

}  // namespace
}  // namespace slot
