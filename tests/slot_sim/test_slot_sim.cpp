// slot-sim: its arguments and errors, its output, and the repeatability of a seeded run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_report.h"
#include "slot_sim/slot_sim_cli.h"
#include "tests/slot_sim/cli_run.h"

namespace slot {
namespace {

// The copy table of a direct seeded run, as the window's Copy button would build it.
std::string copy_table(std::int64_t spins, SimOptions opt) {
    // The progress callback is ignored and the stop flag never rises, so every chosen combo runs
    // and adds its row in the order the run reports it.
    std::vector<SimRowTexts> rows;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(spins, [](int, int, std::string_view, int) {},
                       [&](const ComboResult& r) { rows.push_back(sim_row_texts(r)); }, stop, opt);
    return sim_copy_text(rows);
}

// With no arguments the defaults are 50,000 spins, threads 0, no seed, and empty mode and RTP
// lists; the full run below shows empty lists mean all 36 combos.
TEST(SlotSimArgs, Accepted) {
    const auto defaults = parse_slot_sim_args({});
    ASSERT_TRUE(defaults.args);
    EXPECT_EQ(defaults.args->spins, 50000);
    EXPECT_EQ(defaults.args->sim.threads, 0);
    EXPECT_FALSE(defaults.args->sim.seed);
    EXPECT_TRUE(defaults.args->sim.modes.empty());
    EXPECT_TRUE(defaults.args->sim.rtps.empty());

    // Mixes the "--opt value" and "--opt=value" forms. Mode names match in any case. Repeated
    // --mode and --rtp options append in the order given. "095" reads as 95, and the seed accepts
    // the largest 64-bit value.
    std::vector<std::string_view> a{"--spins", "0",           "--threads=3", "--seed",  "18446744073709551615",
                                    "--mode",  "classic,EXTREME", "--mode",  "Volatile", "--rtp=88",
                                    "--rtp",   "99,095"};
    const auto p = parse_slot_sim_args(a);
    ASSERT_TRUE(p.args) << p.error;
    EXPECT_EQ(p.args->spins, 0);
    EXPECT_EQ(p.args->sim.threads, 3);
    EXPECT_EQ(p.args->sim.seed, 18446744073709551615ULL);
    EXPECT_EQ(p.args->sim.modes, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(p.args->sim.rtps, (std::vector<int>{88, 99, 95}));

    // When an option is repeated, the last value replaces the earlier ones instead of adding to
    // them.
    std::vector<std::string_view> last_wins{"--spins", "5", "--spins=1000000"};
    EXPECT_EQ(parse_slot_sim_args(last_wins).args->spins, 1000000);
    // 184467440737095516 is accepted and equals SIM_MAX_SPINS; the bad cases below reject
    // 184467440737095517, one more.
    std::vector<std::string_view> largest{"--spins", "184467440737095516"};
    EXPECT_EQ(parse_slot_sim_args(largest).args->spins, SIM_MAX_SPINS);
}

// Each bad argument: one line on standard error naming it, exit code 2, nothing run or printed.
TEST(SlotSimArgs, BadArgumentsAreNamedAndRunNothing) {
    // named is the text the single error line must contain: the quoted value when the value itself
    // is bad, and the option name when the value is missing or out of range.
    const struct {
        std::vector<std::string_view> args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"1000"}, "1000"},
        {{"--spins"}, "--spins"},
        {{"--spins="}, "--spins"},
        {{"--spins", "-1"}, "'-1'"},
        {{"--spins", "1.5"}, "'1.5'"},
        {{"--spins", "abc"}, "'abc'"},
        {{"--spins", "+5"}, "'+5'"},
        {{"--spins", " 5"}, "' 5'"},
        {{"--spins", "1e6"}, "'1e6'"},
        {{"--spins", "1,000"}, "'1,000'"},
        {{"--spins", "184467440737095517"}, "'184467440737095517'"},
        {{"--spins", "99999999999999999999999"}, "'99999999999999999999999'"},
        {{"--threads", "0"}, "--threads"},
        {{"--threads", "1025"}, "--threads"},
        {{"--threads", "two"}, "--threads"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--mode", "FOO"}, "'FOO'"},
        {{"--mode", "CLASSIC,"}, "--mode"},
        {{"--mode", "CLASSICX"}, "'CLASSICX'"},
        {{"--rtp", "87"}, "'87'"},
        {{"--rtp", "100"}, "'100'"},
        {{"--rtp", "95,9x"}, "'9x'"},
        {{"--rtp", "95%"}, "'95%'"},
        {{"--spins", "10", "--rtp"}, "--rtp"},
    };
    // Exit code 2, an empty standard output and no "Simulating" line together show that parsing
    // failed before any combo started.
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(lines_of(r.err).size(), 1u);
        EXPECT_EQ(r.err.rfind("slot-sim: ", 0), 0u);
        EXPECT_NE(r.err.find(c.named), std::string::npos);
        EXPECT_EQ(r.err.find("Simulating"), std::string::npos);
    }
}

TEST(SlotSimArgs, HelpPrintsUsageAndWinsOverOtherArguments) {
    // --help or -h wins even after an unknown option such as --bogus, so usage is printed instead
    // of an error.
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"--help"}, {"-h"}, {"--bogus", "--help"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, slot_sim_usage());
        EXPECT_TRUE(r.err.empty());
    }
    // --version also wins over other valid arguments and prints the name and version on one line.
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"--version"}, {"--spins", "5", "--version"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "slot-sim " SLOT_VERSION "\n");
        EXPECT_TRUE(r.err.empty());
    }
    // Checks that the usage text mentions each option the parser accepts.
    for (std::string_view option : {"--spins", "--threads", "--seed", "--mode", "--rtp", "--version"}) {
        EXPECT_NE(slot_sim_usage().find(option), std::string_view::npos) << option;
    }
}

// The standard output is exactly the Copy table (plus the line feed that ends the last line);
// progress and the end notice go to standard error.
TEST(SlotSimRun, PrintsTheCopyTableAndProgress) {
    // Zero spins still plays through all 36 combos. Standard output has 38 lines, two before the
    // 36 rows. Standard error has 37 lines, one per combo plus the end notice.
    const CliRun r = run_cli({"--spins", "0"});
    EXPECT_EQ(r.code, 0);
    SimOptions opt;
    EXPECT_EQ(r.out, copy_table(0, opt) + "\n");
    EXPECT_EQ(lines_of(r.out).size(), 38u);
    const auto progress = lines_of(r.err);
    ASSERT_EQ(progress.size(), 37u);
    // Combos run mode by mode, from 88% up to 99% in each, so CLASSIC 88% is 1/36 and EXTREME 99%
    // is 36/36.
    EXPECT_EQ(progress.front(), "Simulating CLASSIC @ 88% (1/36)...");
    EXPECT_EQ(progress[35], "Simulating EXTREME @ 99% (36/36)...");
    EXPECT_EQ(progress.back(), "Simulation Complete!");
}

// Output must not depend on thread count, even 36 threads for 36 combos. Standard error must match
// as well, so progress lines keep combo order. A different seed must change the table.
TEST(SlotSimRun, SeededOutputIsTheSameForEveryThreadCount) {
    const CliRun one = run_cli({"--spins", "3000", "--seed", "42", "--threads", "1"});
    ASSERT_EQ(one.code, 0);
    for (std::string_view threads : {"2", "3", "36"}) {
        const CliRun many = run_cli({"--spins", "3000", "--seed", "42", "--threads", threads});
        EXPECT_EQ(many.out, one.out) << threads << " threads";
        EXPECT_EQ(many.err, one.err);
    }
    SimOptions opt;
    opt.seed = 42;
    EXPECT_EQ(one.out, copy_table(3000, opt) + "\n");
    EXPECT_NE(run_cli({"--spins", "3000", "--seed", "43"}).out, one.out);
}

// A chosen combo shows the same row as in the full seeded run, and progress counts the chosen.
TEST(SlotSimRun, ModeAndRtpChooseCombos) {
    // The RTPs are given as 96,95 but the rows come out 95 then 96, so combos follow table order,
    // not argument order.
    const CliRun some = run_cli({"--spins", "2000", "--seed", "3", "--mode", "volatile", "--rtp", "96,95"});
    ASSERT_EQ(some.code, 0);
    const auto rows = lines_of(some.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].substr(0, 17), "VOLATILE     95% ");
    EXPECT_EQ(rows[3].substr(0, 17), "VOLATILE     96% ");
    EXPECT_EQ(lines_of(some.err), (std::vector<std::string>{"Simulating VOLATILE @ 95% (1/2)...",
                                                            "Simulating VOLATILE @ 96% (2/2)...",
                                                            "Simulation Complete!"}));
    // VOLATILE 95% is combo 12 + (95 − 88) = 19 of the full run, and its row matches there after
    // the two header lines.
    const auto all = lines_of(run_cli({"--spins", "2000", "--seed", "3"}).out);
    ASSERT_EQ(all.size(), 38u);
    EXPECT_EQ(rows[2], all[2 + 19]);
    EXPECT_EQ(rows[3], all[2 + 20]);
}

// The real program: exit status and the split between its two streams.
struct ProcessRun {
    int code;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pid in the file names keeps test processes running in parallel from sharing output files. A
// run that did not exit normally reports code −1. Both files are removed after they are read.
ProcessRun run_binary(const std::string& args) {
    const std::string base = ::testing::TempDir() + "slot_sim_" + std::to_string(::getpid());
    const std::string cmd = std::string("'") + SLOT_SIM_BINARY + "' " + args + " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(cmd.c_str());
    ProcessRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(base + ".out"), slurp(base + ".err")};
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// An RTP below 88 exits with 2, and the message names the option, the value and the allowed range.
TEST(SlotSimBinary, ExitCodesAndStreams) {
    const ProcessRun bad = run_binary("--rtp 87");
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(bad.err, "slot-sim: --rtp: '87' is not a target RTP from 88 to 99\n");

    const ProcessRun help = run_binary("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, slot_sim_usage());

    // A full disk: the reason, and exit status 1.
    const std::string err_file = ::testing::TempDir() + "slot_sim_full_" + std::to_string(::getpid()) + ".err";
    // /dev/full fails every write with "no space left on device". The binary must report that
    // reason on standard error and exit with 1, not 0.
    const int full = std::system((std::string("'") + SLOT_SIM_BINARY + "' --exact --mode classic --rtp 95 >/dev/full 2>'" + err_file + "'").c_str());
    EXPECT_EQ(WIFEXITED(full) ? WEXITSTATUS(full) : -1, 1);
    EXPECT_EQ(slurp(err_file), "slot-sim: cannot write the standard output: No space left on device\n");
    std::remove(err_file.c_str());

    // The real binary on two threads prints the same table as the in-process seeded run, with 37
    // lines of progress.
    const ProcessRun ok = run_binary("--spins 500 --seed 11 --threads 2");
    EXPECT_EQ(ok.code, 0);
    SimOptions opt;
    opt.seed = 11;
    EXPECT_EQ(ok.out, copy_table(500, opt) + "\n");
    EXPECT_EQ(lines_of(ok.err).size(), 37u);
}

}  // namespace
}  // namespace slot
