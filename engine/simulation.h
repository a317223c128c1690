// Headless Monte Carlo RTP run over the 36 combos of mode and target RTP, optionally on worker threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/combo.h"
#include "engine/game_definition.h"
#include "engine/random.h"
#include "engine/reels.h"
#include "engine/spin_machine.h"
#include "engine/types.h"
#include "engine/ways.h"

namespace slot {

// Every simulated spin is played at this bet, so pays come straight from the tables.
inline constexpr int SIM_BET = 50;
inline constexpr int SIM_COMBO_COUNT = 36;
// How many base spins a combo plays between two looks at the stop signal.
inline constexpr std::int64_t SIM_STOP_CHECK_SPINS = 4096;
// Largest spin count whose coin in (spins x 50) still fits the counters.
inline constexpr std::int64_t SIM_MAX_SPINS = INT64_MAX / SIM_BET;

struct ComboResult {
    std::string_view mode;  // one of VOLATILITY_MODES (static storage: safe to hand to any thread)
    int target_rtp = 0;
    std::int64_t coin_in = 0;  // base spins x 50; free games cost nothing
    double coin_out = 0.0;     // unrounded sum of every base spin's and free game's total payout
    double act_rtp = 0.0;      // coin_out / coin_in x 100, 0 when nothing was staked
};

// Called before each combo: running index (1-based), number of combos in the run, mode name, RTP.
using SimProgressFn = std::function<void(int index, int total, std::string_view mode, int rtp_pct)>;
// Called after each combo with its result.
using SimResultFn = std::function<void(const ComboResult&)>;

struct SimOptions {
    // The machine played: the shipped definition when not set. Must outlive the run.
    const GameDefinition* game = nullptr;
    // Worker threads playing combos side by side; 0 means one per core. Callbacks always arrive
    // one at a time on the calling thread, in combo order, whatever the count.
    int threads = 0;
    // With a seed, each combo's stream is derived from the seed and the combo alone, so a run is
    // repeatable and gives the same figures for every thread count and every combo filter.
    std::optional<std::uint64_t> seed;
    // Restrict the run to these mode indexes (0..2) and target RTPs (88..99); empty means all.
    // The walk order stays modes outer, RTPs inner, and progress counts only the chosen combos.
    std::vector<int> modes;
    std::vector<int> rtps;
    // Run the workers at a lower scheduling priority so that an interactive thread stays smooth.
    bool background_priority = false;
    // When set, the base spins (or bought bonuses) played so far, added by the workers as they go
    // (every SIM_STOP_CHECK_SPINS and at the end of each combo): what a progress display reads.
    std::atomic<std::int64_t>* played = nullptr;
};

// Plays `spins` base spins (with every free game they award) for each combo and reports as it
// goes. Returns when every combo is done, or as soon as it sees `stop` set: it looks before each
// progress notice, before each result and every SIM_STOP_CHECK_SPINS spins inside a combo, and
// after seeing it makes no further call. Throws std::invalid_argument for a negative spin count,
// a count above SIM_MAX_SPINS or a bad option, before any callback; an exception thrown by a
// callback ends the run (its workers stopped and joined) and propagates.
void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop);
void run_rtp_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimResultFn& result_cb,
                        const std::atomic<bool>& stop, const SimOptions& options);

// What the run hands to whoever plays one combo (on a worker thread or the calling one): the
// combo, its mode's reel pools and its own stream of draws.
class SimComboPlay {
public:
    SimComboPlay(const GameDefinition& game, Combo combo, const ReelPools& pools, const Rng& rng,
                 const std::atomic<bool>& stop, const std::atomic<bool>* abort, std::atomic<std::int64_t>* played)
        : game_(game), combo_(combo), pools_(pools), machine_(game, pools, combo, SIM_BET), rng_(rng), stop_(stop),
          abort_(abort), played_(played) {}

    const GameDefinition& game() const { return game_; }
    Combo combo() const { return combo_; }
    // The next grid of the combo's stream.
    Outcome draw(bool is_bonus) { return generate_grid_outcome(game_, pools_, is_bonus, combo_, rng_); }
    // What a grid pays at SIM_BET: the total of evaluate_1024_ways_core without its win groups.
    WaysTotal pay(const Outcome& o, bool is_bonus) const {
        return evaluate_1024_ways_total(game_, o.grid, o.wild_mults, is_bonus, combo_, SIM_BET, false);
    }
    // pay(draw(is_bonus), is_bonus), bit for bit, from the same draws: the combo's precomputed
    // machine, for runs that need only the total.
    WaysTotal play(bool is_bonus) { return machine_.play(is_bonus, rng_); }
    // True when the run is to end. Asked before the first spin and then after every
    // SIM_STOP_CHECK_SPINS spins (or bonuses), so that the run counts them for SimOptions::played.
    bool should_stop();
    // All `count` spins (or bonuses) are played: the rest of them go to SimOptions::played, and
    // the combo's result is made of its coin in and coin out.
    ComboResult finish(std::int64_t count, std::int64_t coin_in, double coin_out);

private:
    const GameDefinition& game_;
    Combo combo_;
    const ReelPools& pools_;
    SpinMachine machine_;
    Rng rng_;
    const std::atomic<bool>& stop_;
    const std::atomic<bool>* abort_;
    std::atomic<std::int64_t>* played_;
    std::int64_t counted_ = 0;
    bool first_look_ = true;
};

// The walk every kind of run shares (this file's plain run; the tallied and bought runs of the
// simulation's statistics): the chosen combos in walk order, seeded streams taken from the
// seed's stream `stream_offset` combos on, the reel pools once per mode, worker threads and the
// stop signal, all as run_rtp_simulation describes. `play(k, combo)` plays the k-th chosen combo
// (k < SIM_COMBO_COUNT) and returns false when it saw the stop; it may run on any worker.
// `deliver(k)` runs on the calling thread, in walk order, after combo k was played. Throws what
// run_rtp_simulation throws, before any callback.
using SimPlayFn = std::function<bool(std::size_t k, SimComboPlay& combo)>;
using SimDeliverFn = std::function<void(std::size_t k)>;
void run_sim_combos(std::int64_t spins, const SimProgressFn& progress_cb, const SimPlayFn& play,
                    const SimDeliverFn& deliver, const std::atomic<bool>& stop, const SimOptions& options,
                    int stream_offset);

// Number of worker threads a run with these options uses for `combos` combos.
int sim_worker_count(const SimOptions& options, int combos);

// Position of a combo in the full walk (CLASSIC 88 is 0, EXTREME 99 is 35): the seeded stream key.
constexpr int sim_combo_index(int vol_idx, int rtp_pct) { return vol_idx * 12 + (rtp_pct - 88); }

// The stream of one combo in a seeded run: the seed's stream advanced by 2^128 draws per combo
// index, so no two combos ever share draws.
Rng sim_combo_rng(std::uint64_t seed, int combo_index);

// The counting of `count` base spins, each followed by the free games it awards, each free game
// taken away once played (also one that retriggers) while its award is added; every game's pay is
// added to coin_out. `play` is called as play(is_bonus) and returns the spin's WaysTotal.
// `on_spin(spin_total, triggered)` hears of every base spin once its free games are over: its own
// return with theirs, and whether it started the bonus.
template <class PlayFn, class SpinFn>
void sim_play_spins(std::int64_t count, PlayFn&& play, double& coin_out, SpinFn&& on_spin) {
    for (std::int64_t i = 0; i < count; ++i) {
        const WaysTotal base = play(false);
        coin_out += base.total_payout;  // a triggering spin counts whole: lines and scatter pay
        if (base.awarded_spins <= 0) {
            // Most spins end here, where on_spin knows without a test that nothing was triggered.
            on_spin(base.total_payout, false);
            continue;
        }
        double spin_total = base.total_payout;
        std::int64_t free_left = base.awarded_spins;
        while (free_left > 0) {
            --free_left;
            const WaysTotal fg = play(true);
            coin_out += fg.total_payout;
            spin_total += fg.total_payout;
            free_left += fg.awarded_spins;
        }
        on_spin(spin_total, true);
    }
}

// The counting of one combo: `spins` base spins as sim_play_spins counts them. Returns coin out,
// or nothing when should_stop() said so (it is asked every SIM_STOP_CHECK_SPINS base spins, from
// the first on).
template <class PlayFn, class StopFn>
std::optional<double> sim_play_combo(std::int64_t spins, PlayFn&& play, StopFn&& should_stop) {
    double coin_out = 0.0;
    for (std::int64_t done = 0; done < spins; done += SIM_STOP_CHECK_SPINS) {
        if (should_stop()) return std::nullopt;
        sim_play_spins(std::min(SIM_STOP_CHECK_SPINS, spins - done), play, coin_out, [](double, bool) {});
    }
    return coin_out;
}

}  // namespace slot
