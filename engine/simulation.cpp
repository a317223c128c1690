#include "engine/simulation.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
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

std::vector<ComboJob> chosen_combos(const SimOptions& options, int stream_offset) {
    check_combo_filter("simulation", options.modes, options.rtps);
    // Streams are handed out here, on the calling thread, so that workers touch nothing shared.
    // Seeded: the seed's stream jumped once per combo index, as sim_combo_rng gives it.
    std::optional<Rng> seeded;
    if (options.seed) {
        seeded.emplace(*options.seed);
        for (int i = 0; i < stream_offset; ++i) seeded->jump();
    }
    std::vector<ComboJob> jobs;
    for (int v = 0; v < MODE_COUNT; ++v) {
        for (int rtp : RTP_OPTIONS) {
            if (chosen_by(options.modes, v) && chosen_by(options.rtps, rtp)) jobs.push_back({v, rtp, seeded ? *seeded : Rng()});
            if (seeded) seeded->jump();
        }
    }
    return jobs;
}

// Workers take combos in walk order and mark each one played; the calling thread hands them on
// strictly in order. Every wait of the caller ends when its combo is played, a worker fails, the
// stop signal is seen, or every worker has gone.
class ParallelRun {
public:
    ParallelRun(const GameDefinition& game, const std::vector<ComboJob>& jobs, const std::array<ReelPools, MODE_COUNT>& pools,
                const SimOptions& options, const SimPlayFn& play, const std::atomic<bool>& stop, int workers)
        : game_(game), jobs_(jobs), pools_(pools), options_(options), play_(play), stop_(stop), played_(jobs.size(), false) {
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

    // Whether combo k was played (false: the run is to end, stop seen). Rethrows a worker's failure.
    bool wait_for(std::size_t k) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
            return played_[k] || error_ || stop_.load() || finished_workers_ == static_cast<int>(threads_.size());
        });
        if (error_) std::rethrow_exception(error_);
        return played_[k];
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
                SimComboPlay combo(game_, Combo(job.vol_idx, job.rtp_pct), pools_[static_cast<std::size_t>(job.vol_idx)], job.rng,
                                   stop_, &abort_, options_.played);
                if (!play_(k, combo)) break;
                std::lock_guard lock(mu_);
                played_[k] = true;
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

    const GameDefinition& game_;
    const std::vector<ComboJob>& jobs_;
    const std::array<ReelPools, MODE_COUNT>& pools_;
    const SimOptions& options_;
    const SimPlayFn& play_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> abort_{false};  // a worker failed or the caller is leaving

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<bool> played_;
    std::exception_ptr error_;
    int finished_workers_ = 0;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> threads_;
};

}  // namespace

bool SimComboPlay::should_stop() {
    // Every look but the first comes SIM_STOP_CHECK_SPINS spins after the last.
    if (played_ && !first_look_) {
        *played_ += SIM_STOP_CHECK_SPINS;
        counted_ += SIM_STOP_CHECK_SPINS;
    }
    first_look_ = false;
    return stop_.load(std::memory_order_relaxed) || (abort_ && abort_->load(std::memory_order_relaxed));
}

ComboResult SimComboPlay::finish(std::int64_t count, std::int64_t coin_in, double coin_out) {
    if (played_) *played_ += count - counted_;
    ComboResult r;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(combo_.mode())];
    r.target_rtp = combo_.rtp();
    r.coin_in = coin_in;
    r.coin_out = coin_out;
    r.act_rtp = r.coin_in > 0 ? r.coin_out / static_cast<double>(r.coin_in) * 100.0 : 0.0;
    return r;
}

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

void run_sim_combos(std::int64_t spins, const SimProgressFn& progress_cb, const SimPlayFn& play,
                    const SimDeliverFn& deliver, const std::atomic<bool>& stop, const SimOptions& options,
                    int stream_offset) {
    if (spins < 0) throw std::invalid_argument("simulation: negative spin count");
    if (spins > SIM_MAX_SPINS) throw std::invalid_argument("simulation: spin count too large");
    if (options.threads < 0) throw std::invalid_argument("simulation: negative thread count");
    const std::vector<ComboJob> jobs = chosen_combos(options, stream_offset);
    const int total = static_cast<int>(jobs.size());

    // Pools once per mode; every RTP of a mode plays on the same ones.
    const GameDefinition& game = options.game ? *options.game : shipped_game();
    std::array<ReelPools, MODE_COUNT> pools;
    for (int v = 0; v < MODE_COUNT; ++v) {
        const bool used = std::any_of(jobs.begin(), jobs.end(), [v](const ComboJob& j) { return j.vol_idx == v; });
        if (used) pools[static_cast<std::size_t>(v)] = get_calibrated_reel_pools(game, v);
    }

    const int workers = sim_worker_count(options, total);
    if (workers == 1 && !options.background_priority) {
        // One thread: play each combo right here, between its notice and its result.
        for (int k = 0; k < total; ++k) {
            const ComboJob& job = jobs[static_cast<std::size_t>(k)];
            if (stop.load()) return;
            progress_cb(k + 1, total, VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)], job.rtp_pct);
            SimComboPlay combo(game, Combo(job.vol_idx, job.rtp_pct), pools[static_cast<std::size_t>(job.vol_idx)], job.rng,
                               stop, nullptr, options.played);
            if (!play(static_cast<std::size_t>(k), combo) || stop.load()) return;
            deliver(static_cast<std::size_t>(k));
        }
        return;
    }

    ParallelRun run(game, jobs, pools, options, play, stop, workers);
    for (int k = 0; k < total; ++k) {
        const ComboJob& job = jobs[static_cast<std::size_t>(k)];
        if (stop.load()) return;
        progress_cb(k + 1, total, VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)], job.rtp_pct);
        if (!run.wait_for(static_cast<std::size_t>(k)) || stop.load()) return;
        deliver(static_cast<std::size_t>(k));
    }
}

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop) {
    run_rtp_simulation(spins, progress_cb, result_cb, stop, SimOptions{});
}

void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop, const SimOptions& options) {
    std::vector<ComboResult> results(SIM_COMBO_COUNT);
    run_sim_combos(
        spins, progress_cb,
        [&](std::size_t k, SimComboPlay& c) {
            const auto play = [&](bool is_bonus) { return c.play(is_bonus); };
            const std::optional<double> coin_out = sim_play_combo(spins, play, [&] { return c.should_stop(); });
            if (!coin_out) return false;
            results[k] = c.finish(spins, spins * SIM_BET, *coin_out);
            return true;
        },
        [&](std::size_t k) { result_cb(results[k]); }, stop, options, 0);
}

}  // namespace slot
