#include "engine/simulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/combo_filter.h"
#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "engine/spin_machine.h"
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

// Seeded runs of bought bonuses take the streams after those of the 36 combos' base spins.
constexpr int BOUGHT_STREAM_OFFSET = SIM_COMBO_COUNT;

std::vector<ComboJob> chosen_combos(const SimOptions& options, int stream_offset = 0) {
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

// Counts the grids of a tallied run into its ParTally as they are played: the full evaluation
// (win groups) only for grids that pay, which most free games and about two base grids in three do.
class ParRecorder {
public:
    ParRecorder(const GameDefinition& game, ParTally& t, Combo combo) : game_(game), t_(t), combo_(combo) {}

    void grid(const Outcome& o, const WaysTotal& w, bool is_bonus) {
        const double bets = w.total_payout / SIM_BET;
        const auto scatters = static_cast<std::size_t>(std::min(w.scatter_count, COLS));
        if (!is_bonus) {
            close_bonus();
            ++t_.grid_buckets[win_bucket(bets)];
            t_.grid_max_bets = std::max(t_.grid_max_bets, bets);
            ++t_.base_scatters[scatters];
            in_bonus_ = w.awarded_spins > 0;
        } else {
            ++t_.free_games;
            ++t_.free_scatters[scatters];
            t_.retriggers += w.awarded_spins > 0 ? 1 : 0;
            ++bonus_games_;
            bonus_pay_ += bets;
        }
        if (w.total_payout > 0.0) lines(o, is_bonus);
    }

    // The last spin's bonus, once the combo is over.
    void finish() { close_bonus(); }

private:
    void lines(const Outcome& o, bool is_bonus) {
        const EvalResult e = evaluate_1024_ways_core(game_, o.grid, o.wild_mults, is_bonus, combo_, SIM_BET, false);
        if (!is_bonus) {
            const double scatter = e.scatter_pay / SIM_BET, lines = (e.total_payout - e.scatter_pay) / SIM_BET;
            t_.base_lines += lines;
            t_.base_lines_sq += lines * lines;
            t_.base_scatter += scatter;
            t_.base_scatter_sq += scatter * scatter;
        }
        for (const WinGroup& g : e.win_groups) {
            const auto s = static_cast<std::size_t>(index_of(g.symbol));
            const auto len = static_cast<std::size_t>(g.length);
            const double pay = g.subtotal / SIM_BET;
            ParTally::Run& run = t_.runs[s][len];
            // The group's multiplier had every wild counted 1: the number of wilds of each reel of the run.
            std::int64_t plain = 1;
            bool wild = false;
            for (int c = 0; c < g.length; ++c) {
                int wilds = 0;
                for (const auto& row : o.grid) wilds += row[static_cast<std::size_t>(c)] == Symbol::WILD ? 1 : 0;
                if (wilds > 0) {
                    plain *= wilds;
                    wild = true;
                }
            }
            if (!is_bonus) {
                ++run.hits;
                run.pay += pay;
                run.pay_sq += pay * pay;
                if (wild) {
                    run.wild_pay += pay;
                    run.wild_pay_sq += pay * pay;
                }
            } else {
                ++run.free_hits;
                if (bonus_pay_by_run_[s][len] == 0.0 && bonus_plain_by_run_[s][len] == 0.0) touched_.push_back({s, len});
                bonus_pay_by_run_[s][len] += pay;
                bonus_plain_by_run_[s][len] += pay * static_cast<double>(plain) / static_cast<double>(g.wild_mult);
            }
        }
    }

    void close_bonus() {
        if (!in_bonus_) return;
        in_bonus_ = false;
        ++t_.bonuses;
        const double x = bonus_pay_;
        t_.bonus_power_sums[0] += x;
        t_.bonus_power_sums[1] += x * x;
        t_.bonus_power_sums[2] += x * x * x;
        t_.bonus_power_sums[3] += x * x * x * x;
        const auto games = static_cast<std::size_t>(bonus_games_);
        if (t_.games_played.size() <= games) t_.games_played.resize(games + 1, 0);
        ++t_.games_played[games];
        for (const auto& [s, len] : touched_) {
            ParTally::Run& run = t_.runs[s][len];
            const double pay = bonus_pay_by_run_[s][len], plain = bonus_plain_by_run_[s][len];
            run.free_pay += pay;
            run.free_pay_sq += pay * pay;
            run.free_plain_pay += plain;
            run.free_plain_pay_sq += plain * plain;
            bonus_pay_by_run_[s][len] = 0.0;
            bonus_plain_by_run_[s][len] = 0.0;
        }
        touched_.clear();
        bonus_pay_ = 0.0;
        bonus_games_ = 0;
    }

    const GameDefinition& game_;
    ParTally& t_;
    Combo combo_;
    bool in_bonus_ = false;
    double bonus_pay_ = 0.0;
    std::int64_t bonus_games_ = 0;
    std::array<std::array<double, COLS + 1>, REGULAR_COUNT> bonus_pay_by_run_{}, bonus_plain_by_run_{};
    std::vector<std::pair<std::size_t, std::size_t>> touched_;
};

// How many base spins a tallied run gathers before it folds their returns into the tally: few
// enough for the returns to stay in the first-level cache; a divisor of SIM_STOP_CHECK_SPINS.
constexpr std::int64_t TALLY_CHUNK_SPINS = 512;
static_assert(SIM_STOP_CHECK_SPINS % TALLY_CHUNK_SPINS == 0);

// sim_play_combo with every base spin tallied into `t` as well. The spins are played in chunks
// that end at every checkpoint of the path, so that the loop over the spins tests nothing but its
// count; the returns of a chunk (without its zeros) are folded into the tally in one go, where
// the sums stay in registers instead of going to memory around every spin's calls.
template <class PlayFn, class StopFn, class FinishFn>
std::optional<double> tally_combo(std::int64_t spins, PlayFn&& play, StopFn&& should_stop, SpinTally& t, FinishFn&& finish) {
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
    finish();
    return coin_out;
}

// What kind of run a combo is played for.
enum class RunKind { plain, tallied, bought };

// One combo played: its result, and its tallies when the run keeps them.
struct Played {
    ComboResult result;
    std::optional<SpinTally> tally;
    std::optional<ParTally> par;
    std::optional<BoughtTally> bought;
};

// `count` bought bonuses as the game plays them (see BoughtTally): `draw()` draws the base grid
// to seed, `play_free()` plays a free game; coin out, or nothing when should_stop() said so (asked
// every SIM_STOP_CHECK_SPINS bonuses).
template <class DrawFn, class FreeFn, class StopFn>
std::optional<double> play_bought(const GameDefinition& game, std::int64_t count, DrawFn&& draw, FreeFn&& play_free, Combo combo,
                                  StopFn&& should_stop, BoughtTally& t) {
    double coin_out = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % SIM_STOP_CHECK_SPINS == 0 && should_stop()) return std::nullopt;
        Outcome o = draw();
        for (const Cell& c : BOUGHT_BONUS_SCATTERS) o.grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
        const EvalResult seeded = evaluate_1024_ways_core(game, o.grid, o.wild_mults, false, combo, SIM_BET, false);
        double bank = seeded.scatter_pay;  // the line wins of the seeded grid are not paid
        std::int64_t left = seeded.awarded_spins, games = 0;
        while (left > 0) {
            const WaysTotal w = play_free();
            bank += w.total_payout;
            ++games;
            if (w.awarded_spins > 0) left += w.awarded_spins;  // a retriggering game is not counted down
            else --left;
        }
        coin_out += bank;
        const double x = bank / SIM_BET;
        t.power_sums[0] += x;
        t.power_sums[1] += x * x;
        t.power_sums[2] += x * x * x;
        t.power_sums[3] += x * x * x * x;
        t.max_bets = std::max(t.max_bets, x);
        const auto g = static_cast<std::size_t>(games);
        if (t.games_played.size() <= g) t.games_played.resize(g + 1, 0);
        ++t.games_played[g];
        ++t.bonuses;
    }
    return coin_out;
}

// Plays one combo; nothing when the stop signal cut it short.
template <class StopFn>
std::optional<Played> play_combo(const GameDefinition& game, std::int64_t spins, const ComboJob& job, const ReelPools& pools,
                                 RunKind kind, StopFn&& stop_asked, std::atomic<std::int64_t>* played_so_far) {
    // Every look at the stop signal but the first comes SIM_STOP_CHECK_SPINS spins after the last.
    std::int64_t counted = 0;
    bool first_look = true;
    const auto should_stop = [&] {
        if (played_so_far && !first_look) {
            *played_so_far += SIM_STOP_CHECK_SPINS;
            counted += SIM_STOP_CHECK_SPINS;
        }
        first_look = false;
        return stop_asked();
    };
    Rng rng = job.rng;
    const Combo combo(job.vol_idx, job.rtp_pct);
    // The lean evaluation: the total of evaluate_1024_ways_core without building win groups, from
    // the combo's precomputed machine.
    const SpinMachine machine(game, pools, combo, SIM_BET);
    const auto play = [&](bool is_bonus) { return machine.play(is_bonus, rng); };
    Played played;
    std::optional<double> coin_out;
    std::int64_t coin_in = spins * SIM_BET;
    if (kind == RunKind::tallied) {
        ParRecorder recorder(game, played.par.emplace(), combo);
        const auto play_counted = [&](bool is_bonus) {
            const Outcome o = generate_grid_outcome(game, pools, is_bonus, combo, rng);
            const WaysTotal w = evaluate_1024_ways_total(game, o.grid, o.wild_mults, is_bonus, combo, SIM_BET, false);
            recorder.grid(o, w, is_bonus);
            return w;
        };
        coin_out = tally_combo(spins, play_counted, should_stop, played.tally.emplace(), [&] { recorder.finish(); });
    } else if (kind == RunKind::bought) {
        BoughtTally& t = played.bought.emplace();
        t.price = bonus_price(game, SIM_BET, combo);
        coin_in = spins * t.price;
        coin_out = play_bought(
            game, spins, [&] { return generate_grid_outcome(game, pools, false, combo, rng); },
            [&] { return machine.play(true, rng); }, combo, should_stop, t);
    } else {
        coin_out = sim_play_combo(spins, play, should_stop);
    }
    if (!coin_out) return std::nullopt;
    if (played_so_far) *played_so_far += spins - counted;
    ComboResult& r = played.result;
    r.mode = VOLATILITY_MODES[static_cast<std::size_t>(job.vol_idx)];
    r.target_rtp = job.rtp_pct;
    r.coin_in = coin_in;
    r.coin_out = *coin_out;
    r.act_rtp = r.coin_in > 0 ? r.coin_out / static_cast<double>(r.coin_in) * 100.0 : 0.0;
    return played;
}

// Workers take combos in walk order and park each result in its slot; the calling thread hands
// them on strictly in order. Every wait of the caller ends when its slot fills, a worker fails,
// the stop signal is seen, or every worker has gone.
class ParallelRun {
public:
    ParallelRun(std::int64_t spins, const std::vector<ComboJob>& jobs, const std::array<ReelPools, MODE_COUNT>& pools,
                const SimOptions& options, RunKind kind, const std::atomic<bool>& stop, int workers)
        : spins_(spins), jobs_(jobs), pools_(pools), options_(options), kind_(kind), stop_(stop), slots_(jobs.size()) {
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
                auto r = play_combo(
                    game(), spins_, job, pools_[static_cast<std::size_t>(job.vol_idx)], kind_,
                    [this] { return stop_.load(std::memory_order_relaxed) || abort_.load(std::memory_order_relaxed); },
                    options_.played);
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

    const GameDefinition& game() const { return options_.game ? *options_.game : shipped_game(); }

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
    RunKind kind_;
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
                const SimOptions& options, RunKind kind) {
    if (spins < 0) throw std::invalid_argument("simulation: negative spin count");
    if (spins > SIM_MAX_SPINS) throw std::invalid_argument("simulation: spin count too large");
    if (options.threads < 0) throw std::invalid_argument("simulation: negative thread count");
    const std::vector<ComboJob> jobs = chosen_combos(options, kind == RunKind::bought ? BOUGHT_STREAM_OFFSET : 0);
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
            const auto r = play_combo(game, spins, job, pools[static_cast<std::size_t>(job.vol_idx)], kind,
                                      [&] { return stop.load(std::memory_order_relaxed); }, options.played);
            if (!r || stop.load()) return;
            played_cb(*r);
        }
        return;
    }

    ParallelRun run(spins, jobs, pools, options, kind, stop, workers);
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
    run_combos(spins, progress_cb, [&](const Played& p) { result_cb(p.result); }, stop, options, RunKind::plain);
}

void run_tallied_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimTalliedFn& result_cb,
                            const std::atomic<bool>& stop, const SimOptions& options) {
    run_combos(
        spins, progress_cb, [&](const Played& p) { result_cb(TalliedComboResult{p.result, *p.tally, *p.par}); }, stop,
        options, RunKind::tallied);
}

void run_bought_simulation(std::int64_t bonuses, const SimProgressFn& progress_cb, const SimBoughtFn& result_cb,
                           const std::atomic<bool>& stop, const SimOptions& options) {
    if (bonuses > SIM_MAX_BOUGHT) throw std::invalid_argument("simulation: bought bonus count too large");
    run_combos(
        bonuses, progress_cb, [&](const Played& p) { result_cb(BoughtComboResult{p.result, *p.bought}); }, stop, options,
        RunKind::bought);
}

double BoughtTally::sd() const {
    if (bonuses < 2) return 0.0;
    const auto n = static_cast<double>(bonuses);
    const double m = mean();
    return std::sqrt(std::max(0.0, (power_sums[1] - n * m * m) / (n - 1.0)));
}

}  // namespace slot
