// The process-wide uniform random source: xoshiro256++ with one generator state per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>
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

    // A uniform choice from a non-empty list (a copy of the element, so a temporary list is safe).
    template <class Container>
    auto choice(const Container& items) -> std::decay_t<decltype(*std::begin(items))> {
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
    //
    // For k <= 16 a position that is already taken is drawn again. When n <= 65536 the positions
    // come from 16-bit pieces of the generator's outputs, four per output, lowest piece first,
    // each reduced to [0, n) without bias by Lemire's method (a piece that would bias is skipped);
    // a sample always starts on a fresh output. Larger n use below() per pick, larger k a
    // partial Fisher-Yates shuffle.
    std::vector<std::size_t> sample(std::size_t k, std::size_t n);

    // The same draw as sample(K, n), into a fixed array: no allocation, for the hot path.
    // Inlined whole into the draw loops (the fast path is a few instructions); the rare slow path
    // stays out of line.
    template <std::size_t K>
    [[gnu::always_inline]] std::array<std::uint32_t, K> sample_small(std::uint32_t n) {
        static_assert(K >= 1 && K <= SMALL_SAMPLE_MAX);
        if (K > n) throw std::invalid_argument("Rng::sample: k > n");
        std::array<std::uint32_t, K> out;
        if (n > PIECE_RANGE) {
            sample_wide(out.data(), K, n);
            return out;
        }
        const std::uint64_t first = next_u64();
        if constexpr (K == 4) {
            // Mostly the four pieces of one output are all usable and all different.
            const std::uint32_t m0 = static_cast<std::uint32_t>(first & 0xFFFF) * n;
            const std::uint32_t m1 = static_cast<std::uint32_t>((first >> 16) & 0xFFFF) * n;
            const std::uint32_t m2 = static_cast<std::uint32_t>((first >> 32) & 0xFFFF) * n;
            const std::uint32_t m3 = static_cast<std::uint32_t>(first >> 48) * n;
            const std::uint32_t p0 = m0 >> 16, p1 = m1 >> 16, p2 = m2 >> 16, p3 = m3 >> 16;
            const bool usable = ((m0 & 0xFFFF) >= n) & ((m1 & 0xFFFF) >= n) & ((m2 & 0xFFFF) >= n) &
                                ((m3 & 0xFFFF) >= n);
            const bool distinct = (p0 != p1) & (p0 != p2) & (p0 != p3) & (p1 != p2) & (p1 != p3) & (p2 != p3);
            if (usable & distinct) return {p0, p1, p2, p3};
        }
        sample_pieces(out.data(), K, n, first);
        return out;
    }
    // The rest of sample_small<4>(n) when its first output `first` (already drawn) does not give
    // four usable, different positions at once: for a caller that checks that case its own way.
    std::array<std::uint32_t, 4> sample4_from(std::uint64_t first, std::uint32_t n) {
        std::array<std::uint32_t, 4> out;
        sample_pieces(out.data(), 4, n, first);
        return out;
    }
    static constexpr std::size_t SMALL_SAMPLE_MAX = 16;
    static constexpr std::uint32_t PIECE_RANGE = 0x10000;

    // Advance by 2^128 draws: the process-wide sequence hands out states this far apart.
    void jump();

    friend bool operator==(const Rng& a, const Rng& b) { return a.s_ == b.s_; }

private:
    // Draws k distinct positions from 16-bit pieces, the first four taken from `first`.
    [[gnu::noinline]] void sample_pieces(std::uint32_t* out, std::size_t k, std::uint32_t n, std::uint64_t first) {
        std::uint64_t bits = first;
        int pieces_left = 4;
        for (std::size_t i = 0; i < k;) {
            if (pieces_left == 0) {
                bits = next_u64();
                pieces_left = 4;
            }
            const std::uint32_t m = static_cast<std::uint32_t>(bits & 0xFFFF) * n;
            bits >>= 16;
            --pieces_left;
            const std::uint32_t low = m & 0xFFFF;
            if (low < n && low < (PIECE_RANGE - n) % n) continue;  // would bias
            const std::uint32_t p = m >> 16;
            bool taken = false;
            for (std::size_t j = 0; j < i; ++j) taken |= out[j] == p;
            if (!taken) out[i++] = p;
        }
    }
    [[gnu::noinline]] void sample_wide(std::uint32_t* out, std::size_t k, std::uint32_t n) {
        for (std::size_t i = 0; i < k;) {
            const auto p = static_cast<std::uint32_t>(below(n));
            bool taken = false;
            for (std::size_t j = 0; j < i; ++j) taken |= out[j] == p;
            if (!taken) out[i++] = p;
        }
    }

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
