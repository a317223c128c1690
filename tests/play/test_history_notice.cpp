// A history that cannot be written is told in the status line at once, once, also when the start
// resumes a game (after the resume's own text); what it still reads stays listed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "store/game_history.h"
#include "play/play_rules.h"
#include "tests/play/play_rig.h"
#include "tests/unprivileged.h"

namespace slot {
namespace {

using testing::Rig;
namespace fs = std::filesystem;

// A second connection to the database, as another program would hold it.
struct OtherProgram {
    explicit OtherProgram(const fs::path& p) { sqlite3_open(p.c_str(), &db); }
    ~OtherProgram() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
};

enum class Trouble { locked, read_only, damaged, folder };

const char* name_of(Trouble t) {
    static const char* names[] = {"locked", "read-only", "damaged", "a folder in its place"};
    return names[static_cast<int>(t)];
}

const char* notice_of(Trouble t) {
    switch (t) {
        case Trouble::locked: return "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM";
        case Trouble::read_only: return "HISTORY OFF: DATABASE IS READ-ONLY";
        case Trouble::damaged: return "HISTORY RESTARTED: DAMAGED FILE KEPT AS quorvin_slot_history.sqlite3.damaged";
        case Trouble::folder: return "HISTORY OFF: A FOLDER HAS THE DATABASE'S NAME";
    }
    return "";
}

Grid trigger_grid() { return testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}); }

std::size_t times_told(const Rig& rig, const std::string& text) {
    return static_cast<std::size_t>(std::count(rig.v.statuses.begin(), rig.v.statuses.end(), text));
}

// Plays one game into the history, then leaves the machine between two free games of a bonus.
void play_into_a_bonus(Rig& rig, const std::shared_ptr<GameHistory>& history) {
    rig.restart(history);
    rig.grids->push_grid(testing::paddle_line(3));
    rig.grids->push_grid(trigger_grid());
    for (int i = 0; i < 20; ++i) rig.grids->push_grid(testing::no_win_grid());
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::trigger_panel; }));
    rig.m->on_press_start();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::free_game; }));
}

// The trouble, made in the rig's folder; the other program's connection when it holds a lock.
std::optional<OtherProgram> make(Trouble t, const fs::path& db) {
    std::optional<OtherProgram> other;
    switch (t) {
        case Trouble::locked:
            other.emplace(db);
            EXPECT_EQ(sqlite3_exec(other->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Trouble::read_only: fs::permissions(db, fs::perms::owner_read | fs::perms::group_read); break;
        case Trouble::damaged: std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(4096, 'Z'); break;
        case Trouble::folder:
            fs::remove(db);
            fs::create_directory(db);
            break;
    }
    return other;
}

TEST(HistoryNotice, ToldAtOnceAtStartAndAfterTheResumeTextWhenAGameGoesOn) {
    for (const Trouble t : {Trouble::locked, Trouble::read_only, Trouble::damaged, Trouble::folder}) {
        for (const bool resumed : {false, true}) {
            SCOPED_TRACE(std::string(name_of(t)) + (resumed ? ", resumed game" : ", fresh start"));
            Rig rig;
            const fs::path db = rig.dir.path() / HISTORY_FILE;
            // One game in the history before the trouble, so there is something to list.
            std::shared_ptr<GameHistory> history(GameHistory::open(db, 1).release());
            if (resumed) {
                play_into_a_bonus(rig, history);
            } else {
                rig.restart(history);
                rig.grids->push_grid(testing::paddle_line(3));
                rig.m->on_spin_button_clicked();
                ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
            }
            const int left = rig.m->state().free_spins_left;
            rig.m.reset();
            history.reset();

            testing::as_unprivileged(rig.dir.path(), [&] {
                const auto other = make(t, db);
                std::shared_ptr<GameHistory> troubled(GameHistory::open(db, 2).release());
                const std::string notice = notice_of(t);
                EXPECT_EQ(rig.restart(troubled), resumed);
                if (!resumed) {
                    EXPECT_EQ(rig.status(), notice) << "at once";
                } else {
                    EXPECT_EQ(rig.status(), "RESUMING INTERRUPTED BONUS: " + std::to_string(left) + " FREE GAMES LEFT")
                        << "the resume first";
                    rig.clock->advance(HISTORY_NOTICE_AFTER_RESUME_MS - 1);
                    EXPECT_EQ(times_told(rig, notice), 0u);
                    rig.clock->advance(1);
                    EXPECT_EQ(rig.status(), notice) << "then the notice, whatever the game shows meanwhile";
                    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::summary_panel; }));
                    rig.m->on_collect();
                    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
                }
                // Games ended while the history is off add no second notice.
                rig.grids->push_grid(testing::no_win_grid());
                rig.m->on_spin_button_clicked();
                ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
                rig.clock->advance(60'000);
                EXPECT_EQ(times_told(rig, notice), 1u);
                // Off for writing: the list still holds the game the file holds. Damaged: a new
                // history with this run's games (the resumed bonus and the spin after it).
                const std::size_t listed = troubled->recent_games().size();
                const std::size_t want = t == Trouble::folder ? 0u : t == Trouble::damaged ? (resumed ? 2u : 1u) : 1u;
                EXPECT_EQ(listed, want);
            });
        }
    }
}

TEST(HistoryNotice, AHistoryThatFailsDuringPlayIsToldAfterTheStepThatFoundIt) {
    Rig rig;
    const fs::path db = rig.dir.path() / HISTORY_FILE;
    std::shared_ptr<GameHistory> history(GameHistory::open(db, 1).release());
    rig.restart(history);
    EXPECT_EQ(rig.status(), "") << "nothing to tell at start";
    OtherProgram other(db);
    ASSERT_EQ(sqlite3_exec(other.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    rig.grids->push_grid(testing::no_win_grid());
    rig.m->on_spin_button_clicked();
    ASSERT_TRUE(rig.run_until([&] { return rig.m->phase() == Phase::idle; }));
    rig.clock->advance(0);
    EXPECT_EQ(rig.status(), "HISTORY OFF: DATABASE LOCKED BY ANOTHER PROGRAM") << "after the spin's own text";
    EXPECT_EQ(times_told(rig, "NO WIN. SERVE AGAIN!"), 1u);
}

}  // namespace
}  // namespace slot
