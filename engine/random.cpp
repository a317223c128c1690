#include "engine/random.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <random>
#include <unordered_set>

namespace slot {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

Rng::State state_from_seed(std::uint64_t seed) {
    Rng::State s{};
    for (auto& w : s) w = splitmix64(seed);
    return s;  // splitmix64 never yields four zero words in a row
}

// The process-wide seed sequence: a master state from which each thread (and each default-made
// Rng) takes its state and then jumps the master 2^128 draws ahead.
class SeedSequence {
public:
    Rng take() {
        std::lock_guard lock(mu_);
        Rng out = master_;
        master_.jump();
        return out;
    }
    void reseed(std::uint64_t seed) {
        std::lock_guard lock(mu_);
        master_ = Rng(seed);
        epoch_.fetch_add(1, std::memory_order_release);
    }
    std::uint64_t epoch() const { return epoch_.load(std::memory_order_acquire); }

    // Takes a state together with the epoch it belongs to, both under the lock.
    Rng take(std::uint64_t& epoch_out) {
        std::lock_guard lock(mu_);
        epoch_out = epoch_.load(std::memory_order_relaxed);
        Rng out = master_;
        master_.jump();
        return out;
    }

    static SeedSequence& instance() {
        static SeedSequence seq;
        return seq;
    }

private:
    SeedSequence() : master_(Rng::from_state(entropy_state())) {}

    static Rng::State entropy_state() {
        std::random_device rd;
        Rng::State s{};
        for (auto& w : s) w = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
        return s;
    }

    std::mutex mu_;
    Rng master_;
    std::atomic<std::uint64_t> epoch_{1};
};

struct ThreadState {
    std::uint64_t epoch = 0;  // 0: not yet taken
    Rng rng{std::uint64_t{0}};
};

}  // namespace

Rng::Rng() : Rng(SeedSequence::instance().take()) {}

Rng::Rng(std::uint64_t seed) : s_(state_from_seed(seed)) {}

Rng Rng::from_state(const State& s) {
    Rng r{std::uint64_t{0}};
    if (s != State{}) r.s_ = s;
    return r;
}

void Rng::jump() {
    static constexpr std::uint64_t JUMP[] = {0x180ec6d33cfd0aba, 0xd5a61266f0c9392c,
                                             0xa9582618e03fc9aa, 0x39abdc4529b1661c};
    State acc{};
    for (std::uint64_t word : JUMP) {
        for (int b = 0; b < 64; ++b) {
            if (word & (std::uint64_t{1} << b)) {
                for (std::size_t i = 0; i < acc.size(); ++i) acc[i] ^= s_[i];
            }
            next_u64();
        }
    }
    s_ = acc;
}

std::vector<std::size_t> Rng::sample(std::size_t k, std::size_t n) {
    if (k > n) throw std::invalid_argument("Rng::sample: k > n");
    std::vector<std::size_t> out;
    if (k == 0) return out;
    if (k <= SMALL_SAMPLE_MAX && n <= PIECE_RANGE) {
        // The draw of sample_small, so both give the same positions from the same state.
        std::array<std::uint32_t, SMALL_SAMPLE_MAX> pos{};
        sample_pieces(pos.data(), k, static_cast<std::uint32_t>(n), next_u64());
        out.assign(pos.begin(), pos.begin() + static_cast<std::ptrdiff_t>(k));
        return out;
    }
    out.reserve(k);
    if (k <= SMALL_SAMPLE_MAX) {
        while (out.size() < k) {  // as sample_wide
            const auto p = static_cast<std::size_t>(below(n));
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
        return out;
    }
    if (n / 4 > k) {
        // Few of many: draw again on a repeat; never a table of all n positions.
        std::unordered_set<std::size_t> taken;
        while (out.size() < k) {
            const auto p = static_cast<std::size_t>(below(n));
            if (taken.insert(p).second) out.push_back(p);
        }
        return out;
    }
    std::vector<std::size_t> idx(n);
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    for (std::size_t i = 0; i < k; ++i) {
        const auto j = i + static_cast<std::size_t>(below(n - i));
        std::swap(idx[i], idx[j]);
        out.push_back(idx[i]);
    }
    return out;
}

Rng& thread_rng() {
    thread_local ThreadState ts;
    auto& seq = SeedSequence::instance();
    if (ts.epoch != seq.epoch()) ts.rng = seq.take(ts.epoch);
    return ts.rng;
}

void set_process_seed(std::uint64_t seed) { SeedSequence::instance().reseed(seed); }

}  // namespace slot
