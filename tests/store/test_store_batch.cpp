// The store as a value on a path of its own, batches that reach the disk as one save, and the
// record of a game in progress that travels in the same save as the money.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/stats_store.h"
#include "tests/store/temp_dir.h"

namespace slot {
namespace {

using test::dir_entries;
using test::read_bytes;
using test::write_bytes;
namespace fs = std::filesystem;

// A store made and loaded at once, as the game's start makes it.
struct LoadedStore : StatsStore {
    // Loading in the constructor means every check on a LoadedStore sees the file as it is on disk
    // at that moment; a missing file is created by the load, which counts as one save (see the
    // count of 1 asserted in the batch test).
    explicit LoadedStore(const fs::path& file) : StatsStore(file) { load_or_init_ini(); }
};

class StoreOnAPath : public test::WithTempDir {
protected:
    // With no sub the path is dir_/INI_FILE, with "a" it is dir_/a/INI_FILE; no folder is created
    // here, so each test makes its folders first and the "c" case depends on that folder never
    // being made.
    fs::path file(const std::string& sub = "") const { return (sub.empty() ? dir_ : dir_ / sub) / INI_FILE; }
    // A missing file reads as "<missing>", so a failed comparison prints a readable value instead
    // of an empty optional.
    std::string bytes(const fs::path& p) const { return read_bytes(p).value_or("<missing>"); }
};

TEST_F(StoreOnAPath, FileLivesWhereToldAndMessagesNameItByItsFileName) {
    // The working directory may already hold a stats file, so the check below only requires that
    // its presence did not change.
    const fs::path cwd_file = fs::current_path() / INI_FILE;
    const bool cwd_had_file = fs::exists(cwd_file);
    fs::create_directory(dir_ / "a");
    fs::create_directory(dir_ / "b");
    LoadedStore a(file("a"));
    LoadedStore b(file("b"));
    a.set_banked_balance(111);
    b.set_banked_balance(222);
    EXPECT_EQ(a.get_banked_balance(), 111) << "two stores, two documents";
    // A fresh store on b's path reads 222 while a still reads 111, so each store saved to its own
    // file.
    EXPECT_EQ(LoadedStore(file("b")).get_banked_balance(), 222);
    // Only the stats file remains in "a": a save leaves no temporary file beside it.
    EXPECT_EQ(dir_entries(dir_ / "a"), std::vector<std::string>{INI_FILE});
    EXPECT_EQ(fs::exists(cwd_file), cwd_had_file) << "nothing lands in the working directory";

    // Stale temporary files are looked for beside the file, not in the working directory.
    write_bytes(dir_ / "a" / (std::string(INI_FILE) + ".999999999.tmp"), "half a save");
    // Reloading removes the stale ".999999999.tmp" written beside the file, as the listing right
    // after shows.
    a.load_or_init_ini();
    EXPECT_EQ(dir_entries(dir_ / "a"), std::vector<std::string>{INI_FILE});

    LoadedStore c(file("c"));  // no folder "c"
    EXPECT_FALSE(c.store_status().saving);
    // The message names only INI_FILE, not the full path into the temporary directory.
    EXPECT_EQ(c.store_status().reason, std::string(INI_FILE) + " cannot be written: the file or its folder does not exist.");
    // With no sub, file() is the stats file's own path, so this puts a folder where the file
    // should be.
    fs::create_directory(file());
    LoadedStore d(file());
    EXPECT_EQ(d.store_status().reason, std::string(INI_FILE) + " is a folder, not a file.");
}

// A play step's writes, done on any store.
using Step = std::function<void(StatsStore&)>;

// Each case runs the same step on two fresh stores in separate folders, one saving after each
// setter and one inside a Batch, then compares save counts and final bytes.
TEST_F(StoreOnAPath, BatchSavesOnceAndWritesTheBytesOfTheSeparateSaves) {
    const struct {
        const char* what;
        Step step;
        // The number of saves the step makes without a batch, one per setter call in these cases;
        // e.g. the spin start makes 3 calls, so the separate store ends at 1 + 3 = 4 saves and the
        // batched one at 2.
        int separate_saves;
    } cases[] = {
        {"spin start: lock counter, balance, audit",
         [](StatsStore& s) {
             s.set_saved_spins_without_bonus(13);
             s.set_banked_balance(4950);
             s.add_stats_for_combo("CLASSIC", 95, 50, 0);
         },
         3},
        {"purchase with a record",
         [](StatsStore& s) {
             s.set_saved_spins_without_bonus(0);
             s.set_banked_balance(3800);
             s.add_stats_for_combo("EXTREME", 99, 1200, 0);
             s.set_resume_record({{"phase", "trigger"}, {"bet", "50"}});
         },
         4},
        {"collect: bank to balance, record gone",
         [](StatsStore& s) {
             // The record is set and cleared within one step, so the batched save must equal the
             // separate saves, whose last one leaves no record.
             s.set_resume_record({{"phase", "free"}});
             s.set_saved_bonus_bank(0);
             s.set_banked_balance(5400);
             s.clear_resume_record();
         },
         4},
        {"the same key twice: the last value counts", [](StatsStore& s) {
             // Saved separately, the file holds 1 and then 2; the batched file must hold only the
             // final 2 and still match byte for byte.
             s.set_banked_balance(1);
             s.set_banked_balance(2);
         },
         2},
        {"reset of every combo", [](StatsStore& s) { s.reset_all_combos(); }, 1},
    };
    // n numbers the folders, so each case gets its own pair of directories under dir_.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path one = dir_ / ("separate" + std::to_string(n)), two = dir_ / ("batched" + std::to_string(n));
        ++n;
        fs::create_directory(one);
        fs::create_directory(two);
        StatsStore separate(one / INI_FILE), batched(two / INI_FILE);
        separate.load_or_init_ini();
        batched.load_or_init_ini();
        // The initial load of a missing file writes it once, so every count starts at 1.
        ASSERT_EQ(separate.completed_save_count(), 1u);  // the new file
        c.step(separate);
        {
            // The batch lives only inside this block; its destructor makes the single save that
            // the checks after the closing brace expect.
            const StatsStore::Batch batch(batched);
            c.step(batched);
            EXPECT_EQ(batched.completed_save_count(), 1u) << "nothing saved while the batch is open";
            EXPECT_TRUE(batched.in_batch());
        }
        EXPECT_EQ(separate.completed_save_count(), 1u + static_cast<unsigned>(c.separate_saves));
        EXPECT_EQ(batched.completed_save_count(), 2u) << "one save for the batch";
        EXPECT_FALSE(batched.in_batch());
        // Batching changes when the file is written, not what is written.
        EXPECT_EQ(bytes(two / INI_FILE), bytes(one / INI_FILE));
        // The batched save leaves no temporary file in its folder.
        EXPECT_EQ(dir_entries(two), std::vector<std::string>{INI_FILE});
    }
}

TEST_F(StoreOnAPath, NestedBatchesFoldIntoTheOutermostAndAnEmptyBatchSavesNothing) {
    StatsStore s(file());
    s.load_or_init_ini();
    { const StatsStore::Batch nothing(s); }
    EXPECT_EQ(s.completed_save_count(), 1u);
    {
        const StatsStore::Batch outer(s);
        s.set_banked_balance(10);
        {
            // batch() also returns a Batch; opened while outer is still open, it nests inside it.
            const StatsStore::Batch inner = s.batch();
            s.add_stats_for_combo("VOLATILE", 90, 10, 0);
        }
        EXPECT_EQ(s.completed_save_count(), 1u) << "the inner batch closing saves nothing";
        // 5000 is the balance of a newly created file; the balance of 10 set inside the outer
        // batch has not reached the disk yet.
        EXPECT_EQ(LoadedStore(file()).get_banked_balance(), 5000) << "the file still as it was";
        s.set_saved_bonus_bank(7);
    }
    // Closing the outer batch makes one save that carries all three writes, including the inner
    // batch's.
    EXPECT_EQ(s.completed_save_count(), 2u);
    LoadedStore again(file());
    EXPECT_EQ(again.get_banked_balance(), 10);
    EXPECT_EQ(again.get_saved_bonus_bank(), 7);
    EXPECT_EQ(again.get_stats_for_combo("VOLATILE", 90).money_in, 10);
    // Without a batch, every setter saves as it always did.
    s.set_banked_balance(11);
    s.set_banked_balance(12);
    // Two unbatched setters mean two saves: 2 + 2 = 4.
    EXPECT_EQ(s.completed_save_count(), 4u);
}

TEST_F(StoreOnAPath, FailedBatchSaveIsToldAndRetriedAtTheNextChange) {
    StatsStore s(file());
    s.load_or_init_ini();
    // The temporary file name this process saves through: the file path, ".", the pid, ".tmp"; a
    // folder under that name makes the save fail, as the reason below shows.
    const fs::path blocker = file().string() + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_directory(blocker);
    {
        const StatsStore::Batch batch(s);
        s.set_banked_balance(1);
        s.add_stats_for_combo("CLASSIC", 88, 1, 0);
    }
    // The batch's single save failed, and the status reports it instead of staying silent.
    EXPECT_FALSE(s.store_status().saving);
    EXPECT_EQ(s.store_status().reason, std::string(INI_FILE) + " cannot be written: a folder is in the way.");
    fs::remove(blocker);
    // This next change saves again, and that save also carries the batch's writes: the reload sees
    // balance 1 and money_in 1.
    s.set_saved_bonus_bank(2);
    EXPECT_TRUE(s.store_status().saving);
    LoadedStore again(file());
    EXPECT_EQ(again.get_banked_balance(), 1);
    EXPECT_EQ(again.get_stats_for_combo("CLASSIC", 88).money_in, 1);
}

// ---- the record of a game in progress ----

const ResumeKeys RECORD = {{"phase", "free_game"}, {"games_left", "12"}, {"bank", "640"}, {"grid", "1,2,3;4,5,6"},
                           {"mode", "EXTREME"}, {"empty", ""}, {"note.v", "a = b: c"}};

TEST_F(StoreOnAPath, RecordRoundTripsAndLeavesNoTraceWhenCleared) {
    StatsStore s(file());
    s.load_or_init_ini();
    // The bytes of a file that has never held a record, for the comparisons below.
    const std::string without = bytes(file());
    EXPECT_EQ(s.resume_record(), std::nullopt);

    ASSERT_TRUE(s.set_resume_record(RECORD));
    const std::string with = bytes(file());
    EXPECT_TRUE(with.starts_with(without)) << "the rest of the file is as it was";
    // The record is appended as a [resume] section after everything else, keys in the given order,
    // each written as "key = value" even when the value is empty or contains "=" and ":", and
    // followed by a blank line.
    EXPECT_EQ(with.substr(without.size()),
              "[resume]\nphase = free_game\ngames_left = 12\nbank = 640\ngrid = 1,2,3;4,5,6\nmode = EXTREME\n"
              "empty = \nnote.v = a = b: c\n\n");
    LoadedStore again(file());
    EXPECT_EQ(again.resume_record(), RECORD);
    // Loading this file makes no save, so a [resume] section is accepted as part of the document
    // rather than treated as damage.
    EXPECT_EQ(again.completed_save_count(), 0u) << "a file with a record needs no repair";

    // A new record replaces the old one whole and stays last, after later writes too.
    ASSERT_TRUE(again.set_resume_record({{"phase", "summary"}}));
    // This save happens after the record was written, yet [resume] stays last in the file.
    again.add_stats_for_combo("CLASSIC", 99, 5, 5);
    EXPECT_EQ(LoadedStore(file()).resume_record(), (ResumeKeys{{"phase", "summary"}}));
    EXPECT_TRUE(bytes(file()).ends_with("[resume]\nphase = summary\n\n"));

    again.clear_resume_record();
    again.reset_stats_for_combo("CLASSIC", 99);
    EXPECT_EQ(bytes(file()), without) << "byte-identical to a file that never had a record";
    const auto saves = again.completed_save_count();
    // With no record left, clearing again makes no save.
    again.clear_resume_record();
    EXPECT_EQ(again.completed_save_count(), saves) << "nothing to clear, nothing saved";
}

TEST_F(StoreOnAPath, RecordThatWouldNotReadBackIsRefused) {
    StatsStore s(file());
    s.load_or_init_ini();
    ASSERT_TRUE(s.set_resume_record({{"phase", "spin"}}));
    const std::string before = bytes(file());
    const auto saves = s.completed_save_count();
    // Each of these would read back as something else or not at all; refusing one must leave the
    // stored record, the save count and the file bytes untouched.
    const ResumeKeys refused[] = {
        {{"Phase", "x"}},            // the reader lowers keys
        {{"", "x"}},                 // no key
        {{"a=b", "x"}},              // a delimiter in the key
        {{"#a", "x"}},               // a comment
        {{"a", " x"}},               // the reader trims values
        {{"a", "x\n[GENERAL]"}},     // a line break
        {{"a", "x\ty"}},             // a control character
        {{"a", "\xC3\xA9"}},         // not ASCII
        {{"a", "1"}, {"a", "2"}},    // a key twice
    };
    for (const ResumeKeys& r : refused) {
        // Only the first pair is printed, so the duplicate-key case shows as "a=1".
        EXPECT_FALSE(s.set_resume_record(r)) << r.front().first << "=" << r.front().second;
    }
    EXPECT_EQ(s.resume_record(), (ResumeKeys{{"phase", "spin"}}));
    EXPECT_EQ(s.completed_save_count(), saves);
    EXPECT_EQ(bytes(file()), before);
}

TEST_F(StoreOnAPath, RepairKeepsTheRecordWhereItStands) {
    // A handwritten file: GENERAL, then a record in the middle, then only one combo section, so
    // the other combos are missing.
    const std::string general = "[GENERAL]\nbanked_amount = 900\nbonus_bank = 0\nbonus_spins_count = 3\n\n";
    const std::string record = "[resume]\nphase = trigger\nbet = 50\n\n";
    write_bytes(file(), general + record + "[CLASSIC_88%]\nmoney_in = 4\nmoney_out = 0\n\n");
    StatsStore s(file());
    s.load_or_init_ini();
    // The load adds the missing combos, which takes exactly one save.
    EXPECT_EQ(s.completed_save_count(), 1u) << "the missing combos were added";
    const std::string repaired = bytes(file());
    // Repair leaves the sections it found where they were, so [resume] stays between GENERAL and
    // CLASSIC_88%.
    EXPECT_TRUE(repaired.starts_with(general + record + "[CLASSIC_88%]\nmoney_in = 4\n")) << repaired.substr(0, 200);
    EXPECT_EQ(s.resume_record(), (ResumeKeys{{"phase", "trigger"}, {"bet", "50"}}));
    EXPECT_FALSE(fs::exists(file().string() + ".bak")) << "a regular file needs no copy";
    // Written again, the record moves to the end; the rest keeps its order.
    ASSERT_TRUE(s.set_resume_record({{"phase", "free"}}));
    EXPECT_TRUE(bytes(file()).starts_with(general + "[CLASSIC_88%]\n"));
    EXPECT_TRUE(bytes(file()).ends_with("[resume]\nphase = free\n\n"));
}

TEST_F(StoreOnAPath, BackupOfTheLoadedFileBeforeAnUntrustedRecordGoes) {
    StatsStore fresh(file());
    fresh.load_or_init_ini();
    // A newly created file was never loaded, so there is nothing to copy: no .bak is made and the
    // call returns false.
    EXPECT_FALSE(fresh.keep_backup_of_loaded_file()) << "a new file: nothing was loaded";
    EXPECT_FALSE(fs::exists(file().string() + ".bak"));

    ASSERT_TRUE(fresh.set_resume_record({{"phase", "free"}, {"games_left", "-3"}}));
    const std::string with_record = bytes(file());
    StatsStore s(file());
    s.load_or_init_ini();
    // After this save the file on disk holds 4000, yet the .bak checked below equals with_record,
    // so the copy is not taken from the current file on disk.
    s.set_banked_balance(4000);  // a save before the copy: the copy is still the file as loaded
    EXPECT_TRUE(s.keep_backup_of_loaded_file());
    EXPECT_EQ(bytes(file().string() + ".bak"), with_record);
    s.clear_resume_record();
    EXPECT_EQ(s.resume_record(), std::nullopt);
    // Clearing the record leaves the copy as it was.
    EXPECT_EQ(bytes(file().string() + ".bak"), with_record);

    // A copy that cannot be written holds back every save until it can.
    StatsStore t(file());
    t.load_or_init_ini();
    fs::remove(file().string() + ".bak");
    fs::create_directory(file().string() + ".bak");
    const std::string before = bytes(file());
    // The folder at the .bak path makes the copy fail.
    EXPECT_FALSE(t.keep_backup_of_loaded_file());
    t.set_banked_balance(1);
    // The balance of 1 was not written: the file still has the bytes t loaded.
    EXPECT_EQ(bytes(file()), before);
    EXPECT_FALSE(t.store_status().saving);
    EXPECT_EQ(t.store_status().reason, std::string(INI_FILE) +
                                           ".bak, the copy of the file as it was, cannot be written: a folder is in the way.");
    fs::remove(file().string() + ".bak");
    // With the folder gone, this change writes the copy first and then saves; the copy holds the
    // bytes t loaded, not the held-back balance of 1.
    t.set_banked_balance(2);
    EXPECT_TRUE(t.store_status().saving);
    EXPECT_EQ(bytes(file().string() + ".bak"), before);
    EXPECT_EQ(LoadedStore(file()).get_banked_balance(), 2);
}

}  // namespace
}  // namespace slot
