#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

#include "engine/random.h"
#include "stats_util.h"

namespace slot {
namespace {

using testing::chi_square;

TEST(Rng, KnownOutputsOfXoshiro256PlusPlus) {
    // Worked by hand from the output function rotl(s0 + s3, 23) + s0 and one state update.
    Rng a = Rng::from_state({1, 2, 3, 4});
    EXPECT_EQ(a.next_u64(), 41943041u);
    EXPECT_EQ(a.next_u64(), 58720359u);

    // Published test data of an independent implementation, state {0, 0, 0, 1}.
    Rng b = Rng::from_state({0, 0, 0, 1});
    const std::uint64_t expected[] = {0x0000000000800000, 0x0000000000800011, 0x0002200000800011,
                                      0x0002200044000020, 0x00022000448008A1, 0x01102100802208A0,
                                      0x0114002284200880, 0x0402896644A64095, 0x8A14A0A244ACC891,
                                      0x8C88BA4680B20495};
    for (std::uint64_t e : expected) EXPECT_EQ(b.next_u64(), e);
}

TEST(Rng, JumpMatchesPublishedStateAndCommutesWithStep) {
    Rng r = Rng::from_state({0, 0, 0, 1});
    r.jump();
    EXPECT_EQ(r.state(), (Rng::State{0x934D05E8B2076310, 0xEABDD0BF76A1BE51, 0x75DD6A992ACCB1E8,
                                     0xC660C602A7330187}));
    EXPECT_EQ(r.next_u64(), 0x88F9A31AFDB439F5u);

    // A jump is a power of the state transition, so it commutes with one step.
    Rng x(12345), y(12345);
    x.jump();
    x.next_u64();
    y.next_u64();
    y.jump();
    EXPECT_EQ(x, y);
}

TEST(Rng, SeedingIsRepeatableAndDistinct) {
    Rng a(7), b(7), c(8);
    for (int i = 0; i < 100; ++i) {
        const auto va = a.next_u64();
        EXPECT_EQ(va, b.next_u64());
        EXPECT_NE(va, c.next_u64());
    }
    // The all-zero state is the generator's fixed point and is never taken.
    Rng z = Rng::from_state({0, 0, 0, 0});
    EXPECT_NE(z.state(), (Rng::State{}));
    EXPECT_NE(z.next_u64(), z.next_u64());
    // Default-made generators are fresh streams, not a fixed seed.
    Rng d1, d2;
    EXPECT_NE(d1.state(), d2.state());
}

TEST(Rng, BelowIsUniformForSmallRanges) {
    Rng rng(2024);
    for (std::uint64_t n : {1u, 2u, 3u, 7u, 126u}) {
        std::vector<std::uint64_t> counts(n, 0);
        const std::uint64_t draws = 200000;
        for (std::uint64_t i = 0; i < draws; ++i) {
            const auto v = rng.below(n);
            ASSERT_LT(v, n);
            ++counts[v];
        }
        if (n == 1) continue;
        const auto cs = chi_square(counts, std::vector<double>(n, 1.0 / static_cast<double>(n)), draws);
        EXPECT_LT(cs.z(), 5.0) << "n=" << n;
    }
    EXPECT_THROW(rng.below(0), std::invalid_argument);
}

TEST(Rng, BelowHasNoBiasForHugeRanges) {
    // n close to 2/3 of 2^64: a modulo reduction would give the lower half 2/3 of the draws, a
    // multiply-shift without rejection would give even numbers 2/3 of them.
    const std::uint64_t n = 0xAAAAAAAAAAAAAAABull;
    Rng rng(99);
    const int draws = 60000;
    int lower_half = 0, even = 0;
    for (int i = 0; i < draws; ++i) {
        const auto v = rng.below(n);
        ASSERT_LT(v, n);
        lower_half += v < n / 2;
        even += (v % 2) == 0;
    }
    // Unbiased: both near 1/2 (sd ~ 0.002); the biased reductions sit at 0.667.
    EXPECT_NEAR(lower_half / double(draws), 0.5, 0.02);
    EXPECT_NEAR(even / double(draws), 0.5, 0.02);

    // The largest range works too.
    Rng r2(5);
    std::uint64_t top = 0;
    for (int i = 0; i < 1000; ++i) top = std::max(top, r2.below(~std::uint64_t{0}));
    EXPECT_GT(top, ~std::uint64_t{0} / 2);
}

TEST(Rng, UniformHas53BitsInHalfOpenUnitInterval) {
    Rng rng(31337);
    double sum = 0.0;
    bool lowest_bit_seen = false;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const double u = rng.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        const double scaled = u * 0x1.0p53;
        ASSERT_EQ(scaled, std::floor(scaled));  // a multiple of 2^-53
        lowest_bit_seen |= std::fmod(scaled, 2.0) == 1.0;
        sum += u;
    }
    EXPECT_TRUE(lowest_bit_seen);
    EXPECT_NEAR(sum / draws, 0.5, 0.005);
    // The largest output still maps inside [0, 1).
    EXPECT_LT(static_cast<double>(~std::uint64_t{0} >> 11) * 0x1.0p-53, 1.0);
}

TEST(Rng, ChoiceCoversTheListUniformly) {
    Rng rng(4);
    const std::array<char, 3> letters{'a', 'b', 'c'};
    std::vector<std::uint64_t> counts(3, 0);
    for (int i = 0; i < 30000; ++i) ++counts[static_cast<std::size_t>(rng.choice(letters) - 'a')];
    EXPECT_LT(chi_square(counts, {1 / 3.0, 1 / 3.0, 1 / 3.0}, 30000).z(), 5.0);
    const std::vector<int> one{42};
    EXPECT_EQ(rng.choice(one), 42);
    EXPECT_EQ(rng.choice({9}), 9);
    EXPECT_THROW(rng.choice(std::vector<int>{}), std::invalid_argument);
}

TEST(Rng, SampleGivesDistinctPositionsInUniformOrder) {
    // Every ordered 3-tuple of 5 positions (60 of them) equally likely, for both draw methods.
    Rng rng(77);
    std::map<std::vector<std::size_t>, std::uint64_t> seen;
    const std::uint64_t draws = 120000;
    for (std::uint64_t i = 0; i < draws; ++i) ++seen[rng.sample(3, 5)];
    ASSERT_EQ(seen.size(), 60u);
    std::vector<std::uint64_t> counts;
    for (const auto& [k, v] : seen) counts.push_back(v);
    EXPECT_LT(chi_square(counts, std::vector<double>(60, 1 / 60.0), draws).z(), 5.0);

    // Large k takes the shuffle path: still distinct and every position in every place.
    std::vector<std::uint64_t> first(40, 0);
    for (int i = 0; i < 20000; ++i) {
        const auto s = rng.sample(30, 40);
        ASSERT_EQ(s.size(), 30u);
        ASSERT_EQ(std::set<std::size_t>(s.begin(), s.end()).size(), 30u);
        ASSERT_LT(*std::max_element(s.begin(), s.end()), 40u);
        ++first[s.front()];
    }
    EXPECT_LT(chi_square(first, std::vector<double>(40, 1 / 40.0), 20000).z(), 5.0);

    const auto all = rng.sample(20, 20);
    EXPECT_EQ(std::set<std::size_t>(all.begin(), all.end()).size(), 20u);
    EXPECT_TRUE(rng.sample(0, 0).empty());
    EXPECT_THROW(rng.sample(6, 5), std::invalid_argument);
}

TEST(Rng, FixedSizeSampleDrawsExactlyLikeSample) {
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        Rng a(seed), b(seed);
        const auto n = static_cast<std::uint32_t>(4 + seed % 125);
        const auto fixed = a.sample_small<4>(n);
        const auto general = b.sample(4, n);
        ASSERT_TRUE(std::equal(fixed.begin(), fixed.end(), general.begin())) << seed;
        ASSERT_EQ(a, b);
    }
}

TEST(ThreadRng, EveryThreadHasItsOwnStream) {
    // Many threads at once, no lock per draw: no value may show up in two threads' streams.
    constexpr int THREADS = 8, DRAWS = 20000;
    std::vector<std::vector<std::uint64_t>> out(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&out, t] {
            Rng& rng = thread_rng();
            for (int i = 0; i < DRAWS; ++i) out[static_cast<std::size_t>(t)].push_back(rng.next_u64());
        });
    }
    for (auto& th : threads) th.join();
    std::unordered_set<std::uint64_t> all;
    for (const auto& v : out) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * DRAWS));
    // The calling thread keeps one generator object.
    EXPECT_EQ(&thread_rng(), &thread_rng());
}

TEST(ThreadRng, ProcessSeedMakesDrawsRepeatable) {
    auto run = [] {
        set_process_seed(123456789);
        std::vector<std::uint64_t> v;
        for (int i = 0; i < 5; ++i) v.push_back(thread_rng().next_u64());
        // A thread started afterwards takes the next stream of the same sequence.
        std::thread([&v] { v.push_back(thread_rng().next_u64()); }).join();
        return v;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[5]);
    set_process_seed(987654321);
    EXPECT_NE(thread_rng().next_u64(), first[0]);
}

}  // namespace
}  // namespace slot
