// The process-wide uniform random source: xoshiro256++ with one generator state per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <vector>

namespace slot {

// xoshiro256++ (Blackman and Vigna): passes BigCrush and PractRand, 2^256 - 1 period.
// A plain value: copy it to fork a repeatable stream, seed it for tests.
class Rng {
public:
    using result_type = std::uint64_t;
    using State = std::array<std::uint64_t, 4>;

    // A fresh stream forked from the process-wide seed sequence (never a fixed seed).
    Rng();
    // A repeatable stream: the state is filled from the seed by splitmix64.
    explicit Rng(std::uint64_t seed);
    // Exactly this state; an all-zero state (the one fixed point) is replaced by a seeded one.
    static Rng from_state(const State& s);
    const State& state() const { return s_; }

    std::uint64_t next_u64() {
        const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // UniformRandomBitGenerator, so the standard algorithms can use it.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return next_u64(); }

    // Uniform integer in [0, n) without modulo bias (Lemire's multiply-and-reject). n must be > 0.
    std::uint64_t below(std::uint64_t n) {
        if (n == 0) throw std::invalid_argument("Rng::below: empty range");
        unsigned __int128 m = static_cast<unsigned __int128>(next_u64()) * n;
        auto low = static_cast<std::uint64_t>(m);
        if (low < n) {
            const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
            while (low < threshold) {
                m = static_cast<unsigned __int128>(next_u64()) * n;
                low = static_cast<std::uint64_t>(m);
            }
        }
        return static_cast<std::uint64_t>(m >> 64);
    }

    // Uniform real in [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

    // A uniform choice from a non-empty list.
    template <class Container>
    const auto& choice(const Container& items) {
        if (std::size(items) == 0) throw std::invalid_argument("Rng::choice: empty list");
        return *(std::begin(items) + static_cast<std::ptrdiff_t>(below(std::size(items))));
    }
    template <class T>
    T choice(std::initializer_list<T> items) {
        if (items.size() == 0) throw std::invalid_argument("Rng::choice: empty list");
        return *(items.begin() + below(items.size()));
    }

    // k distinct positions of 0..n-1 in the random order of drawing; every ordered k-tuple is
    // equally likely. Throws std::invalid_argument when k > n.
    std::vector<std::size_t> sample(std::size_t k, std::size_t n);

    // Same draw as sample(K, n) into a fixed array: no allocation, for the hot path.
    // Small k: draw until a position not yet taken comes up (each pick uniform among the rest).
    template <std::size_t K>
    std::array<std::uint32_t, K> sample_small(std::uint32_t n) {
        static_assert(K <= SMALL_SAMPLE_MAX);
        if (K > n) throw std::invalid_argument("Rng::sample: k > n");
        std::array<std::uint32_t, K> out{};
        for (std::size_t i = 0; i < K; ++i) {
            for (;;) {
                const auto p = static_cast<std::uint32_t>(below(n));
                bool taken = false;
                for (std::size_t j = 0; j < i; ++j) taken |= (out[j] == p);
                if (!taken) {
                    out[i] = p;
                    break;
                }
            }
        }
        return out;
    }
    // sample() draws by rejection up to this k and by a partial Fisher-Yates shuffle above it.
    static constexpr std::size_t SMALL_SAMPLE_MAX = 16;

    // Advance by 2^128 draws: the process-wide sequence hands out states this far apart.
    void jump();

    friend bool operator==(const Rng& a, const Rng& b) { return a.s_ == b.s_; }

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    State s_{};
};

// The calling thread's generator. Every thread's state is taken from one process-wide seed
// sequence (from std::random_device at first use, 2^128 draws apart), so no two threads share a
// stream; the only lock is taken once per thread, never per draw.
Rng& thread_rng();

// Restart the process-wide seed sequence from a fixed seed; every thread's generator is re-taken
// from it at its next thread_rng() call, in call order. For tests only: the program never sets one.
void set_process_seed(std::uint64_t seed);

}  // namespace slot
