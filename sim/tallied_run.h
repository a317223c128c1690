// The simulation runs that count more than coin out: every base spin tallied (slot-sim --par,
// --confidence, the seed studies) and bought bonuses played as the game plays them (--buy). They
// walk the combos as the engine's run does (engine/simulation.h), with its options, order,
// threads and stop rules.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/simulation.h"
#include "sim/spin_tally.h"

namespace slot {

// A combo of a tallied run: its result, each base spin's return with its free games, and the
// counts that go beside the exact tables.
struct TalliedComboResult {
    ComboResult result;
    SpinTally tally;
    ParTally par;
};

// Bought bonuses of one combo as the game plays them at bet 50: the drawn base grid with the three
// seeded scatters pays its scatter pay only, then the free games, a retriggering one not counted
// down. Pay-outs in bets; coin in of the result is bonuses x price, coin out what they paid.
struct BoughtTally {
    std::int64_t bonuses = 0;
    std::int64_t price = 0;               // credits at bet 50
    std::array<double, 4> power_sums{};   // pay-out of each bonus in bets, powers 1 to 4 summed
    double max_bets = 0.0;                // the largest pay-out
    std::vector<std::int64_t> games_played;  // games_played[k]: bonuses that played k free games
    double mean() const { return bonuses > 0 ? power_sums[0] / static_cast<double>(bonuses) : 0.0; }
    double sd() const;  // sample SD of a pay-out, bets
};
struct BoughtComboResult {
    ComboResult result;
    BoughtTally tally;
};

// The run of run_rtp_simulation with every base spin tallied as well (win buckets, spread, largest
// return, trigger count, running coin out); each combo's result is the one run_rtp_simulation
// gives to the last bit, and the tallies are the same for every thread count.
using SimTalliedFn = std::function<void(const TalliedComboResult&)>;
void run_tallied_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimTalliedFn& result_cb,
                            const std::atomic<bool>& stop, const SimOptions& options);

// Plays `bonuses` bought bonuses for each chosen combo, as run_tallied_simulation plays base spins
// (same options, order, threads and stop rules). A seeded run draws from streams of its own, apart
// from those of the base-spin runs with the same seed. Throws std::invalid_argument for a negative
// count or one whose coin in would not fit the counters.
using SimBoughtFn = std::function<void(const BoughtComboResult&)>;
void run_bought_simulation(std::int64_t bonuses, const SimProgressFn& progress_cb, const SimBoughtFn& result_cb,
                           const std::atomic<bool>& stop, const SimOptions& options);
// Most bought bonuses a combo can play: their coin in must fit the counters at the highest price.
inline constexpr std::int64_t SIM_MAX_BOUGHT = INT64_MAX / (SIM_BET * 64);

}  // namespace slot
