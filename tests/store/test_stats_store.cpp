// The stats store against real files in a scratch working directory: layout, repair, getter
// rules, setters, and what happens when the file is odd or the disk refuses a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "store/stats_store.h"
#include "tests/store/temp_dir.h"

namespace slot {
namespace {

using test::dir_entries;
using test::read_bytes;
using test::write_bytes;
namespace fs = std::filesystem;

// The three mode names in the order the store writes their sections. all_combos pairs each with
// the twelve RTP values 88 to 99 to make keys such as "CLASSIC_88%".
const char* const MODES[] = {"CLASSIC", "VOLATILE", "EXTREME"};

// One combo section exactly as the store writes it: header, both counters, then a blank line.
// Because of the blank line, concatenated blocks match a saved file byte for byte.
std::string combo_block(const std::string& key, const std::string& in = "0", const std::string& out = "0") {
    return "[" + key + "]\nmoney_in = " + in + "\nmoney_out = " + out + "\n\n";
}

// All 36 combo sections, zeroed, canonical order; `except` is left out.
std::string all_combos(const std::string& except = "") {
    std::string text;
    for (const char* mode : MODES)
        for (int rtp = 88; rtp <= 99; ++rtp) {
            const std::string key = std::string(mode) + "_" + std::to_string(rtp) + "%";
            // The match is exact, so the default empty `except`, or any key outside the 36, skips
            // nothing.
            if (key != except) text += combo_block(key);
        }
    return text;
}

// The GENERAL section of a freshly created file: balance 5000 and the other two counters 0,
// followed by the blank separator line.
const std::string GENERAL_DEFAULT = "[GENERAL]\nbanked_amount = 5000\nbonus_bank = 0\nbonus_spins_count = 0\n\n";
// The exact bytes the store must write when it finds no file.
const std::string NEW_FILE = GENERAL_DEFAULT + all_combos();

// A missing file becomes a text no expected content can equal, so a comparison fails instead of
// the test throwing.
std::string stats_file() { return read_bytes(INI_FILE).value_or("<missing>"); }

// The store on the file in the working directory, as the game uses it.
class StatsStore : public test::InTempDir {
protected:
    ::slot::StatsStore store{INI_FILE};
};

// Worked size: GENERAL is 10+21+15+22+1 = 69 bytes. Each combo is its key length plus 31, so 12×42
// + 12×43 + 12×42 = 1524 and the total is 1593. Every line ends in a newline, so 5 GENERAL lines
// plus 36×4 combo lines give 149.
TEST_F(StatsStore, NewFileIs149LinesAnd1593Bytes) {
    // With no file present, loading builds the default document and writes it.
    store.load_or_init_ini();
    const std::string text = stats_file();
    EXPECT_EQ(text, NEW_FILE);
    EXPECT_EQ(text.size(), 1593u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 149);
    EXPECT_TRUE(text.starts_with("[GENERAL]\n"));
    EXPECT_TRUE(text.ends_with("[EXTREME_99%]\nmoney_in = 0\nmoney_out = 0\n\n"));
    // Creating the file counts as one completed save.
    EXPECT_EQ(store.completed_save_count(), 1u);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{INI_FILE});  // no temporary file left
}

// The three GENERAL numbers the getters should return after a case, in the order they are checked.
struct Values {
    std::int64_t balance;
    std::int64_t bonus_bank;
    std::int64_t spins;
};

// One start-up file, an optional action by the game, and the file and values expected afterwards.
struct FileCase {
    const char* what;
    std::string in;                         // the file found at start-up
    std::function<void()> act;              // what the game does afterwards (may be empty)
    std::optional<std::string> out;         // the file afterwards; nullopt: untouched
    Values values;
};

TEST_F(StatsStore, FilesInFilesOut) {
    // Equal to NEW_FILE; it is the base that the unknown-section case prepends to.
    const std::string complete = GENERAL_DEFAULT + all_combos();
    // Traced examples: a file with only a balance gains bonus_spins_count and the combos but not
    // bonus_bank, and reads 750/0/0. Negative numbers read 0. Text such as "abc", "12.5" or "3x"
    // reads the default. "[general]" is a different section, so GENERAL is appended and the
    // balance reads 5000. 9223372036854775808 is one above the largest int64 and reads as
    // INT64_MAX.
    const FileCase cases[] = {
        {"only a balance: lock counter and combos added, bonus bank not",
         "[GENERAL]\nbanked_amount = 750\n", {},
         "[GENERAL]\nbanked_amount = 750\nbonus_spins_count = 0\n\n" + all_combos(), {750, 0, 0}},
        {"a complete file is not rewritten, not even to tidy its spacing",
         "[GENERAL]\nbanked_amount=123\nbonus_bank =  4\r\nbonus_spins_count= 9\n" + all_combos(), {},
         std::nullopt, {123, 4, 9}},
        {"GENERAL missing: appended after the last combo",
         all_combos(), {}, all_combos() + GENERAL_DEFAULT, {5000, 0, 0}},
        {"one combo missing: appended at the end",
         GENERAL_DEFAULT + all_combos("VOLATILE_90%"), {},
         GENERAL_DEFAULT + all_combos("VOLATILE_90%") + combo_block("VOLATILE_90%"), {5000, 0, 0}},
        {"unknown section keeps its place, comment dropped at the first save",
         "# my notes\n[NOTES]\nFavourite = EXTREME\n" + complete, [this] { store.set_banked_balance(10); },
         "[NOTES]\nfavourite = EXTREME\n\n[GENERAL]\nbanked_amount = 10\nbonus_bank = 0\nbonus_spins_count = 0\n\n" +
             all_combos(),
         {10, 0, 0}},
        {"capitals and a colon read and are written back in the standard form",
         "[GENERAL]\nBanked_Amount: 77\nbonus_bank = 0\nbonus_spins_count = 0\n" + all_combos(),
         [this] { store.set_saved_bonus_bank(1); },
         "[GENERAL]\nbanked_amount = 77\nbonus_bank = 1\nbonus_spins_count = 0\n\n" + all_combos(), {77, 1, 0}},
        {"a lower-case general is another section",
         "[general]\nbanked_amount = 77\n" + all_combos(), {},
         "[general]\nbanked_amount = 77\n\n" + all_combos() + GENERAL_DEFAULT, {5000, 0, 0}},
        {"negative balance reads 0", "[GENERAL]\nbanked_amount = -50\nbonus_bank = -3\nbonus_spins_count = -1\n" +
                                         all_combos(), {}, std::nullopt, {0, 0, 0}},
        {"non-integer values read as defaults",
         "[GENERAL]\nbanked_amount = abc\nbonus_bank = 12.5\nbonus_spins_count = 3x\n" + all_combos(), {},
         std::nullopt, {5000, 0, 0}},
        {"empty balance reads 5000", "[GENERAL]\nbanked_amount =\nbonus_bank = 0\nbonus_spins_count = 0\n" +
                                         all_combos(), {}, std::nullopt, {5000, 0, 0}},
        {"a balance beyond 64 bits reads capped; no save yet, so no backup yet",
         "[GENERAL]\nbanked_amount = 9223372036854775808\nbonus_bank = 9223372036854775807\nbonus_spins_count = 0\n" +
             all_combos(), {}, std::nullopt, {INT64_MAX, INT64_MAX, 0}},
        {"missing keys read as defaults until written; only the written key is added",
         "[GENERAL]\nbonus_spins_count = 4\n" + all_combos(), [this] { store.set_saved_bonus_bank(8); },
         "[GENERAL]\nbonus_spins_count = 4\nbonus_bank = 8\n\n" + all_combos(), {5000, 8, 4}},
        {"bad text stays in the file until that value is written",
         "[GENERAL]\nbanked_amount = lots\nbonus_bank = 0\nbonus_spins_count = 0\n" + all_combos(),
         [this] { store.set_saved_spins_without_bonus(2); },
         "[GENERAL]\nbanked_amount = lots\nbonus_bank = 0\nbonus_spins_count = 2\n\n" + all_combos(), {5000, 0, 2}},
        {"reset_all_combos zeroes every counter and leaves GENERAL",
         "[GENERAL]\nbanked_amount = 9\nbonus_bank = 8\nbonus_spins_count = 7\n\n[CLASSIC_95%]\nmoney_in = 100\n"
         "money_out = junk\nextra = 1\n",
         [this] { store.reset_all_combos(); },
         "[GENERAL]\nbanked_amount = 9\nbonus_bank = 8\nbonus_spins_count = 7\n\n"
         "[CLASSIC_95%]\nmoney_in = 0\nmoney_out = 0\nextra = 1\n\n" +
             all_combos("CLASSIC_95%"),
         {9, 8, 7}},
    };
    // The same store object is reloaded for every case, so each load replaces the previous case's
    // document.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(INI_FILE, c.in);
        // Loading may repair the file and save it; that result is what `out` describes when `act`
        // is empty.
        store.load_or_init_ini();
        if (c.act) c.act();
        // nullopt means the file must be byte-identical to what was written, spacing and CR
        // included.
        EXPECT_EQ(stats_file(), c.out.value_or(c.in));
        EXPECT_EQ(store.get_banked_balance(), c.values.balance);
        EXPECT_EQ(store.get_saved_bonus_bank(), c.values.bonus_bank);
        EXPECT_EQ(store.get_saved_spins_without_bonus(), c.values.spins);
        // None of these inputs, including those read with capped numbers, leads to a backup.
        EXPECT_FALSE(fs::exists(std::string(INI_FILE) + ".bak"));
        // Removing the file keeps one case's leftovers from reaching the next.
        fs::remove(INI_FILE);
    }
}

TEST_F(StatsStore, EveryWriterSavesExactlyOnce) {
    store.load_or_init_ini();
    // Every way the document can change, plus the explicit save itself.
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"set_banked_balance", [this] { store.set_banked_balance(1); }},
        {"set_saved_bonus_bank", [this] { store.set_saved_bonus_bank(2); }},
        {"set_saved_spins_without_bonus", [this] { store.set_saved_spins_without_bonus(3); }},
        {"add_stats_for_combo", [this] { store.add_stats_for_combo("CLASSIC", 95, 50, 0); }},
        {"reset_stats_for_combo", [this] { store.reset_stats_for_combo("CLASSIC", 95); }},
        {"reset_all_combos", [this] { store.reset_all_combos(); }},
        {"save_ini", [this] { store.save_ini(); }},
    };
    // The count is taken afresh for each writer, so a writer that saved twice or not at all is
    // caught by name.
    for (const auto& [name, write] : writers) {
        const auto before = store.completed_save_count();
        write();
        EXPECT_EQ(store.completed_save_count(), before + 1) << name;
    }
    // Reads never write.
    const auto before = store.completed_save_count();
    (void)store.get_banked_balance();
    (void)store.get_stats_for_combo("EXTREME", 88);
    EXPECT_EQ(store.completed_save_count(), before);
}

TEST_F(StatsStore, SettersWritePlainDecimals) {
    store.load_or_init_ini();
    // A setter call, the key it writes, and the decimal text the saved line must hold.
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"int", [this] { store.set_banked_balance(750); }, "banked_amount", "750"},
        {"the top of the range", [this] { store.set_banked_balance(INT64_MAX); }, "banked_amount", "9223372036854775807"},
        {"the bottom of the range", [this] { store.set_saved_bonus_bank(INT64_MIN); }, "bonus_bank", "-9223372036854775808"},
        {"spins -3 raises to 0", [this] { store.set_saved_spins_without_bonus(-3); }, "bonus_spins_count", "0"},
        {"spins long long", [this] { store.set_saved_spins_without_bonus(80LL); }, "bonus_spins_count", "80"},
    };
    // Cases run in sequence on one document; each checks only its own key's line.
    for (const auto& c : cases) {
        c.set();
        // Matching the whole line, from key through newline, keeps "750" from passing inside a
        // longer number such as "7500".
        const std::string line = std::string(c.key) + " = " + c.text + "\n";
        EXPECT_NE(stats_file().find(line), std::string::npos) << c.what;
    }
}

// Loading is the one step that reads the file: every use before it is refused and leaves the file
// alone, and after it the getters read the document, whatever happens to the file.
TEST_F(StatsStore, NothingBeforeLoadingAndGettersReadTheDocument) {
    // An incomplete file; it would be repaired if loading ran first.
    const std::string file = "[GENERAL]\nbanked_amount = 750\n";
    write_bytes(INI_FILE, file);
    // Getters, setters, the resume record, an explicit save and even constructing a Batch are all
    // covered.
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"get_banked_balance", [this] { (void)store.get_banked_balance(); }},
        {"get_saved_bonus_bank", [this] { (void)store.get_saved_bonus_bank(); }},
        {"get_saved_spins_without_bonus", [this] { (void)store.get_saved_spins_without_bonus(); }},
        {"get_stats_for_combo", [this] { (void)store.get_stats_for_combo("CLASSIC", 95); }},
        {"resume_record", [this] { (void)store.resume_record(); }},
        {"set_banked_balance", [this] { store.set_banked_balance(1); }},
        {"add_stats_for_combo", [this] { store.add_stats_for_combo("CLASSIC", 95, 50, 0); }},
        {"reset_all_combos", [this] { store.reset_all_combos(); }},
        {"set_resume_record", [this] { (void)store.set_resume_record({{"phase", "free"}}); }},
        {"save_ini", [this] { store.save_ini(); }},
        {"a batch", [this] { const ::slot::StatsStore::Batch batch(store); }},
    };
    // Each use must throw std::logic_error while nothing has been loaded.
    for (const auto& [name, use] : uses) EXPECT_THROW(use(), std::logic_error) << name;
    // The refused uses neither repaired nor saved the file.
    EXPECT_EQ(stats_file(), file);
    EXPECT_EQ(store.completed_save_count(), 0u);

    store.load_or_init_ini();
    // Overwriting the file after loading must not affect what the getters return.
    write_bytes(INI_FILE, "[GENERAL]\nbanked_amount = 9\n");
    // 750 comes from the loaded document in memory, not from the 9 now on disk.
    EXPECT_EQ(store.get_banked_balance(), 750);
    // The combo was added to the document by the repair at load, so it reads as zeros.
    EXPECT_EQ(store.get_stats_for_combo("EXTREME", 99), ComboStats{});
}

TEST_F(StatsStore, ComboReadsByTheGetterRules) {
    struct Case {
        const char* what;
        std::string section;  // the CLASSIC_95% section as found in the file
        ComboStats expected;
    };
    // ComboStats holds money_in, money_out and the RTP percent. For example, 190 out of 200 in
    // gives 190/200×100 = 95.0. One non-integer counter makes both read 0. With money_in at 0 or
    // −10 the RTP is 0.
    const Case cases[] = {
        {"money out not an integer: both read 0", "money_in = 1000\nmoney_out = x\n", {0, 0, 0.0}},
        {"money in not an integer: both read 0", "money_in = 1.5\nmoney_out = 10\n", {0, 0, 0.0}},
        {"nothing paid in: RTP 0", "money_in = 0\nmoney_out = 500\n", {0, 500, 0.0}},
        {"95 percent", "money_in = 200\nmoney_out = 190\n", {200, 190, 95.0}},
        {"negative counters are returned as stored", "money_in = -10\nmoney_out = -4\n", {-10, -4, 0.0}},
        {"a missing counter reads 0, the other stands", "money_out = 30\n", {0, 30, 0.0}},
        {"no counters at all", "other = 1\n", {0, 0, 0.0}},
    };
    for (const auto& c : cases) {
        // CLASSIC_95% sits right after GENERAL and all other combos follow, so the file is
        // complete and loading needs no repair.
        write_bytes(INI_FILE, GENERAL_DEFAULT + "[CLASSIC_95%]\n" + c.section + "\n" + all_combos("CLASSIC_95%"));
        store.load_or_init_ini();
        EXPECT_EQ(store.get_stats_for_combo("CLASSIC", 95), c.expected) << c.what;
    }
    // A final load, after which the file is deleted so the next save must create it from the
    // document alone.
    store.load_or_init_ini();
    fs::remove(INI_FILE);
    // A combo the file never had (not one of the 36) reads as zeros, and writing creates it at the end.
    EXPECT_EQ(store.get_stats_for_combo("CLASSIC", 100), (ComboStats{0, 0, 0.0}));
    store.add_stats_for_combo("CLASSIC", 100, 5, 6);
    // The save writes the whole document, and the new section comes after the last of the 36.
    EXPECT_TRUE(stats_file().ends_with("[EXTREME_99%]\nmoney_in = 0\nmoney_out = 0\n\n[CLASSIC_100%]\nmoney_in = 5\nmoney_out = 6\n\n"));
}

TEST_F(StatsStore, AddStatsRestartsBadCountersAndSaturates) {
    // all_combos already holds a zeroed VOLATILE_90%. The second one at the end supplies the
    // values read, since for a repeated key the later value wins, as the grammar-break tests below
    // show.
    write_bytes(INI_FILE, GENERAL_DEFAULT + all_combos("CLASSIC_95%") +
                              "[CLASSIC_95%]\nmoney_in = 1000\nmoney_out = x\n\n"
                              "[VOLATILE_90%]\nmoney_in = 9223372036854775800\nmoney_out = -9223372036854775800\n");
    store.load_or_init_ini();
    // money_out "x" makes both counters read 0, so the add starts over from 0 and the stored 1000
    // is dropped: 0+50 and 0+0.
    store.add_stats_for_combo("CLASSIC", 95, 50, 0);
    EXPECT_NE(stats_file().find("[CLASSIC_95%]\nmoney_in = 50\nmoney_out = 0\n\n"), std::string::npos);
    store.add_stats_for_combo("CLASSIC", 95, 25, 40);
    // 50+25 in and 0+40 out give 75 and 40, and the RTP is 40/75×100, about 53.3.
    EXPECT_EQ(store.get_stats_for_combo("CLASSIC", 95), (ComboStats{75, 40, 40.0 / 75.0 * 100.0}));

    // 9223372036854775800+100 passes INT64_MAX (…807), so it stops there. −…800−100 likewise stops
    // at INT64_MIN instead of wrapping.
    store.add_stats_for_combo("VOLATILE", 90, 100, -100);
    EXPECT_EQ(store.get_stats_for_combo("VOLATILE", 90).money_in, INT64_MAX);
    EXPECT_EQ(store.get_stats_for_combo("VOLATILE", 90).money_out, INT64_MIN);
    EXPECT_NE(stats_file().find("money_in = 9223372036854775807\nmoney_out = -9223372036854775808\n"),
              std::string::npos);
}

TEST_F(StatsStore, ResetOneComboTouchesOnlyIt) {
    store.load_or_init_ini();
    store.add_stats_for_combo("EXTREME", 88, 300, 200);
    store.add_stats_for_combo("EXTREME", 89, 30, 20);
    store.set_banked_balance(42);
    // Resetting EXTREME_88% must leave the neighbouring combo and GENERAL as they were.
    store.reset_stats_for_combo("EXTREME", 88);
    EXPECT_EQ(store.get_stats_for_combo("EXTREME", 88), (ComboStats{0, 0, 0.0}));
    EXPECT_EQ(store.get_stats_for_combo("EXTREME", 89).money_in, 30);
    EXPECT_EQ(store.get_banked_balance(), 42);
    // Reloading reads the file again, so the values checked next must have been saved.
    store.load_or_init_ini();  // and it is all on disk
    EXPECT_EQ(store.get_stats_for_combo("EXTREME", 89).money_out, 20);
    EXPECT_EQ(store.get_banked_balance(), 42);
}

// ---- a file that breaks the grammar: read leniently, the original kept as .bak ----

TEST_F(StatsStore, GrammarBreakKeepsAnExactBackupBeforeTheFirstChangingSave) {
    // The grammar breaks: a stray CRLF line before any section, a line without a separator, a
    // repeated bonus_bank and a second GENERAL after the combos. Merged, they give balance 900,
    // bonus bank 2 (the later value) and spins 3 from the second GENERAL.
    const std::string original = "hello from the player\r\n[GENERAL]\nbanked_amount = 900\nwhat is this\n"
                                 "bonus_bank = 1\nbonus_bank = 2\n" + all_combos() + "[GENERAL]\nbonus_spins_count = 3\n";
    write_bytes(INI_FILE, original);
    store.load_or_init_ini();
    // Complete after merging: nothing written yet, so no backup yet either.
    EXPECT_EQ(stats_file(), original);
    EXPECT_FALSE(fs::exists(std::string(INI_FILE) + ".bak"));
    EXPECT_EQ(store.get_banked_balance(), 900);
    EXPECT_EQ(store.get_saved_bonus_bank(), 2);
    EXPECT_EQ(store.get_saved_spins_without_bonus(), 3);

    // The first change saves the exact original to .bak and then writes the canonical form. The
    // stray lines are dropped and the two GENERALs become one at the top.
    store.set_banked_balance(875);
    EXPECT_EQ(read_bytes(std::string(INI_FILE) + ".bak"), original);
    EXPECT_EQ(stats_file(), "[GENERAL]\nbanked_amount = 875\nbonus_bank = 2\nbonus_spins_count = 3\n\n" + all_combos());

    // The backup is taken once: later saves leave it alone.
    write_bytes(std::string(INI_FILE) + ".bak", "kept");
    store.set_banked_balance(850);
    EXPECT_EQ(read_bytes(std::string(INI_FILE) + ".bak"), "kept");
}

TEST_F(StatsStore, GrammarBreakThatNeedsRepairIsBackedUpAtStartup) {
    // Two GENERALs, the later balance winning at 61, and no bonus_spins_count or combos. Loading
    // must repair this, so the backup is taken at start-up.
    const std::string original = "[GENERAL]\nbanked_amount = 60\n[GENERAL]\nbanked_amount = 61\n";
    write_bytes(INI_FILE, original);
    store.load_or_init_ini();
    EXPECT_EQ(read_bytes(std::string(INI_FILE) + ".bak"), original);
    EXPECT_EQ(stats_file(), "[GENERAL]\nbanked_amount = 61\nbonus_spins_count = 0\n\n" + all_combos());
}

TEST_F(StatsStore, NoBackupNoSave) {
    // The leading "junk" line breaks the grammar, so the first changing save needs a backup.
    const std::string original = "junk\n[GENERAL]\nbanked_amount = 60\n";
    write_bytes(INI_FILE, original);
    // A folder named like the backup makes writing the backup fail.
    fs::create_directory(std::string(INI_FILE) + ".bak");  // the backup cannot be written
    store.load_or_init_ini();
    store.set_banked_balance(70);
    // With no backup written, the file is not changed either, though the game keeps the new
    // balance in memory.
    EXPECT_EQ(stats_file(), original);
    EXPECT_EQ(store.get_banked_balance(), 70);
    fs::remove(std::string(INI_FILE) + ".bak");
    store.set_saved_bonus_bank(5);  // the next change tries again, backup first
    EXPECT_EQ(read_bytes(std::string(INI_FILE) + ".bak"), original);
    // The unsaved 70 and the spins counter added by the load repair reach the disk with this save.
    // bonus_bank comes after them because it is appended when first written.
    EXPECT_EQ(stats_file(), "[GENERAL]\nbanked_amount = 70\nbonus_spins_count = 0\nbonus_bank = 5\n\n" + all_combos());
}

// ---- hostile files: what the player is told, what is on disk afterwards, whether a .bak exists ----

const std::string BAK = std::string(INI_FILE) + ".bak";
// After the loop sets 4975, a saved file must begin with GENERAL followed by this line.
const std::string PLAYED = "banked_amount = 4975\n";  // what the play below leaves in a saved file

// Prefixes the UTF-8 byte-order mark and turns each LF into CR LF, to check that such a file still
// counts as ordinary text.
std::string with_bom_and_crlf(std::string text) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST_F(StatsStore, HostileFiles) {
    enum class Disk { untouched, saved };
    struct Case {
        const char* what;
        std::function<void()> make;
        // Told to the player: why nothing is saved (empty: the game saves).
        std::string reason;
        std::int64_t balance_read;  // what the CREDITS box starts from
        Disk disk;                  // the stats file (through a link: its target) after playing
        bool bak;                   // a .bak of the original beside it afterwards
        const char* real = INI_FILE;  // where the bytes live
    };
    const std::string name = INI_FILE;
    // The NUL case builds its string with an explicit length of 30 (10 + 17 + 3 bytes), so the
    // embedded NUL and the bytes after it are kept. 17<<20 is 17 MiB, just over the 16 MB limit
    // named in the message. A FIFO would block a plain open with no writer on the other end.
    const Case cases[] = {
        {"a folder of that name", [] { fs::create_directory(INI_FILE); },
         name + " is a folder, not a file.", 5000, Disk::untouched, false},
        {"not text (NUL bytes)",
         [] { write_bytes(INI_FILE, std::string("[GENERAL]\nbanked_amount = 1\0\x01\x02", 30) + all_combos()); },
         name + " is not a text file.", 5000, Disk::untouched, false},
        {"a FIFO (must not hang)", [] { ASSERT_EQ(::mkfifo(INI_FILE, 0600), 0); },
         name + " is not a regular file.", 5000, Disk::untouched, false},
        {"a symbolic link to nowhere", [] { fs::create_symlink("nowhere/stats.ini", INI_FILE); },
         name + " is a link to a file that does not exist.", 5000, Disk::untouched, false},
        {"larger than any stats file, not even parsed",
         [] { write_bytes(INI_FILE, "[GENERAL]\nbanked_amount = 7\n" + std::string(17 << 20, '#')); },
         name + " is larger than 16 MB, too large to be a stats file.", 5000, Disk::untouched, false},
        {"a link to text with no section of the game",
         [] {
             // SHOPPING is no section of the game, so the store refuses the link and leaves its
             // target untouched.
             write_bytes("shopping.txt", "[SHOPPING]\nmilk = 2\n");
             fs::create_symlink("shopping.txt", INI_FILE);
         },
         name + " is a link to a file that is not a stats file.", 5000, Disk::untouched, false, "shopping.txt"},
        {"a link to prose without any section",
         [] {
             write_bytes("letter.txt", "Dear player,\nsee you at the table.\n");
             fs::create_symlink("letter.txt", INI_FILE);
         },
         name + " is a link to a file that is not a stats file.", 5000, Disk::untouched, false, "letter.txt"},
        {"a link to an empty file: nothing to lose, the stats go there",
         [] {
             // An empty target holds nothing to lose, so loading fills it with the default
             // document through the link.
             write_bytes("empty.ini", "");
             fs::create_symlink("empty.ini", INI_FILE);
         },
         "", 5000, Disk::saved, false, "empty.ini"},
        {"a link to a stats file is followed",
         [] {
             // The target lacks bonus_bank and bonus_spins_count; the store reads and saves
             // through the link.
             write_bytes("real.ini", "[GENERAL]\nbanked_amount = 640\n" + all_combos());
             fs::create_symlink("real.ini", INI_FILE);
         },
         "", 640, Disk::saved, false, "real.ini"},
        {"a byte-order mark and CR LF before [GENERAL]",
         [] { write_bytes(INI_FILE, with_bom_and_crlf("[GENERAL]\nbanked_amount = 750\nbonus_bank = 0\n"
                                                      "bonus_spins_count = 0\n" + all_combos())); },
         "", 750, Disk::saved, false},
        {"a balance beyond 64 bits: read capped, the original kept",
         [] { write_bytes(INI_FILE, "[GENERAL]\nbanked_amount = 99999999999999999999\nbonus_bank = 0\n"
                                    "bonus_spins_count = 0\n" + all_combos()); },
         "", INT64_MAX, Disk::saved, true},
        {"text before the first section: read leniently, the original kept",
         [] { write_bytes(INI_FILE, "hello\n" + GENERAL_DEFAULT + all_combos()); },
         "", 5000, Disk::saved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Records whether the name is a file, folder, FIFO or link, so the store can be checked
        // for replacing a link with a file.
        const auto kind = fs::symlink_status(INI_FILE).type();
        // Content is captured only when a regular file exists, following links. For a folder, a
        // FIFO or a dangling link `before` stays nullopt, and the content check below is skipped.
        const auto before = fs::is_regular_file(c.real) ? read_bytes(c.real) : std::nullopt;
        const auto entries = dir_entries();
        store.load_or_init_ini();
        EXPECT_EQ(store.get_banked_balance(), c.balance_read);
        // Counted after loading, since loading may already have saved a repair, as with the empty
        // target.
        const auto saves = store.completed_save_count();
        // Two changes follow; where saving is allowed, each must add exactly one save.
        store.set_banked_balance(4975);
        store.add_stats_for_combo("CLASSIC", 95, 25, 0);
        // The game plays on in memory either way.
        EXPECT_EQ(store.get_banked_balance(), 4975);
        EXPECT_EQ(store.get_stats_for_combo("CLASSIC", 95).money_in, 25);

        // saving is true exactly when the store gives no reason.
        EXPECT_EQ(store.store_status().saving, c.reason.empty());
        EXPECT_EQ(store.store_status().reason, c.reason);
        // Only the case whose balance reads INT64_MAX reports capped numbers.
        EXPECT_EQ(store.store_status().numbers_capped, c.balance_read == INT64_MAX);
        EXPECT_EQ(fs::symlink_status(INI_FILE).type(), kind) << "a link stays a link";
        if (c.disk == Disk::untouched) {
            EXPECT_EQ(store.completed_save_count(), 0u);
            if (before) {
                EXPECT_EQ(read_bytes(c.real), before);
            }
        } else {
            EXPECT_EQ(store.completed_save_count(), saves + 2);
            const auto now = read_bytes(c.real).value_or("");
            // The rewritten file begins with the plain header. In the byte-order-mark case this
            // means neither the mark nor the CRs were kept.
            EXPECT_TRUE(now.starts_with("[GENERAL]\n" + PLAYED)) << now.substr(0, 80);
        }
        EXPECT_EQ(fs::exists(BAK), c.bak);
        if (c.bak) {
            // The backup holds the bytes found before loading, not a reformatted copy.
            EXPECT_EQ(read_bytes(BAK), before);
        }
        // The directory afterwards must equal the directory before loading, plus the backup where
        // one is expected.
        std::vector<std::string> expected_entries = entries;
        if (c.bak) expected_entries.push_back(BAK);
        std::sort(expected_entries.begin(), expected_entries.end());
        EXPECT_EQ(dir_entries(), expected_entries) << "no temporary file left";
        // Clears files, folders, FIFOs, links and link targets before the next case.
        for (const auto& e : dir_entries()) fs::remove_all(e);
    }
}

// Runs `body` in a child process for which file permissions hold: as root (as in CI) it hands the
// working directory to the nobody user and becomes that user first. The child's checks come back
// as its exit status: 0 when all held, else the number of the first that failed.
constexpr uid_t NOBODY = 65534;
// An exit status outside the body's own codes (1 to 3 and 10 to 12) that tells the caller the user
// could not be switched.
constexpr int CANNOT_DROP = 100;

// Works in a forked child, so the switch of user, the chmods and the size limit never reach the
// test process.
int run_without_privileges(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // A failed fork returns −1, which matches no expected status.
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            std::error_code ec;
            // lchown changes the owner of a link itself without touching its target.
            for (const auto& e : fs::directory_iterator(".", ec)) (void)::lchown(e.path().c_str(), NOBODY, NOBODY);
            // Supplementary groups and the group id are dropped before the user id, since after
            // setuid the process may no longer change them.
            if (::chown(".", NOBODY, NOBODY) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 ||
                ::setuid(NOBODY) != 0)
                ::_exit(CANNOT_DROP);
        }
        ::_exit(body());
    }
    int status = 0;
    // A failed wait or a child killed by a signal yields −1.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(StatsStore, PermissionsOfTheFileAndItsFolder) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // the file at start-up (nullopt: none)
        mode_t file_mode;
        mode_t dir_mode;
        std::int64_t balance;                // what the game then writes
        std::string reason;                  // told to the player; empty: saved
        std::optional<std::string> after;    // the file afterwards (nullopt: as it was)
        rlim_t file_size_limit = RLIM_INFINITY;
    };
    const std::string name = INI_FILE;
    const std::string general_rest = "bonus_bank = 0\nbonus_spins_count = 0\n\n" + all_combos();
    // A read-only folder rules out creating a new file beside the old one, so the store writes
    // over the file itself; the shorter case checks the old tail is gone. The limit 1593 is
    // NEW_FILE's size, and 123456789 replaces four digits with nine, making the file 1598 bytes,
    // so that write cannot finish.
    const Case cases[] = {
        {"folder read-only, file writable: overwritten in place, longer", NEW_FILE, 0644, 0555, 123456789, "",
         "[GENERAL]\nbanked_amount = 123456789\n" + general_rest},
        {"folder read-only, file writable: overwritten in place, shorter", NEW_FILE, 0644, 0555, 5, "",
         "[GENERAL]\nbanked_amount = 5\n" + general_rest},
        {"folder read-only, the disk takes no more bytes: the old file stays whole", NEW_FILE, 0644, 0555, 123456789,
         name + " cannot be written: the file would be larger than the system allows.", std::nullopt, 1593},
        {"folder read-only, a file that needs a backup first: nothing is written",
         "junk\n" + NEW_FILE, 0644, 0555, 7, name + ".bak, the copy of the file as it was, cannot be written: "
         "permission denied.", std::nullopt},
        {"folder read-only, no file at all", std::nullopt, 0644, 0555, 7,
         name + " cannot be written: permission denied.", std::nullopt},
        {"file read-only: the player's choice is respected", NEW_FILE, 0444, 0755, 7,
         name + " cannot be written: permission denied.", std::nullopt},
        {"file without read permission", NEW_FILE, 0000, 0755, 7,
         name + " cannot be read: permission denied.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content) write_bytes(INI_FILE, *c.content);
        // The store is loaded and changed only inside the child, so the parent's store object
        // stays unloaded.
        const int result = run_without_privileges([&] {
            if (c.content && ::chmod(INI_FILE, c.file_mode) != 0) return 10;
            if (::chmod(".", c.dir_mode) != 0) return 11;
            ::signal(SIGXFSZ, SIG_IGN);
            // The default RLIM_INFINITY leaves file size unlimited for all cases but one.
            const rlimit lim{c.file_size_limit, c.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 12;
            store.load_or_init_ini();
            store.set_banked_balance(c.balance);
            // Each failed check returns its own number, so the status shows which one failed.
            if (store.get_banked_balance() != c.balance) return 1;
            if (store.store_status().saving != c.reason.empty()) return 2;
            if (store.store_status().reason != c.reason) return 3;
            return 0;
        });
        // Where the user cannot be switched, the case is skipped rather than run with permissions
        // that may not hold.
        if (result == CANNOT_DROP) GTEST_SKIP() << "cannot become an unprivileged user here";
        EXPECT_EQ(result, 0);
        // Gives the folder back its permissions, so the parent can inspect and remove entries.
        fs::permissions(".", fs::perms::owner_all);
        if (c.content) {
            // The file is made readable again, including in the mode-0000 case, so its content can
            // be compared.
            fs::permissions(INI_FILE, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(stats_file(), c.after.value_or(*c.content));
            EXPECT_EQ(dir_entries(), std::vector<std::string>{INI_FILE}) << "no temporary file, no backup";
        } else {
            EXPECT_EQ(dir_entries(), std::vector<std::string>{});
        }
        for (const auto& e : dir_entries()) fs::remove_all(e);
    }
}

TEST_F(StatsStore, NoReadPermissionStartsOnDefaults) {
    // root reads a file even without read permission, so this case cannot be set up as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write_bytes(INI_FILE, NEW_FILE);
    fs::permissions(INI_FILE, fs::perms::none);
    store.load_or_init_ini();
    // A file the store could not read must not be overwritten by this save.
    store.set_banked_balance(1);
    // The read permission returns only so the test can compare the content.
    fs::permissions(INI_FILE, fs::perms::owner_read);
    EXPECT_EQ(stats_file(), NEW_FILE);
}

// ---- a save that fails: old file intact, game goes on, next change tries again ----

TEST_F(StatsStore, FailedSaveKeepsTheOldFileAndRetriesAtTheNextChange) {
    store.load_or_init_ini();
    store.set_banked_balance(1000);
    const std::string before = stats_file();
    // Something in the way of the temporary file makes every write fail.
    const std::string blocker = std::string(INI_FILE) + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_directory(blocker);
    store.set_banked_balance(975);
    store.add_stats_for_combo("CLASSIC", 95, 25, 0);
    // Both changes failed to save, and the previous file is unchanged.
    EXPECT_EQ(stats_file(), before);
    EXPECT_EQ(store.get_banked_balance(), 975);
    EXPECT_FALSE(store.store_status().saving);
    EXPECT_EQ(store.store_status().reason, std::string(INI_FILE) + " cannot be written: a folder is in the way.");
    fs::remove(blocker);
    // The next change saves the whole document, the two unsaved changes included.
    store.set_saved_spins_without_bonus(1);
    EXPECT_TRUE(store.store_status().saving);
    EXPECT_EQ(store.store_status().reason, "");
    // Reloading from disk confirms that all three changes were written.
    store.load_or_init_ini();
    EXPECT_EQ(store.get_banked_balance(), 975);
    EXPECT_EQ(store.get_stats_for_combo("CLASSIC", 95).money_in, 25);
    EXPECT_EQ(store.get_saved_spins_without_bonus(), 1);
}

TEST_F(StatsStore, FullDiskKeepsTheOldFile) {
    store.load_or_init_ini();
    store.set_banked_balance(1000);
    const std::string before = stats_file();
    const auto saves = store.completed_save_count();
    // A file size limit fails the write part-way, as a full disk does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is far below the file's size of about 1593, so the write stops part-way.
        const rlimit lim{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        store.set_banked_balance(975);
        // The child's store is the parent's loaded copy. The change must stay in memory, add no
        // completed save, and report the size limit as its reason.
        const bool ok = store.get_banked_balance() == 975 && store.completed_save_count() == saves &&
                        !store.store_status().saving &&
                        store.store_status().reason ==
                            std::string(INI_FILE) + " cannot be written: the file would be larger than the system allows.";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(stats_file(), before);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{INI_FILE});  // the partial temporary file is gone
}

TEST_F(StatsStore, SaveKeepsTheFileModeAndFollowsASymlink) {
    fs::create_directory("real");
    write_bytes("real/stats.ini", NEW_FILE);
    // Mode 0640, so a save that came back with a different mode would show.
    fs::permissions("real/stats.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/stats.ini", INI_FILE);
    store.load_or_init_ini();
    store.set_banked_balance(321);
    EXPECT_TRUE(fs::is_symlink(INI_FILE));
    EXPECT_EQ(store.get_banked_balance(), 321);
    EXPECT_NE(read_bytes("real/stats.ini")->find("banked_amount = 321\n"), std::string::npos);
    EXPECT_EQ(fs::status("real/stats.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Apart from the file, the target's folder is left empty by the save.
    EXPECT_EQ(dir_entries("real"), std::vector<std::string>{"stats.ini"});
}

TEST_F(StatsStore, StartupClearsTemporaryFilesOfDeadGamesOnly) {
    // Reaping a child that has already exited gives a process id that names no running game.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::string(INI_FILE) + "." + std::to_string(gone) + ".tmp";
    // Process 1 is always running, so a name built from it belongs to a live process.
    const std::string alive = std::string(INI_FILE) + ".1.tmp";  // init never goes away
    // The middle part is not a process id, so the name does not match a game's temporary file.
    const std::string other = std::string(INI_FILE) + ".notes.tmp";
    for (const auto& name : {dead, alive, other}) write_bytes(name, "half a save");
    // Loading removes only the file whose process has ended.
    store.load_or_init_ini();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace slot
