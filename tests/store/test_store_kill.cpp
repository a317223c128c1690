// A game killed in the middle of saving must leave a complete stats file behind: a child process
// saves in a loop and is killed at random moments (fixed seed); after every kill the file must be
// one whole document that the game itself could have written. A batch of writes (balance, audit,
// the record of a game in progress) must reach the file whole or not at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>

#include "store/ini_document.h"
#include "store/stats_store.h"
#include "tests/store/temp_dir.h"

namespace slot {
namespace {

constexpr int KILLS = 150;
constexpr int MAX_DELAY_US = 3000;

// Reports every finished round on `done_fd`, so that the parent can tell which saves must survive.
// Unbatched, the balance runs one ahead of the counters between the two saves of a round; batched,
// the balance, the counters and the record all go out in one save.
[[noreturn]] void save_forever(const std::filesystem::path& file, bool batched, int done_fd) {
    StatsStore store(file);
    store.load_or_init_ini();
    for (;;) {
        const std::int64_t next = store.get_stats_for_combo("EXTREME", 99).money_in + 1;
        {
            std::optional<StatsStore::Batch> batch;
            if (batched) batch.emplace(store);
            store.set_banked_balance(next);
            store.add_stats_for_combo("EXTREME", 99, 1, 1);
            if (batched) store.set_resume_record({{"round", std::to_string(next)}, {"phase", "spin"}});
        }
        const char done = 1;
        if (::write(done_fd, &done, 1) != 1) ::_exit(2);
    }
}

class KillDuringSave : public test::WithTempDir, public ::testing::WithParamInterface<bool> {};

TEST_P(KillDuringSave, EveryKillLeavesACompleteDocument) {
    const bool batched = GetParam();
    const std::filesystem::path file = dir_ / INI_FILE;
    StatsStore(file).load_or_init_ini();
    std::mt19937_64 rng(0x51075704);
    std::uniform_int_distribution<int> delay_us(0, MAX_DELAY_US);
    std::bernoulli_distribution wait_for_a_round(0.5);
    std::int64_t last = 0;
    int advanced = 0;

    for (int i = 0; i < KILLS; ++i) {
        int done[2];
        ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            save_forever(file, batched, done[1]);
        }
        ::close(done[1]);
        // Half of the kills come after a finished round, whose saves must then be on disk; all
        // come at a random moment, mostly in the middle of a save.
        const bool waited = wait_for_a_round(rng);
        char byte = 0;
        if (waited) {
            ASSERT_EQ(::read(done[0], &byte, 1), 1) << "kill " << i;
        }
        ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(done[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << i;

        const auto bytes = test::read_bytes(file);
        ASSERT_TRUE(bytes) << "kill " << i << ": no stats file";
        const ini::ParseResult parsed = ini::parse(*bytes);
        ASSERT_FALSE(parsed.irregular) << "kill " << i;
        ASSERT_EQ(ini::serialize(parsed.doc), *bytes) << "kill " << i << ": not as the game writes it";
        ini::Document repaired = parsed.doc;
        ASSERT_FALSE(ini::repair(repaired)) << "kill " << i << ": sections missing";
        const ini::Section* record = parsed.doc.find(RESUME_SECTION);
        ASSERT_EQ(parsed.doc.sections.size(), record ? 38u : 37u) << "kill " << i;

        const ini::Section& general = *parsed.doc.find("GENERAL");
        const ini::Section& last_combo = *parsed.doc.find("EXTREME_99%");
        const auto balance = ini::parse_integer(*general.find("banked_amount"));
        const auto in = ini::parse_integer(*last_combo.find("money_in"));
        const auto out = ini::parse_integer(*last_combo.find("money_out"));
        ASSERT_TRUE(balance && in && out) << "kill " << i;
        // Both counters go out in one save: they can never disagree.
        ASSERT_EQ(*in, *out) << "kill " << i;
        if (batched) {
            // Never half a batch: the balance, the audit and the record tell the same round.
            if (*in == 0) {
                ASSERT_EQ(*balance, 5000) << "kill " << i;
                ASSERT_EQ(record, nullptr) << "kill " << i;
            } else {
                ASSERT_EQ(*balance, *in) << "kill " << i;
                ASSERT_NE(record, nullptr) << "kill " << i;
                ASSERT_EQ(record->keys, (ResumeKeys{{"round", std::to_string(*in)}, {"phase", "spin"}})) << "kill " << i;
            }
        } else {
            ASSERT_EQ(record, nullptr);
            ASSERT_TRUE(*balance == *in || *balance == *in + 1 || (*in == 0 && *balance == 5000)) << "kill " << i;
        }
        ASSERT_GE(*in, last) << "kill " << i << ": a save went missing";
        if (waited) {
            ASSERT_GT(*in, last) << "kill " << i << ": a finished round went missing";
        }
        if (*in > last) ++advanced;
        last = *in;
    }

    // At most the temporary file of the last killed child remains, and start-up removes it.
    StatsStore(file).load_or_init_ini();
    EXPECT_EQ(test::dir_entries(dir_), std::vector<std::string>{INI_FILE});
    RecordProperty("rounds_survived", static_cast<int>(last));
    RecordProperty("kills_after_progress", advanced);
}

INSTANTIATE_TEST_SUITE_P(SavesOfARound, KillDuringSave, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OneBatch") : std::string("SeparateSaves");
                         });

}  // namespace
}  // namespace slot
