// The law of a mean of n draws from a discrete law, against laws known in closed form: a skewed
// one (the mean of exponential draws is a gamma law) and a lumpy one (rare big jumps on a bulk),
// where a normal law puts its 95 % points far from the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/exact_rtp.h"
#include "sim/mean_law.h"
#include "sim/reference_law.h"
#include "sim/spin_tally.h"

namespace slot {
namespace {

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The x in [lo, hi] where a rising cdf reaches p.
double solve(const std::function<double(double)>& cdf, double p, double lo, double hi) {
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        (cdf(mid) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

constexpr double POINTS[] = {0.025, 0.16, 0.5, 0.84, 0.975};

TEST(MeanLaw, MeanOfExponentialDrawsFollowsTheGammaLaw) {
    // Exponential(1) on a fine grid; the mean of 20 draws: 40 x mean is chi-square on 40 degrees.
    std::vector<double> values, chances;
    const double step = 0.02;
    for (int j = 0; j < 2000; ++j) {
        values.push_back((j + 0.5) * step);
        chances.push_back(std::exp(-(j + 0.5) * step));
    }
    const MeanLaw law(values, chances, 20);
    EXPECT_NEAR(law.mean(), 1.0, 1e-4);
    const auto gamma_cdf = [](double x) { return 1.0 - chi_square_upper_p(40.0 * x, 40); };
    for (double p : POINTS) {
        const double want = solve(gamma_cdf, p, 0.0, 5.0);
        EXPECT_NEAR(law.quantile(p), want, 2e-3) << p;
        EXPECT_NEAR(law.cdf(want), p, 1e-3) << p;
    }
}

TEST(MeanLaw, RareJumpsOnABulkGiveALumpyLawTheNormalOneMisses) {
    // 100 evenly spread values in [0, 1], and a jump to 50 with chance 2e-4; 10,000 draws bring
    // two jumps on average, each moving the mean by 0.005 against the bulk's spread of 0.0029.
    const double q = 2e-4, jump = 50.0;
    const std::int64_t n = 10'000;
    std::vector<double> values, chances;
    for (int j = 0; j < 100; ++j) {
        values.push_back(j / 99.0);
        chances.push_back((1.0 - q) / 100.0);
    }
    values.push_back(jump);
    chances.push_back(q);
    const MeanLaw law(values, chances, n);

    const double bulk_var = (100.0 * 100.0 - 1.0) / (12.0 * 99.0 * 99.0);
    const auto truth = [&](double x) {  // binomial number of jumps, normal bulk
        double f = 0.0, pk = std::pow(1.0 - q, static_cast<double>(n));
        for (int k = 0; k < 40; ++k) {
            const double rest = static_cast<double>(n - k);
            f += pk * normal_cdf((static_cast<double>(n) * x - jump * k - 0.5 * rest) / std::sqrt(rest * bulk_var));
            pk *= (static_cast<double>(n) - k) / (k + 1.0) * q / (1.0 - q);
        }
        return f;
    };
    const double sd_of_mean = std::sqrt(((1.0 - q) * (bulk_var + 0.25) + q * jump * jump - law.mean() * law.mean()) / n);
    for (double p : POINTS) {
        const double want = solve(truth, p, 0.4, 0.7);
        EXPECT_NEAR(law.quantile(p), want, 0.01 * sd_of_mean) << p;
    }
    // The jumps reach further than a normal law with the same SD: its 97.5 % point falls short.
    EXPECT_GT(law.quantile(0.975) - (law.mean() + 1.96 * sd_of_mean), 0.2 * sd_of_mean);
}

TEST(MeanLaw, OneValueAndBadInput) {
    const std::vector<double> one{3.0}, chance{1.0};
    const MeanLaw law(one, chance, 1000);
    EXPECT_EQ(law.quantile(0.025), 3.0);
    EXPECT_EQ(law.cdf(2.999), 0.0);
    EXPECT_EQ(law.cdf(3.0), 1.0);

    const std::vector<double> two{0.0, 1.0}, negative{0.5, -0.1}, none{0.0, 0.0}, three{1.0, 1.0, 1.0};
    EXPECT_THROW(MeanLaw(two, negative, 10), std::invalid_argument);
    EXPECT_THROW(MeanLaw(two, none, 10), std::invalid_argument);
    EXPECT_THROW(MeanLaw(two, three, 10), std::invalid_argument);
    EXPECT_THROW(MeanLaw(two, two, 0), std::invalid_argument);
    EXPECT_THROW(MeanLaw(two, two, 10).quantile(1.0), std::invalid_argument);
}

TEST(NormalQuantile, KnownPoints) {
    const struct {
        double p, x;
    } cases[] = {{0.5, 0.0}, {0.975, 1.959963984540054}, {0.025, -1.959963984540054}, {0.999, 3.090232306167813},
                 {1e-10, -6.361340902404056}};
    for (const auto& c : cases) EXPECT_NEAR(normal_quantile(c.p), c.x, 1e-9 * std::max(1.0, std::abs(c.x))) << c.p;
    EXPECT_TRUE(std::isnan(normal_quantile(0.0)));
}

// The built-in laws stand for today's reels: each combo has one, drawn where its exact RTP is
// today's, with every spin counted and a mean and spread within their chance of the exact ones.
// A change of the reels or pays fails here until the laws are written again:
//   build/tools/slot-sim-study reference --spins 300000000 --seed 20261217 > sim/data/reference_laws.txt
// (the help, the manual and the README name that length).
TEST(ReferenceLaws, StandForTodaysReels) {
    const auto exact = exact_rtp_table();
    ASSERT_EQ(reference_laws().size(), exact.size());
    EXPECT_EQ(reference_law_spins(), 300'000'000);
    for (const ExactComboResult& e : exact) {
        const ReferenceLaw* law = reference_law(Combo{e.vol_idx, e.target_rtp});
        ASSERT_NE(law, nullptr) << e.mode << ' ' << e.target_rtp;
        EXPECT_NEAR(law->exact_rtp, e.simulation.total_rtp, 1e-9 * e.simulation.total_rtp)
            << e.mode << ' ' << e.target_rtp << ": the reels or pays changed; write the laws again";
        double count = 0.0, s1 = 0.0;
        for (const ReferenceAtom& a : law->atoms) {
            count += static_cast<double>(a.count);
            s1 += a.bets * static_cast<double>(a.count);
        }
        EXPECT_EQ(count, static_cast<double>(law->spins));
        const double mean = s1 / count, exact_mean = e.spin.mean();
        double s2 = 0.0;
        for (const ReferenceAtom& a : law->atoms) s2 += (a.bets - exact_mean) * (a.bets - exact_mean) * static_cast<double>(a.count);
        const double var = s2 / count, exact_var = e.spin.sd() * e.spin.sd();
        EXPECT_NEAR(mean, exact_mean, 5.0 * e.spin.sd() / std::sqrt(count)) << e.mode << ' ' << e.target_rtp;
        EXPECT_NEAR(var, exact_var, 5.0 * exact_var * std::sqrt((e.spin.kurtosis() - 1.0) / count)) << e.mode << ' ' << e.target_rtp;
    }
}

// The data file reads back to the last bit of every figure; a file that is not whole is refused
// with the line that breaks it.
TEST(ReferenceLaws, DataFileReadsBackExactlyAndRefusesBrokenFiles) {
    const std::string text = reference_laws_text(reference_laws());
    const ReferenceLawSet again = ReferenceLawSet::parse(text);
    ASSERT_EQ(again.laws().size(), reference_laws().size());
    for (std::size_t i = 0; i < again.laws().size(); ++i) {
        const ReferenceLaw &a = again.laws()[i], &b = reference_laws()[i];
        EXPECT_EQ(std::tie(a.vol_idx, a.target_rtp, a.seed, a.spins, a.exact_rtp),
                  std::tie(b.vol_idx, b.target_rtp, b.seed, b.spins, b.exact_rtp));
        EXPECT_TRUE(std::equal(a.atoms.begin(), a.atoms.end(), b.atoms.begin(), b.atoms.end()));
    }
    EXPECT_EQ(reference_laws_text(again.laws()), text);

    const std::string head = "reference-laws 1\nseed 7\nspins 3\n";
    const struct {
        std::string text;
        const char* message;
    } broken[] = {
        {"", "at the end: expected \"reference-laws 1\""},
        {"# a comment\nreference-laws 2\n", "line 2: format 2 is not known here"},
        {"reference-laws 1\nspins 3\n", "line 2: expected \"seed VALUE\""},
        {head + "law CLASSIC 95 95.0 1\n0 3\nlaw CLASSIC 95 95.0 1\n0 3\n", "line 6: the combo comes twice"},
        {head + "law CALM 95 95.0 1\n0 3\n", "line 4: no mode is named CALM"},
        {head + "law EXTREME 87 95.0 1\n0 3\n", "line 4: no target RTP is 87"},
        {head + "law EXTREME 95 95,0 1\n0 3\n", "line 4: the exact RTP is not a number"},
        {head + "law EXTREME 95 95.0 2\n0 1\n1.5 -2\n", "line 6: a bin needs a mean of 0 or more and a count above 0"},
        {head + "law EXTREME 95 95.0 2\n0 1\n1.5 1\n", "line 6: the bins count fewer returns than the spins played"},
        {head + "law EXTREME 95 95.0 2\n0 1\n", "at the end: expected \"BETS COUNT\""},
    };
    for (const auto& b : broken) {
        try {
            (void)ReferenceLawSet::parse(b.text);
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "reference laws, " + std::string(b.message)) << b.text;
        }
    }
}

}  // namespace
}  // namespace slot
