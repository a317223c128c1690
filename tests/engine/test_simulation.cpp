// The RTP simulation run: order and texts of its notices, its counting, stop signal, threads, seeds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/symbols.h"
#include "engine/ways.h"

namespace slot {
namespace {

// Everything a run hands to its callbacks, in order, as one readable log.
struct Recorder {
    std::vector<std::string> log;
    std::vector<ComboResult> results;
    std::thread::id caller = std::this_thread::get_id();
    bool off_caller_thread = false;

    SimProgressFn progress() {
        return [this](int index, int total, std::string_view mode, int rtp) {
            off_caller_thread |= std::this_thread::get_id() != caller;
            log.push_back("P " + std::to_string(index) + "/" + std::to_string(total) + " " + std::string(mode) + " " +
                          std::to_string(rtp));
        };
    }
    SimResultFn result() {
        return [this](const ComboResult& r) {
            off_caller_thread |= std::this_thread::get_id() != caller;
            log.push_back("R " + std::string(r.mode) + " " + std::to_string(r.target_rtp));
            results.push_back(r);
        };
    }
};

std::vector<ComboResult> run_seeded(std::int64_t spins, SimOptions options) {
    Recorder rec;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(spins, rec.progress(), rec.result(), stop, options);
    return rec.results;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_results(const std::vector<ComboResult>& a, const std::vector<ComboResult>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].mode, b[i].mode);
        EXPECT_EQ(a[i].target_rtp, b[i].target_rtp);
        EXPECT_EQ(a[i].coin_in, b[i].coin_in);
        EXPECT_TRUE(same_bits(a[i].coin_out, b[i].coin_out)) << i << ": " << a[i].coin_out << " vs " << b[i].coin_out;
        EXPECT_TRUE(same_bits(a[i].act_rtp, b[i].act_rtp)) << i;
    }
}

// ---- The whole run against the algorithm written out over the engine's public functions ----

// A seeded run plays each combo on sim_combo_rng(seed, combo); replaying that stream with
// generate_grid_outcome and the full evaluate_1024_ways_core (bet 50, rounding off), counting
// every base spin whole and taking away every free game played, gives the same coin out to the
// last bit, whatever the thread count.
TEST(RunRtpSimulation, SeededRunEqualsTheAlgorithmReplayedOnTheEngine) {
    const std::int64_t spins = 3000;
    const std::uint64_t seed = 20240611;
    for (int threads : {1, 2}) {
        SimOptions opt;
        opt.seed = seed;
        opt.threads = threads;
        const auto results = run_seeded(spins, opt);
        ASSERT_EQ(results.size(), 36u);
        for (int v = 0; v < MODE_COUNT; ++v) {
            const ReelPools pools = get_calibrated_reel_pools(v);
            for (int rtp : RTP_OPTIONS) {
                Rng rng = sim_combo_rng(seed, sim_combo_index(v, rtp));
                double coin_out = 0.0;
                for (std::int64_t i = 0; i < spins; ++i) {
                    const Outcome o = generate_grid_outcome(pools, false, Combo{v, rtp}, rng);
                    const EvalResult e = evaluate_1024_ways_core(o.grid, o.wild_mults, false, Combo{v, rtp}, 50, false);
                    coin_out += e.total_payout;
                    int free_left = e.awarded_spins;
                    while (free_left > 0) {
                        --free_left;
                        const Outcome b = generate_grid_outcome(pools, true, Combo{v, rtp}, rng);
                        const EvalResult fe = evaluate_1024_ways_core(b.grid, b.wild_mults, true, Combo{v, rtp}, 50, false);
                        coin_out += fe.total_payout;
                        free_left += fe.awarded_spins;
                    }
                }
                const ComboResult& r = results[static_cast<std::size_t>(sim_combo_index(v, rtp))];
                EXPECT_EQ(r.mode, VOLATILITY_MODES[static_cast<std::size_t>(v)]);
                EXPECT_EQ(r.target_rtp, rtp);
                EXPECT_EQ(r.coin_in, spins * 50);
                EXPECT_TRUE(same_bits(r.coin_out, coin_out)) << r.mode << " " << rtp << ": " << r.coin_out << " vs "
                                                             << coin_out << " (threads " << threads << ")";
                EXPECT_TRUE(same_bits(r.act_rtp, coin_out / static_cast<double>(spins * 50) * 100.0));
            }
        }
    }
}

// ---- Counting of one combo, with a scripted spin source ----

struct ScriptedSpin {
    double total;
    int awarded;
};

TEST(SimPlayCombo, TriggerCountsWholeAndEveryFreeGameIsTakenAwayAlsoWhenItRetriggers) {
    // Base spin 1: lines 30 + scatter pay 40 with three scatters -> 8 free games. The third free
    // game has two scatters (5 more) and still counts as played: 13 free games in all. Base spin
    // 2 wins nothing.
    std::vector<ScriptedSpin> base{{70.0, 8}, {0.0, 0}};
    std::vector<ScriptedSpin> free_games;
    for (int i = 0; i < 13; ++i) free_games.push_back({i == 2 ? 31.0 : 1.5, i == 2 ? 5 : 0});
    std::size_t next_base = 0, next_free = 0;
    std::string order;
    const auto play = [&](bool is_bonus) {
        order += is_bonus ? 'F' : 'B';
        const ScriptedSpin s = is_bonus ? free_games.at(next_free++) : base.at(next_base++);
        return WaysTotal{s.total, s.awarded, 0};
    };
    const auto coin_out = sim_play_combo(2, play, [] { return false; });
    ASSERT_TRUE(coin_out.has_value());
    EXPECT_EQ(order, "B" + std::string(13, 'F') + "B");
    EXPECT_DOUBLE_EQ(*coin_out, 70.0 + 31.0 + 12 * 1.5);
}

TEST(SimPlayCombo, ZeroSpinsPlaysNothing) {
    int calls = 0;
    const auto coin_out = sim_play_combo(0, [&](bool) { ++calls; return WaysTotal{}; }, [] { return false; });
    ASSERT_TRUE(coin_out.has_value());
    EXPECT_EQ(*coin_out, 0.0);
    EXPECT_EQ(calls, 0);
}

// The stop signal is looked at inside a combo, not only between combos: once it reads set, at
// most SIM_STOP_CHECK_SPINS more base spins are played and the combo gives no coin out.
TEST(SimPlayCombo, StopInsideACombo) {
    const std::int64_t set_after = 3 * SIM_STOP_CHECK_SPINS + 17;
    std::int64_t played = 0;
    const auto coin_out = sim_play_combo(
        1'000'000'000, [&](bool) { ++played; return WaysTotal{1.0, 0, 0}; }, [&] { return played >= set_after; });
    EXPECT_FALSE(coin_out.has_value());
    EXPECT_GE(played, set_after);
    EXPECT_LE(played, set_after + SIM_STOP_CHECK_SPINS);
}

// ---- Notices and results ----

class RunOrder : public ::testing::TestWithParam<int> {};

// Whatever the thread count: 36 notices numbered 1 to 36 in walk order, each followed by the
// result of its own combo before the next notice, all on the calling thread.
TEST_P(RunOrder, NoticeBeforeEachResultInWalkOrder) {
    Recorder rec;
    SimOptions opt;
    opt.threads = GetParam();
    const std::atomic<bool> stop{false};
    run_rtp_simulation(300, rec.progress(), rec.result(), stop, opt);

    std::vector<std::string> expected;
    int index = 0;
    for (std::string_view mode : VOLATILITY_MODES) {
        for (int rtp : RTP_OPTIONS) {
            ++index;
            expected.push_back("P " + std::to_string(index) + "/36 " + std::string(mode) + " " + std::to_string(rtp));
            expected.push_back("R " + std::string(mode) + " " + std::to_string(rtp));
        }
    }
    EXPECT_EQ(rec.log, expected);
    EXPECT_FALSE(rec.off_caller_thread);
    ASSERT_EQ(rec.log.size(), 72u);
    EXPECT_EQ(rec.log[0], "P 1/36 CLASSIC 88");
    EXPECT_EQ(rec.log[2 * 11], "P 12/36 CLASSIC 99");
    EXPECT_EQ(rec.log[2 * 12], "P 13/36 VOLATILE 88");
    EXPECT_EQ(rec.log[2 * 35], "P 36/36 EXTREME 99");
}

INSTANTIATE_TEST_SUITE_P(Threads, RunOrder, ::testing::Values(1, 2, 3, 8, 64));

TEST(RunRtpSimulation, CoinInIsFiftyPerBaseSpin) {
    SimOptions opt;
    opt.threads = 2;
    const auto results = run_seeded(50'000, opt);
    ASSERT_EQ(results.size(), 36u);
    for (const ComboResult& r : results) {
        EXPECT_EQ(r.coin_in, 2'500'000);
        EXPECT_GT(r.coin_out, 0.0);
        EXPECT_DOUBLE_EQ(r.act_rtp, r.coin_out / 2'500'000.0 * 100.0);
    }
    SimOptions one;
    one.modes = {2};
    one.rtps = {99};
    one.seed = 1;
    const auto big = run_seeded(1'000'000, one);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].coin_in, 50'000'000);
    // A million spins (seeded, so always the same figure) land near the target; a gross counting
    // fault would not.
    EXPECT_GT(big[0].act_rtp, 90.0);
    EXPECT_LT(big[0].act_rtp, 108.0);
}

TEST(RunRtpSimulation, ZeroSpinsGivesThirtySixEmptyResults) {
    for (int threads : {1, 2}) {
        SimOptions opt;
        opt.threads = threads;
        const auto results = run_seeded(0, opt);
        ASSERT_EQ(results.size(), 36u);
        for (const ComboResult& r : results) {
            EXPECT_EQ(r.coin_in, 0);
            EXPECT_EQ(r.coin_out, 0.0);
            EXPECT_EQ(r.act_rtp, 0.0);
        }
    }
}

TEST(RunRtpSimulation, TheFourArgumentFormRunsAllCombos) {
    Recorder rec;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(10, rec.progress(), rec.result(), stop);
    EXPECT_EQ(rec.results.size(), 36u);
    EXPECT_FALSE(rec.off_caller_thread);
}

// ---- Seeds, threads and combo choice ----

TEST(RunRtpSimulation, SeededRunIsTheSameForEveryThreadCount) {
    SimOptions opt;
    opt.seed = 77;
    opt.threads = 1;
    const auto one = run_seeded(4000, opt);
    for (int threads : {2, 3, 7, 36}) {
        SCOPED_TRACE(threads);
        opt.threads = threads;
        expect_same_results(one, run_seeded(4000, opt));
    }
    opt.background_priority = true;
    expect_same_results(one, run_seeded(4000, opt));

    opt.seed = 78;
    const auto other = run_seeded(4000, opt);
    int differing = 0;
    for (std::size_t i = 0; i < one.size(); ++i) differing += !same_bits(one[i].coin_out, other[i].coin_out);
    EXPECT_GT(differing, 30);
}

TEST(RunRtpSimulation, ChosenCombosKeepWalkOrderAndTheirSeededFigures) {
    SimOptions all;
    all.seed = 5;
    const auto full = run_seeded(3000, all);

    Recorder rec;
    SimOptions some = all;
    some.modes = {2, 0, 2};
    some.rtps = {99, 88};
    const std::atomic<bool> stop{false};
    run_rtp_simulation(3000, rec.progress(), rec.result(), stop, some);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"P 1/4 CLASSIC 88", "R CLASSIC 88", "P 2/4 CLASSIC 99",
                                                 "R CLASSIC 99", "P 3/4 EXTREME 88", "R EXTREME 88",
                                                 "P 4/4 EXTREME 99", "R EXTREME 99"}));
    ASSERT_EQ(rec.results.size(), 4u);
    expect_same_results(rec.results, {full[0], full[11], full[24], full[35]});
}

TEST(RunRtpSimulation, BadArgumentsThrowBeforeAnyCallback) {
    struct Case {
        const char* name;
        std::int64_t spins;
        SimOptions opt;
    };
    SimOptions bad_mode, bad_low_rtp, bad_high_rtp, bad_threads;
    bad_mode.modes = {3};
    bad_low_rtp.rtps = {87};
    bad_high_rtp.rtps = {100};
    bad_threads.threads = -1;
    const std::vector<Case> cases{
        {"negative spins", -1, {}},        {"spins beyond the counters", SIM_MAX_SPINS + 1, {}},
        {"mode 3", 10, bad_mode},          {"rtp 87", 10, bad_low_rtp},
        {"rtp 100", 10, bad_high_rtp},     {"threads -1", 10, bad_threads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        const std::atomic<bool> stop{false};
        EXPECT_THROW(run_rtp_simulation(c.spins, rec.progress(), rec.result(), stop, c.opt), std::invalid_argument);
        EXPECT_TRUE(rec.log.empty());
    }
}

// ---- Stop signal ----

class RunStop : public ::testing::TestWithParam<int> {};

TEST_P(RunStop, SetBeforeTheRunGivesNothing) {
    Recorder rec;
    SimOptions opt;
    opt.threads = GetParam();
    const std::atomic<bool> stop{true};
    run_rtp_simulation(1000, rec.progress(), rec.result(), stop, opt);
    EXPECT_TRUE(rec.log.empty());
}

// Set while a notice is being shown: that combo gives no result and nothing follows.
TEST_P(RunStop, SetDuringANoticeEndsTheRunBeforeItsResult) {
    Recorder rec;
    SimOptions opt;
    opt.threads = GetParam();
    std::atomic<bool> stop{false};
    const SimProgressFn inner = rec.progress();
    run_rtp_simulation(
        200,
        [&](int index, int total, std::string_view mode, int rtp) {
            inner(index, total, mode, rtp);
            if (index == 5) stop = true;
        },
        rec.result(), stop, opt);
    ASSERT_EQ(rec.log.size(), 9u);
    EXPECT_EQ(rec.log.back(), "P 5/36 CLASSIC 92");
}

// Set while a result is being shown: no further notice.
TEST_P(RunStop, SetDuringAResultEndsTheRunBeforeTheNextNotice) {
    Recorder rec;
    SimOptions opt;
    opt.threads = GetParam();
    std::atomic<bool> stop{false};
    const SimResultFn inner = rec.result();
    run_rtp_simulation(
        200, rec.progress(),
        [&](const ComboResult& r) {
            inner(r);
            if (rec.results.size() == 13) stop = true;
        },
        stop, opt);
    ASSERT_EQ(rec.log.size(), 26u);
    EXPECT_EQ(rec.log.back(), "R VOLATILE 88");
}

// Set from another thread during a combo far too long to finish: the run returns without that
// combo's result. (If the signal were read only between combos, this would never return.)
TEST_P(RunStop, SetFromAnotherThreadStopsAComboInProgress) {
    Recorder rec;
    SimOptions opt;
    opt.threads = GetParam();
    std::atomic<bool> stop{false};
    std::thread closer;
    const SimProgressFn inner = rec.progress();
    run_rtp_simulation(
        SIM_MAX_SPINS,
        [&](int index, int total, std::string_view mode, int rtp) {
            inner(index, total, mode, rtp);
            if (index == 1) {
                closer = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    stop = true;
                });
            }
        },
        rec.result(), stop, opt);
    closer.join();
    EXPECT_EQ(rec.log, std::vector<std::string>{"P 1/36 CLASSIC 88"});
}

INSTANTIATE_TEST_SUITE_P(Threads, RunStop, ::testing::Values(1, 2, 4));

// A callback that throws ends the run; the workers are stopped and joined, not left running.
TEST(RunRtpSimulation, AThrowingCallbackEndsTheRunAndPropagates) {
    for (int threads : {1, 2}) {
        SimOptions opt;
        opt.threads = threads;
        const std::atomic<bool> stop{false};
        int results = 0;
        EXPECT_THROW(run_rtp_simulation(
                         500, [](int, int, std::string_view, int) {},
                         [&](const ComboResult&) {
                             if (++results == 3) throw std::runtime_error("window gone");
                         },
                         stop, opt),
                     std::runtime_error);
        EXPECT_EQ(results, 3);
    }
}

TEST(SimWorkerCount, NeverMoreThanCombosNorFewerThanOne) {
    SimOptions opt;
    opt.threads = 8;
    EXPECT_EQ(sim_worker_count(opt, 36), 8);
    EXPECT_EQ(sim_worker_count(opt, 3), 3);
    EXPECT_EQ(sim_worker_count(opt, 0), 1);
    opt.threads = 0;  // one per core
    EXPECT_GE(sim_worker_count(opt, 36), 1);
}

TEST(SimComboRng, StreamsDependOnSeedAndComboOnly) {
    EXPECT_TRUE(sim_combo_rng(1, 0) == Rng(1));
    EXPECT_TRUE(sim_combo_rng(1, 7) == sim_combo_rng(1, 7));
    EXPECT_FALSE(sim_combo_rng(1, 7) == sim_combo_rng(1, 8));
    EXPECT_FALSE(sim_combo_rng(1, 7) == sim_combo_rng(2, 7));
    EXPECT_EQ(sim_combo_index(0, 88), 0);
    EXPECT_EQ(sim_combo_index(1, 88), 12);
    EXPECT_EQ(sim_combo_index(2, 99), 35);
}

}  // namespace
}  // namespace slot
