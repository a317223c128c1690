// The per-spin tally of a simulation run and the statistics that judge a run: the exact SD of a
// base spin's return against seeded tallied runs, the tally's own figures, the confidence helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <charconv>
#include <iostream>
#include <string>
#include <limits>
#include <thread>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/random.h"
#include "sim/spin_tally.h"
#include "sim/tallied_run.h"

#ifndef SLOT_EXACT_SPIN_DIVISOR
#define SLOT_EXACT_SPIN_DIVISOR 1
#endif

namespace slot {
namespace {

std::string fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::vector<ComboResult> run(std::int64_t spins, const SimOptions& opt) {
    std::vector<ComboResult> out;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(
        spins, [](int, int, std::string_view, int) {}, [&](const ComboResult& r) { out.push_back(r); }, stop, opt);
    return out;
}

std::vector<TalliedComboResult> run_tallied(std::int64_t spins, const SimOptions& opt) {
    std::vector<TalliedComboResult> out;
    const std::atomic<bool> stop{false};
    run_tallied_simulation(
        spins, [](int, int, std::string_view, int) {}, [&](const TalliedComboResult& r) { out.push_back(r); }, stop, opt);
    return out;
}

TEST(WinBuckets, EdgesBelongToTheBucketAbove) {
    const std::vector<std::pair<double, std::size_t>> cases{
        {0.0, 0},   {-0.0, 0},   {1e-12, 1},  {0.999999, 1}, {1.0, 2},   {1.9999, 2}, {2.0, 3},
        {4.99, 3},  {5.0, 4},    {10.0, 5},   {19.99, 5},    {20.0, 6},  {50.0, 7},   {99.99, 7},
        {100.0, 8}, {499.9, 8},  {500.0, 9},  {999.99, 9},   {1000.0, 10}, {1e9, 10},
    };
    for (const auto& [bets, bucket] : cases) EXPECT_EQ(win_bucket(bets), bucket) << bets;
    EXPECT_EQ(WIN_BUCKET_LABELS[win_bucket(1000.0)], "1000+");
    // Each edge and the double just below it, and returns far past the last edge.
    for (std::size_t i = 0; i < WIN_BUCKET_EDGES.size(); ++i) {
        EXPECT_EQ(win_bucket(WIN_BUCKET_EDGES[i]), i + 2) << WIN_BUCKET_EDGES[i];
        EXPECT_EQ(win_bucket(std::nextafter(WIN_BUCKET_EDGES[i], 0.0)), i + 1) << WIN_BUCKET_EDGES[i];
    }
    EXPECT_EQ(win_bucket(1e300), WIN_BUCKET_COUNT - 1);
    EXPECT_EQ(win_bucket(std::numeric_limits<double>::denorm_min()), 1u);
}

TEST(SpinTally, MomentsAndSharesOfAKnownSample) {
    SpinTally t;
    const std::vector<double> xs{0.0, 0.0, 0.5, 1.0, 3.0, 12.0, 0.0, 2500.0};
    for (std::size_t i = 0; i < xs.size(); ++i) t.add(xs[i], i == 5);
    EXPECT_EQ(t.spins, 8);
    EXPECT_EQ(t.triggers, 1);
    EXPECT_EQ(t.max_bets, 2500.0);
    EXPECT_EQ(t.buckets[0], 3);
    EXPECT_EQ(t.buckets[10], 1);
    EXPECT_DOUBLE_EQ(t.share(0), 3.0 / 8.0);
    EXPECT_DOUBLE_EQ(t.share_std_error(0), std::sqrt(3.0 / 8.0 * 5.0 / 8.0 / 8.0));
    double m = 0.0;
    for (double x : xs) m += x / 8.0;
    double ss = 0.0, m4 = 0.0;
    for (double x : xs) {
        ss += (x - m) * (x - m);
        m4 += std::pow(x - m, 4) / 8.0;
    }
    EXPECT_DOUBLE_EQ(t.mean(), m);
    EXPECT_NEAR(t.sd(), std::sqrt(ss / 7.0), 1e-9);
    const double var = ss / 8.0;
    EXPECT_NEAR(t.sd_std_error(), std::sqrt((m4 - var * var) / 8.0) / (2.0 * std::sqrt(var)), 1e-9);
    EXPECT_EQ(SpinTally{}.sd(), 0.0);
}

TEST(SpinTally, CheckpointsRiseToTheLastSpin) {
    EXPECT_TRUE(sim_checkpoints(0).empty());
    EXPECT_EQ(sim_checkpoints(50), std::vector<std::int64_t>{50});
    const auto marks = sim_checkpoints(1'000'000);
    ASSERT_GT(marks.size(), 80u);
    EXPECT_EQ(marks.front(), 100);
    EXPECT_EQ(marks.back(), 1'000'000);
    for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_LT(marks[i - 1], marks[i]);
}

TEST(Confidence, FiguresOfTheSpread) {
    EXPECT_DOUBLE_EQ(volatility_index(10.0), 16.45);
    // (1.96 x 100 x 10 / 1)^2 = 3,841,600 exactly; +-0.1 points needs 100 times as many.
    EXPECT_EQ(spins_for_precision(10.0, 1.0), 3'841'600);
    EXPECT_EQ(spins_for_precision(10.0, 0.1), 384'160'000);
    EXPECT_EQ(spins_for_precision(0.0, 0.5), 0);
    EXPECT_EQ(spins_for_precision(std::numeric_limits<double>::infinity(), 1.0), std::nullopt);
    EXPECT_EQ(spins_for_precision(1e12, 0.1), std::nullopt);

    const auto c = rtp_confidence(95.5, 95.0, 10.0, 1'000'000);  // standard error 1 point
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->low, 93.54, 1e-9);
    EXPECT_NEAR(c->high, 97.46, 1e-9);
    EXPECT_NEAR(c->z, 0.5, 1e-12);
    EXPECT_FALSE(rtp_confidence(95.0, 95.0, 10.0, 0));
    EXPECT_FALSE(rtp_confidence(95.0, 95.0, 0.0, 100));
    EXPECT_FALSE(rtp_confidence(95.0, 95.0, std::numeric_limits<double>::infinity(), 100));
}

// A skewed spin: the mean of a run leans the same way, so the interval shifts, and its ends are
// just where the corrected score reaches +-1.96; runs shorter than the shape needs are not judged.
TEST(Confidence, SkewnessShiftsTheIntervalAndShortRunsAreNotJudged) {
    const ReturnShape plain{10.0, 0.0, 3.0};
    const auto same = rtp_confidence(95.5, 95.0, plain, 1'000'000);
    ASSERT_TRUE(same);
    EXPECT_NEAR(same->low, 93.54, 1e-9);
    EXPECT_NEAR(same->high, 97.46, 1e-9);
    EXPECT_EQ(same->score, same->z);
    EXPECT_TRUE(same->judged);

    const ReturnShape skewed{10.0, 200.0, 50'003.0};
    // Left-out terms within a tenth of a standard error: kurtosis 50,000 x 0.0687 / 0.1 = 34,358
    // spins; skewness squared 40,000 x 0.14609 / 0.1 = 58,435 spins.
    EXPECT_EQ(rtp_min_spins(skewed), 58'435);
    struct Case {
        std::int64_t spins;
        bool judged;
    };
    for (const Case k : {Case{58'434, false}, Case{58'435, true}, Case{1'000'000, true}}) {
        const auto c = rtp_confidence(95.5, 95.0, skewed, k.spins);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->judged, k.judged) << k.spins;
        EXPECT_EQ(c->min_spins, 58'435);
        const double se = 100.0 * 10.0 / std::sqrt(static_cast<double>(k.spins));
        EXPECT_LT(c->high - 95.5, 95.5 - c->low) << "a right-skewed mean: the truth lies more likely below";
        EXPECT_NEAR(c->high - c->low, 2.0 * CONFIDENCE_Z95 * se, 1e-9);
        // The corrected score is the normal score of the skewed law: +-1.96 at the ends.
        EXPECT_NEAR(rtp_confidence(95.5, c->high, skewed, k.spins)->score, -CONFIDENCE_Z95, 1e-9);
        EXPECT_NEAR(rtp_confidence(95.5, c->low, skewed, k.spins)->score, CONFIDENCE_Z95, 1e-9);
    }
    EXPECT_FALSE(rtp_min_spins(ReturnShape{1.0, std::numeric_limits<double>::infinity(), 3.0}));
}

// The band of a sample SD from the exact kurtosis: the variance's standard error is
// SD^2 sqrt((kurtosis - 1) / n), the band the square root of its +-1.96 of them.
TEST(Confidence, SdBandFromTheExactKurtosis) {
    const ReturnShape shape{2.0, 5.0, 101.0};
    const auto b = sd_band(shape, 10'000);  // the variance's relative standard error is 0.1
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->low, 2.0 * std::sqrt(1.0 - 0.196), 1e-12);
    EXPECT_NEAR(b->high, 2.0 * std::sqrt(1.0 + 0.196), 1e-12);
    EXPECT_NEAR(b->std_error, 0.1, 1e-12);
    EXPECT_EQ(b->min_spins, 1'600);  // a relative standard error of a quarter
    EXPECT_TRUE(b->judged);
    EXPECT_TRUE(b->holds(2.1));
    EXPECT_FALSE(b->holds(1.7));
    EXPECT_FALSE(sd_band(shape, 1'000)->judged);
    EXPECT_EQ(sd_band(shape, 100)->low, 0.0) << "a band wider than the variance starts at 0";
    EXPECT_FALSE(sd_band(shape, 1));
    EXPECT_FALSE(sd_band(ReturnShape{2.0, 5.0, std::numeric_limits<double>::infinity()}, 100));
}

// Bands from a reference law, checked by what they promise: runs drawn from a lumpy law (a
// rare jump of 200 bets, two a run on average) miss the RTP interval and the SD band about 5 % of
// the time each, and the interval misses just when the score is beyond 1.96. Beyond the law's
// reach (law_max_spins) the judging falls back on the exact moments.
TEST(Confidence, BandsFromAReferenceLawMissAsOftenAsTheySay) {
    static constexpr ReferenceAtom ATOMS[] = {{0.0, 5999}, {0.5, 3000}, {2.0, 1000}, {200.0, 1}};
    double total = 0.0, m1 = 0.0;
    for (const ReferenceAtom& a : ATOMS) total += static_cast<double>(a.count);
    for (const ReferenceAtom& a : ATOMS) m1 += a.bets * static_cast<double>(a.count) / total;
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (const ReferenceAtom& a : ATOMS) {
        const double d = a.bets - m1, p = static_cast<double>(a.count) / total;
        m2 += p * d * d;
        m3 += p * d * d * d;
        m4 += p * d * d * d * d;
    }
    const ReferenceLaw law{0, 95, 0, 20'000 * REFERENCE_SPAN, 100.0 * m1, ATOMS};
    const ReturnShape shape{std::sqrt(m2), m3 / std::pow(m2, 1.5), m4 / (m2 * m2), m1, &law};
    const std::int64_t n = 20'000;

    Rng rng(2026);
    int rtp_misses = 0, sd_misses = 0;
    constexpr int RUNS = 400;
    for (int run = 0; run < RUNS; ++run) {
        double s1 = 0.0, s2 = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            auto pick = static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(total)));
            double x = 0.0;
            for (const ReferenceAtom& a : ATOMS) {
                if (pick < a.count) {
                    x = a.bets;
                    break;
                }
                pick -= a.count;
            }
            s1 += x;
            s2 += x * x;
        }
        const double mean = s1 / n, sd = std::sqrt((s2 - n * mean * mean) / (n - 1));
        const auto c = rtp_confidence(100.0 * mean, 100.0 * m1, shape, n);
        const auto b = sd_band(shape, n);
        ASSERT_TRUE(c && b && c->by_law && c->judged && b->by_law && b->judged);
        rtp_misses += std::abs(c->score) > CONFIDENCE_Z95 ? 1 : 0;
        EXPECT_EQ(std::abs(c->score) > CONFIDENCE_Z95, 100.0 * m1 < c->low || 100.0 * m1 > c->high) << "interval and score agree";
        sd_misses += b->holds(sd) ? 0 : 1;
    }
    // 5 % of 400 is 20, with a binomial spread of 4.4.
    EXPECT_GE(rtp_misses, 8);
    EXPECT_LE(rtp_misses, 34);
    EXPECT_GE(sd_misses, 8);
    EXPECT_LE(sd_misses, 34);

    const auto beyond = sd_band(shape, n * 2);
    ASSERT_TRUE(beyond);
    EXPECT_FALSE(beyond->by_law);
    EXPECT_EQ(beyond->high, sd_band(ReturnShape{shape.sd, shape.skewness, shape.kurtosis}, n * 2)->high);
    EXPECT_FALSE(rtp_confidence(95.0, 100.0 * m1, shape, n * 2)->by_law);
}

TEST(Confidence, ChiSquareTailProbabilities) {
    struct Case {
        double stat;
        int dof;
        double p;
    };
    // Textbook quantiles, and the closed forms for two and four degrees of freedom.
    for (const Case& k : {Case{3.841459, 1, 0.05}, Case{6.634897, 1, 0.01}, Case{18.307038, 10, 0.05},
                          Case{50.998460, 36, 0.05}, Case{0.5, 36, 1.0},
                          Case{7.0, 2, std::exp(-3.5)}, Case{100.0, 2, std::exp(-50.0)},
                          Case{9.0, 4, std::exp(-4.5) * 5.5}}) {
        EXPECT_NEAR(chi_square_upper_p(k.stat, k.dof), k.p, 1e-6 * std::max(k.p, 1e-3)) << k.stat << " " << k.dof;
    }
    EXPECT_EQ(chi_square_upper_p(0.0, 5), 1.0);
    EXPECT_EQ(chi_square_upper_p(std::numeric_limits<double>::infinity(), 5), 0.0);
}

// A tallied run is the plain run plus its tally: the same coin out to the last bit, and the same
// tally for every thread count.
TEST(TalliedRun, CountsTheSameAndRepeatsOnAnyThreadCount) {
    SimOptions opt;
    opt.seed = 77;
    opt.modes = {1, 2};
    opt.rtps = {90, 97};
    opt.threads = 1;
    const std::int64_t spins = 20'000 / SLOT_EXACT_SPIN_DIVISOR;
    const auto plain = run(spins, opt);
    const auto one = run_tallied(spins, opt);
    opt.threads = 3;
    const auto three = run_tallied(spins, opt);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(one.size(), 4u);
    ASSERT_EQ(three.size(), 4u);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const SpinTally& t = one[i].tally;
        EXPECT_EQ(one[i].result.mode, plain[i].mode);
        EXPECT_EQ(one[i].result.target_rtp, plain[i].target_rtp);
        EXPECT_EQ(one[i].result.coin_out, plain[i].coin_out);
        EXPECT_EQ(one[i].result.act_rtp, plain[i].act_rtp);
        EXPECT_EQ(t.spins, spins);
        std::int64_t in_buckets = 0;
        for (auto b : t.buckets) in_buckets += b;
        EXPECT_EQ(in_buckets, spins);
        ASSERT_FALSE(t.path.empty());
        EXPECT_EQ(t.path.back(), (std::pair{spins, plain[i].coin_out}));
        EXPECT_NEAR(t.mean() * SIM_BET * static_cast<double>(spins), plain[i].coin_out, 1e-6 * plain[i].coin_out);
        const SpinTally& u = three[i].tally;
        EXPECT_EQ(three[i].result.coin_out, plain[i].coin_out);
        EXPECT_EQ(u.buckets, t.buckets);
        EXPECT_EQ(u.power_sums, t.power_sums);
        EXPECT_EQ(u.path, t.path);
        EXPECT_EQ(u.max_bets, t.max_bets);
        EXPECT_EQ(u.triggers, t.triggers);
    }
}

// The tally of a run is every base spin's return added one by one in play order, to the last bit:
// replayed on the combo's own stream, across chunk, stop-check and checkpoint boundaries.
TEST(TalliedRun, IsEverySpinTalliedOneByOne) {
    const int mode = 2, rtp = 95;  // big returns and frequent bonuses
    const std::int64_t spins = 2 * SIM_STOP_CHECK_SPINS + 777;
    SimOptions opt;
    opt.seed = 4242;
    opt.modes = {mode};
    opt.rtps = {rtp};
    opt.threads = 1;
    const auto runs = run_tallied(spins, opt);
    ASSERT_EQ(runs.size(), 1u);
    const SpinTally& t = runs[0].tally;

    const ReelPools pools = get_calibrated_reel_pools(mode);
    Rng rng = sim_combo_rng(*opt.seed, sim_combo_index(mode, rtp));
    const auto play = [&](bool is_bonus) {
        const Outcome o = generate_grid_outcome(pools, is_bonus, Combo{mode, rtp}, rng);
        return evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, Combo{mode, rtp}, SIM_BET, false);
    };
    const std::vector<std::int64_t> marks = sim_checkpoints(spins);
    std::array<std::int64_t, WIN_BUCKET_COUNT> buckets{};
    std::array<double, 4> sums{};
    std::vector<std::pair<std::int64_t, double>> path;
    std::int64_t n = 0, triggers = 0;
    double max_bets = 0.0, coin_out = 0.0;
    sim_play_spins(spins, play, coin_out, [&](double spin_total, bool triggered) {
        const double bets = spin_total / SIM_BET;
        ++n;
        triggers += triggered ? 1 : 0;
        ++buckets[win_bucket(bets)];
        if (bets > max_bets) max_bets = bets;
        sums[0] += bets;
        sums[1] += bets * bets;
        sums[2] += bets * bets * bets;
        sums[3] += (bets * bets) * (bets * bets);
        if (std::find(marks.begin(), marks.end(), n) != marks.end()) path.emplace_back(n, coin_out);
    });
    ASSERT_GT(triggers, 0);
    ASSERT_GT(buckets[WIN_BUCKET_COUNT - 3], 0) << "a return of 100 bets or more";
    EXPECT_EQ(runs[0].result.coin_out, coin_out);
    EXPECT_EQ(t.spins, spins);
    EXPECT_EQ(t.triggers, triggers);
    EXPECT_EQ(t.buckets, buckets);
    EXPECT_EQ(t.max_bets, max_bets);
    EXPECT_EQ(t.power_sums, sums);
    EXPECT_EQ(t.path, path);
}

// A tallied combo looks at the stop signal inside the combo too. (If it did not, this would
// never return.)
TEST(TalliedRun, StopEndsAComboInProgress) {
    SimOptions opt;
    opt.threads = 1;
    std::atomic<bool> stop{false};
    std::thread closer;
    int results = 0;
    run_tallied_simulation(
        SIM_MAX_SPINS,
        [&](int index, int, std::string_view, int) {
            if (index == 1) {
                closer = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    stop = true;
                });
            }
        },
        [&](const TalliedComboResult&) { ++results; }, stop, opt);
    closer.join();
    EXPECT_EQ(results, 0);
}

// The exact SD of a base spin's return (free games included) against the sample SD of seeded
// runs of several million spins, one combo per mode, within four standard errors of the sample
// SD; the mean and trigger rate of the same spins agree too.
TEST(TalliedRun, SampleSdAgreesWithTheExactSd) {
    // The sample SD of a heavy tail sits low until the rare large returns have come, and its
    // standard error, taken from the sample's own fourth moment, with it: a fraction of the spins
    // (as the sanitizer builds play) proves nothing.
    if (SLOT_EXACT_SPIN_DIVISOR > 1) GTEST_SKIP() << "needs the full 4,000,000 spins per combo";
    const std::int64_t spins = 4'000'000;
    SimOptions opt;
    opt.seed = 0x5D5D;
    opt.rtps = {95};  // the three modes side by side; other RTPs only rescale the pays
    const auto runs = run_tallied(spins, opt);
    const auto exact = exact_rtp_table({}, opt.rtps);
    ASSERT_EQ(runs.size(), exact.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ExactComboResult& e = exact[i];
        const SpinTally& t = runs[i].tally;
        SCOPED_TRACE(::testing::Message() << e.mode << " " << e.target_rtp);
        const double z_sd = (t.sd() - e.spin_sd) / t.sd_std_error();
        const double se_mean = e.spin_sd / std::sqrt(static_cast<double>(spins));
        const double z_mean = (t.mean() - e.simulation.total_rtp / 100.0) / se_mean;
        const double z_trigger = (t.trigger_rate() - e.trigger_rate) / t.trigger_rate_std_error();
        EXPECT_LT(std::abs(z_sd), 4.0) << "sample SD " << t.sd() << " +- " << t.sd_std_error() << ", exact " << e.spin_sd;
        EXPECT_LT(std::abs(z_mean), 4.0) << "mean " << t.mean() << " exact " << e.simulation.total_rtp / 100.0;
        EXPECT_LT(std::abs(z_trigger), 4.0) << "trigger rate " << t.trigger_rate() << " exact " << e.trigger_rate;
        std::cout << "[ figures  ] " << e.mode << " " << e.target_rtp << "%: SD exact " << fixed(e.spin_sd, 4)
                  << ", sample " << fixed(t.sd(), 4) << " +- " << fixed(t.sd_std_error(), 4) << " (z " << fixed(z_sd, 2)
                  << "), mean z " << fixed(z_mean, 2) << ", trigger z " << fixed(z_trigger, 2) << "\n";
    }
}

// Bought bonuses as the run plays them: their pay-out on the price agrees with the exact bought
// bonus (skewness-corrected score within 4), and the run repeats on any thread count.
TEST(BoughtRun, AgreesWithTheExactBoughtBonusAndRepeats) {
    SimOptions opt;
    opt.seed = 0xB0B;
    opt.modes = {0, 2};
    opt.rtps = {92};
    const std::int64_t bonuses = 40'000 / SLOT_EXACT_SPIN_DIVISOR;
    const auto run = [&](int threads) {
        std::vector<BoughtComboResult> out;
        SimOptions o = opt;
        o.threads = threads;
        const std::atomic<bool> stop{false};
        run_bought_simulation(bonuses, [](int, int, std::string_view, int) {}, [&](const BoughtComboResult& r) { out.push_back(r); },
                              stop, o);
        return out;
    };
    const auto one = run(1), two = run(2);
    const auto exact = exact_rtp_table(opt.modes, opt.rtps);
    ASSERT_EQ(one.size(), 2u);
    for (std::size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(exact[i].mode);
        EXPECT_EQ(one[i].result.coin_out, two[i].result.coin_out);
        EXPECT_EQ(one[i].tally.games_played, two[i].tally.games_played);
        EXPECT_EQ(one[i].result.coin_in, bonuses * static_cast<std::int64_t>(exact[i].bought_price_bets * SIM_BET));
        const ReturnShape shape{exact[i].bought.sd() / exact[i].bought_price_bets, exact[i].bought.skewness(), exact[i].bought.kurtosis()};
        const auto c = rtp_confidence(one[i].result.act_rtp, exact[i].bought_bonus_rtp, shape, bonuses);
        ASSERT_TRUE(c);
        EXPECT_LT(std::abs(c->score), 4.0) << "pays " << one[i].result.act_rtp << "% of the price, exact " << exact[i].bought_bonus_rtp;
        std::int64_t counted = 0;
        for (std::int64_t g : one[i].tally.games_played) counted += g;
        EXPECT_EQ(counted, bonuses);
        EXPECT_EQ(one[i].tally.games_played.size() > 8 ? 0 : 1, 0) << "every bought bonus plays 8 games or more";
    }
}

}  // namespace
}  // namespace slot
