#include "engine/simulation.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/pricing.h"
#include "engine/symbols.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace slot {

namespace {

// A column is held as 13 four-bit counters, one per symbol (nibble i counts Symbol i). A column
// has four cells, so no counter, nor a counter plus the column's wilds, ever exceeds 4.
constexpr unsigned nibble_shift(Symbol s) { return 4u * static_cast<unsigned>(s); }
constexpr std::uint64_t ONE_PER_NIBBLE = 0x1111111111111ULL;              // all 13 symbols
constexpr std::uint64_t ONE_PER_REGULAR = 0x11111111111ULL;               // the 11 regular ones
constexpr unsigned WILD_SHIFT = nibble_shift(Symbol::WILD);
constexpr unsigned SCATTER_SHIFT = nibble_shift(Symbol::GOLD_BALL);
static_assert(REGULAR_COUNT == 11 && SYMBOL_COUNT == 13);

constexpr unsigned nibble(std::uint64_t counts, unsigned shift) {
    return static_cast<unsigned>((counts >> shift) & 0xF);
}

// One bit (the lowest of the nibble) for every counter that is not zero; counters hold 0..4.
constexpr std::uint64_t nonzero_nibbles(std::uint64_t x) { return (x | (x >> 1) | (x >> 2)) & ONE_PER_NIBBLE; }

std::uint64_t counts_of(Symbol a, Symbol b, Symbol c, Symbol d) {
    return (1ULL << nibble_shift(a)) + (1ULL << nibble_shift(b)) + (1ULL << nibble_shift(c)) +
           (1ULL << nibble_shift(d));
}

// The clean-up passes can only act on a column with two scatters or three of one symbol (every
// cap is at least 1 for the scatter and at least 2 for the rest); anything else is left alone
// without touching the random source.
bool clean_up_can_act(std::uint64_t counts) {
    const std::uint64_t three_or_more = ((counts & (counts >> 1)) | (counts >> 2)) & ONE_PER_NIBBLE;
    return three_or_more != 0 || nibble(counts, SCATTER_SHIFT) >= 2;
}

// Out of line and by value, so that the rare clean-up does not pin the generator to memory.
[[gnu::noinline]] Rng clean_column_by_value(std::array<Symbol, ROWS>& picks, int col, Rng rng) {
    clean_column(picks, col, rng);
    return rng;
}

void lower_thread_priority() {
#ifdef __linux__
    // On Linux the nice value belongs to the thread, so this leaves the caller's threads alone.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

struct ComboJob {
    int vol_idx;
    int rtp_pct;
};

std::vector<ComboJob> chosen_combos(const SimOptions& options) {
    for (int v : options.modes) {
        if (!valid_mode(v)) throw std::invalid_argument("simulation: mode index " + std::to_string(v));
    }
    for (int r : options.rtps) {
        if (r < RTP_OPTIONS.front() || r > RTP_OPTIONS.back()) {
            throw std::invalid_argument("simulation: target RTP " + std::to_string(r));
        }
    }
    const auto wanted = [](const std::vector<int>& filter, int x) {
        return filter.empty() || std::find(filter.begin(), filter.end(), x) != filter.end();
    };
    std::vector<ComboJob> jobs;
    for (int v = 0; v < MODE_COUNT; ++v) {
        if (!wanted(options.modes, v)) continue;
        for (int rtp : RTP_OPTIONS) {
            if (wanted(options.rtps, rtp)) jobs.push_back({v, rtp});
        }
    }
    return jobs;
}

// Plays one combo; nothing when the stop signal cut it short.
template <class StopFn>
std::optional<ComboResult> play_combo(std::int64_t spins, const ComboJob& job, const ReelPools& pools,
                                      const SimOptions& options, StopFn&& should_stop) {
    Rng rng = options.seed ? sim_combo_rng(*options.seed, sim_combo_index(job.vol_idx, job.rtp_pct)) : Rng();
    const SimSpinKernel kernel(pools, job.vol_idx, job.rtp_pct);
    const auto coin_out =
        sim_play_combo(spins, [&](bool is_bonus) { return kernel.spin(is_bonus, rng); }, should_stop);
    if (!coin_out) return std::nullopt;
    ComboResult r;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)];
    r.target_rtp = job.rtp_pct;
    r.coin_in = spins * SIM_BET;
    r.coin_out = *coin_out;
    r.act_rtp = r.coin_in > 0 ? r.coin_out / static_cast<double>(r.coin_in) * 100.0 : 0.0;
    return r;
}

// Workers take combos in walk order and park each result in its slot; the calling thread hands
// them on strictly in order. Every wait of the caller ends when its slot fills, a worker fails,
// the stop signal is seen, or every worker has gone.
class ParallelRun {
public:
    ParallelRun(std::int64_t spins, const std::vector<ComboJob>& jobs, const std::array<ReelPools, MODE_COUNT>& pools,
                const SimOptions& options, const std::atomic<bool>& stop, int workers)
        : spins_(spins), jobs_(jobs), pools_(pools), options_(options), stop_(stop), slots_(jobs.size()) {
        threads_.reserve(static_cast<std::size_t>(workers));
        try {
            for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            shut_down();
            throw;
        }
    }
    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;
    // Also on an exception from a callback: the workers see the abort within a few thousand spins.
    ~ParallelRun() { shut_down(); }

    // The result of combo k, or nothing when the run is to end (stop seen). Rethrows a worker's failure.
    std::optional<ComboResult> wait_for(std::size_t k) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
            return slots_[k].has_value() || error_ || stop_.load() ||
                   finished_workers_ == static_cast<int>(threads_.size());
        });
        if (error_) std::rethrow_exception(error_);
        return slots_[k];
    }

private:
    void work() {
        if (options_.background_priority) lower_thread_priority();
        try {
            for (;;) {
                if (abort_.load() || stop_.load()) break;
                const std::size_t k = next_.fetch_add(1);
                if (k >= jobs_.size()) break;
                const ComboJob& job = jobs_[k];
                auto r = play_combo(spins_, job, pools_[static_cast<std::size_t>(job.vol_idx)], options_, [this] {
                    return stop_.load(std::memory_order_relaxed) || abort_.load(std::memory_order_relaxed);
                });
                if (!r) break;
                std::lock_guard lock(mu_);
                slots_[k] = std::move(r);
                cv_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mu_);
            if (!error_) error_ = std::current_exception();
            abort_.store(true);
        }
        std::lock_guard lock(mu_);
        ++finished_workers_;
        cv_.notify_all();
    }

    void shut_down() {
        abort_.store(true);
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

    std::int64_t spins_;
    const std::vector<ComboJob>& jobs_;
    const std::array<ReelPools, MODE_COUNT>& pools_;
    const SimOptions& options_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> abort_{false};  // a worker failed or the caller is leaving

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::optional<ComboResult>> slots_;
    std::exception_ptr error_;
    int finished_workers_ = 0;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> threads_;
};

}  // namespace

Rng sim_combo_rng(std::uint64_t seed, int combo_index) {
    Rng rng(seed);
    for (int i = 0; i < combo_index; ++i) rng.jump();
    return rng;
}

int sim_worker_count(const SimOptions& options, int combos) {
    int t = options.threads;
    if (t <= 0) t = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min(t, combos));
}

SimSpinKernel::SimSpinKernel(const ReelPools& pools, int vol_idx, int rtp_pct)
    : vol_idx_(vol_idx), rtp_pct_(rtp_pct), factor_(effective_factor(vol_idx, rtp_pct)) {
    for (int c = 0; c < COLS; ++c) {
        const ReelPool& pool = pools[static_cast<std::size_t>(c)];
        if (pool.size() < ROWS || pool.size() > UINT32_MAX) {
            throw std::invalid_argument("reel pool with fewer than 4 entries");
        }
        pool_data_[static_cast<std::size_t>(c)] = pool.data();
        pool_size_[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(pool.size());
    }
    for (Symbol s : REGULAR_SYMBOLS) {
        if (line_pay(s, 2) > 0) two_reel_mask_ |= 1ULL << nibble_shift(s);
    }
    // The same products, in the same order, as the ways evaluation makes them.
    const double scale = SIM_BET / 50.0;
    for (int n = 0; n < 6; ++n) {
        const auto i = static_cast<std::size_t>(n);
        scatter_raw_base_[i] = BASE_SCATTER_PAYS_BASE[i] * scale * factor_;
        scatter_raw_bonus_[i] = BASE_SCATTER_PAYS_BONUS[i] * scale * factor_;
    }
}

// Flattened: the sampler is a header template that the compiler would otherwise call out of line.
[[gnu::flatten]] WaysTotal SimSpinKernel::spin(bool is_bonus, Rng& rng) const {
    std::array<std::uint64_t, COLS> matches{};  // per symbol: its own cells plus the column's wilds
    std::array<int, COLS> wilds{};
    std::array<std::int64_t, COLS> mult_sum{};
    int scatters = 0;
    // Drawn through a local copy so that the generator's state can stay in registers.
    Rng local = rng;

    for (int c = 0; c < COLS; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        const Symbol* pool = pool_data_[ci];
        const auto pos = local.sample_small<ROWS>(pool_size_[ci]);
        std::array<Symbol, ROWS> picks{pool[pos[0]], pool[pos[1]], pool[pos[2]], pool[pos[3]]};
        std::uint64_t counts = counts_of(picks[0], picks[1], picks[2], picks[3]);
        if (clean_up_can_act(counts)) [[unlikely]] {
            local = clean_column_by_value(picks, c, local);
            counts = counts_of(picks[0], picks[1], picks[2], picks[3]);
        }
        const int w = static_cast<int>(nibble(counts, WILD_SHIFT));
        wilds[ci] = w;
        if (w > 0) {
            // In free games the topmost wild of reels 2 to 4 carries the multiplier, the rest count 1.
            if (is_bonus && c >= 1 && c <= 3) {
                mult_sum[ci] = multiplier_for(local.uniform(), vol_idx_, rtp_pct_) + (w - 1);
            } else {
                mult_sum[ci] = w;
            }
        }
        scatters += static_cast<int>(nibble(counts, SCATTER_SHIFT));
        matches[ci] = counts + static_cast<std::uint64_t>(w) * ONE_PER_REGULAR;
    }
    rng = local;

    // Symbols whose run reaches at least 2, 3, 4, 5 reels from reel 1.
    const std::uint64_t reach2 = nonzero_nibbles(matches[0]) & nonzero_nibbles(matches[1]) & ONE_PER_REGULAR;
    const std::uint64_t reach3 = reach2 & nonzero_nibbles(matches[2]);
    const std::uint64_t reach4 = reach3 & nonzero_nibbles(matches[3]);
    const std::uint64_t reach5 = reach4 & nonzero_nibbles(matches[4]);

    const double scale = SIM_BET / 50.0;
    WaysTotal out;
    // Lowest nibble first: the REGULAR_SYMBOLS order, so the sum is made in the evaluation's order.
    std::uint64_t winners = reach3 | (reach2 & two_reel_mask_);
    while (winners != 0) {
        const auto shift = static_cast<unsigned>(std::countr_zero(winners));
        winners &= winners - 1;
        const int length = 2 + static_cast<int>(((reach3 >> shift) & 1) + ((reach4 >> shift) & 1) +
                                                ((reach5 >> shift) & 1));
        int ways = 1;
        std::int64_t group_mult = 1;
        for (int c = 0; c < length; ++c) {
            const auto ci = static_cast<std::size_t>(c);
            ways *= static_cast<int>(nibble(matches[ci], shift));
            if (wilds[ci] > 0) group_mult *= mult_sum[ci];
        }
        const auto sym = static_cast<Symbol>(shift / 4);
        const double raw = line_pay(sym, length) * scale * ways * static_cast<double>(group_mult) * factor_;
        out.total_payout += raw;
    }

    out.scatter_count = scatters;
    const auto key = static_cast<std::size_t>(std::min(scatters, 5));
    if (is_bonus && scatters >= 2) {
        out.awarded_spins = scatters == 2 ? RETRIGGER_TWO_SCATTER_AWARD : BONUS_GAMES_AWARD[key];
        out.total_payout += scatter_raw_bonus_[key];
    } else if (!is_bonus && scatters >= 3) {
        out.awarded_spins = BONUS_GAMES_AWARD[key];
        out.total_payout += scatter_raw_base_[key];
    }
    return out;
}

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop) {
    run_rtp_simulation(spins, progress_cb, result_cb, stop, SimOptions{});
}

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop, const SimOptions& options) {
    if (spins < 0) throw std::invalid_argument("simulation: negative spin count");
    if (spins > SIM_MAX_SPINS) throw std::invalid_argument("simulation: spin count too large");
    if (options.threads < 0) throw std::invalid_argument("simulation: negative thread count");
    const std::vector<ComboJob> jobs = chosen_combos(options);
    const int total = static_cast<int>(jobs.size());

    // Pools once per mode; every RTP of a mode plays on the same ones.
    std::array<ReelPools, MODE_COUNT> pools;
    for (int v = 0; v < MODE_COUNT; ++v) {
        const bool used = std::any_of(jobs.begin(), jobs.end(), [v](const ComboJob& j) { return j.vol_idx == v; });
        if (used) pools[static_cast<std::size_t>(v)] = get_calibrated_reel_pools(v);
    }

    const int workers = sim_worker_count(options, total);
    if (workers == 1 && !options.background_priority) {
        // One thread: play each combo right here, between its notice and its result.
        for (int k = 0; k < total; ++k) {
            const ComboJob& job = jobs[static_cast<std::size_t>(k)];
            if (stop.load()) return;
            progress_cb(k + 1, total, VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)], job.rtp_pct);
            const auto r = play_combo(spins, job, pools[static_cast<std::size_t>(job.vol_idx)], options,
                                      [&] { return stop.load(std::memory_order_relaxed); });
            if (!r || stop.load()) return;
            result_cb(*r);
        }
        return;
    }

    ParallelRun run(spins, jobs, pools, options, stop, workers);
    for (int k = 0; k < total; ++k) {
        const ComboJob& job = jobs[static_cast<std::size_t>(k)];
        if (stop.load()) return;
        progress_cb(k + 1, total, VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)], job.rtp_pct);
        const auto r = run.wait_for(static_cast<std::size_t>(k));
        if (!r || stop.load()) return;
        result_cb(*r);
    }
}

}  // namespace slot
