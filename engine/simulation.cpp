#include "engine/simulation.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/combo_filter.h"
#include "engine/symbols.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace slot {

namespace {

void lower_thread_priority() {
#ifdef __linux__
    // On Linux the nice value belongs to the thread, so this leaves the caller's threads alone.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

struct ComboJob {
    int vol_idx;
    int rtp_pct;
    Rng rng;  // the combo's own stream, taken before any worker starts
};

std::vector<ComboJob> chosen_combos(const SimOptions& options) {
    check_combo_filter("simulation", options.modes, options.rtps);
    // Streams are handed out here, on the calling thread, so that workers touch nothing shared.
    // Seeded: the seed's stream jumped once per combo index, as sim_combo_rng gives it.
    std::optional<Rng> seeded;
    if (options.seed) seeded.emplace(*options.seed);
    std::vector<ComboJob> jobs;
    for (int v = 0; v < MODE_COUNT; ++v) {
        for (int rtp : RTP_OPTIONS) {
            if (chosen_by(options.modes, v) && chosen_by(options.rtps, rtp)) jobs.push_back({v, rtp, seeded ? *seeded : Rng()});
            if (seeded) seeded->jump();
        }
    }
    return jobs;
}

// How many base spins a tallied run gathers before it folds their returns into the tally: few
// enough for the returns to stay in the first-level cache; a divisor of SIM_STOP_CHECK_SPINS.
constexpr std::int64_t TALLY_CHUNK_SPINS = 512;
static_assert(SIM_STOP_CHECK_SPINS % TALLY_CHUNK_SPINS == 0);

// sim_play_combo with every base spin tallied into `t` as well. The spins are played in chunks
// that end at every checkpoint of the path, so that the loop over the spins tests nothing but its
// count; the returns of a chunk (without its zeros) are folded into the tally in one go, where
// the sums stay in registers instead of going to memory around every spin's calls.
template <class PlayFn, class StopFn>
std::optional<double> tally_combo(std::int64_t spins, PlayFn&& play, StopFn&& should_stop, SpinTally& t) {
    const std::vector<std::int64_t> marks = sim_checkpoints(spins);
    std::array<double, TALLY_CHUNK_SPINS> returns;
    double coin_out = 0.0;
    std::int64_t done = 0;
    for (const std::int64_t mark : marks) {
        while (done < mark) {
            if (done % SIM_STOP_CHECK_SPINS == 0 && should_stop()) return std::nullopt;
            const std::int64_t end = std::min(mark, done - done % TALLY_CHUNK_SPINS + TALLY_CHUNK_SPINS);
            double* next = returns.data();
            std::int64_t triggers = 0;
            sim_play_spins(end - done, play, coin_out, [&](double spin_total, bool triggered) {
                // Kept only when above 0, without a branch. A return adds pays of 0 or more to +0,
                // so it is never negative nor -0, and above 0 just when its bits are not all 0.
                *next = spin_total;
                next += std::bit_cast<std::uint64_t>(spin_total) != 0 ? 1 : 0;
                triggers += triggered ? 1 : 0;
            });
            t.add_spins(end - done, std::span<const double>(returns.data(), next), SIM_BET);
            t.triggers += triggers;
            done = end;
        }
        t.path.emplace_back(done, coin_out);
    }
    return coin_out;
}

// One combo played: its result, and its tally when the run tallies.
struct Played {
    ComboResult result;
    std::optional<SpinTally> tally;
};

// Plays one combo; nothing when the stop signal cut it short.
template <class StopFn>
std::optional<Played> play_combo(std::int64_t spins, const ComboJob& job, const ReelPools& pools, bool tally,
                                      StopFn&& should_stop) {
    Rng rng = job.rng;
    const Combo combo(job.vol_idx, job.rtp_pct);
    // The lean evaluation: the total of evaluate_1024_ways_core without building win groups.
    const auto play = [&](bool is_bonus) {
        const Outcome o = generate_grid_outcome(pools, is_bonus, combo, rng);
        return evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, combo, SIM_BET, false);
    };
    std::optional<double> coin_out;
    std::optional<SpinTally> spin_tally;
    if (tally) {
        coin_out = tally_combo(spins, play, should_stop, spin_tally.emplace());
    } else {
        coin_out = sim_play_combo(spins, play, should_stop);
    }
    if (!coin_out) return std::nullopt;
    ComboResult r;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)];
    r.target_rtp = job.rtp_pct;
    r.coin_in = spins * SIM_BET;
    r.coin_out = *coin_out;
    r.act_rtp = r.coin_in > 0 ? r.coin_out / static_cast<double>(r.coin_in) * 100.0 : 0.0;
    return Played{r, std::move(spin_tally)};
}

// Workers take combos in walk order and park each result in its slot; the calling thread hands
// them on strictly in order. Every wait of the caller ends when its slot fills, a worker fails,
// the stop signal is seen, or every worker has gone.
class ParallelRun {
public:
    ParallelRun(std::int64_t spins, const std::vector<ComboJob>& jobs, const std::array<ReelPools, MODE_COUNT>& pools,
                const SimOptions& options, bool tally, const std::atomic<bool>& stop, int workers)
        : spins_(spins), jobs_(jobs), pools_(pools), options_(options), tally_(tally), stop_(stop), slots_(jobs.size()) {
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
    std::optional<Played> wait_for(std::size_t k) {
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
                auto r = play_combo(spins_, job, pools_[static_cast<std::size_t>(job.vol_idx)], tally_, [this] {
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
    bool tally_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> abort_{false};  // a worker failed or the caller is leaving

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::optional<Played>> slots_;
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

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop) {
    run_rtp_simulation(spins, progress_cb, result_cb, stop, SimOptions{});
}

namespace {

// Both runs: `played_cb` hears of each combo played, in combo order.
template <class PlayedFn>
void run_combos(std::int64_t spins, const SimProgressFn& progress_cb, PlayedFn&& played_cb, const std::atomic<bool>& stop,
                const SimOptions& options, bool tally) {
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
            const auto r = play_combo(spins, job, pools[static_cast<std::size_t>(job.vol_idx)], tally,
                                      [&] { return stop.load(std::memory_order_relaxed); });
            if (!r || stop.load()) return;
            played_cb(*r);
        }
        return;
    }

    ParallelRun run(spins, jobs, pools, options, tally, stop, workers);
    for (int k = 0; k < total; ++k) {
        const ComboJob& job = jobs[static_cast<std::size_t>(k)];
        if (stop.load()) return;
        progress_cb(k + 1, total, VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)], job.rtp_pct);
        const auto r = run.wait_for(static_cast<std::size_t>(k));
        if (!r || stop.load()) return;
        played_cb(*r);
    }
}

}  // namespace

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop, const SimOptions& options) {
    run_combos(spins, progress_cb, [&](const Played& p) { result_cb(p.result); }, stop, options, false);
}

void run_tallied_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimTalliedFn& result_cb,
                            const std::atomic<bool>& stop, const SimOptions& options) {
    run_combos(
        spins, progress_cb, [&](const Played& p) { result_cb(TalliedComboResult{p.result, *p.tally}); }, stop, options,
        true);
}

}  // namespace slot
