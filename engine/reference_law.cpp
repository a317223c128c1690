/*
 * Finds compiled-in reference laws by combo and rebuilds one by replaying a run.
 * play_reference_law draws grids from the mode's calibrated pools, evaluates each spin at SIM_BET
 * and sorts its return in bets into log-scale bins, giving atoms in the same shape as a stored
 * law.
 */
#include "engine/reference_law.h"

#include <algorithm>
#include <cmath>

#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/ways.h"

namespace slot {

const ReferenceLaw* reference_law(Combo combo) {
    for (const ReferenceLaw& law : reference_laws())
        if (law.vol_idx == combo.mode() && law.target_rtp == combo.rtp()) return &law;
    return nullptr;
}

std::int64_t reference_law_spins() {
    std::int64_t fewest = 0;
    // 0 means none seen yet, so the first law sets the value; an empty list returns 0.
    for (const ReferenceLaw& law : reference_laws()) fewest = fewest == 0 ? law.spins : std::min(fewest, law.spins);
    return fewest;
}

std::vector<ReferenceAtom> play_reference_law(Combo combo, std::int64_t spins, std::uint64_t seed) {
    // 9 decades above the lowest bin reach a million bets, beyond any win of the machine.
    constexpr int BINS = 1 + 9 * REFERENCE_BINS_PER_DECADE;
    std::vector<double> sums(BINS, 0.0);
    std::vector<std::int64_t> counts(BINS, 0);
    const ReelPools pools = get_calibrated_reel_pools(combo.mode());
    // Same seed and combo give the same stream as the matching simulation run.
    Rng rng = sim_combo_rng(seed, sim_combo_index(combo.mode(), combo.rtp()));
    const auto play = [&](bool is_bonus) {
        const Outcome o = generate_grid_outcome(pools, is_bonus, combo, rng);
        return evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, combo, SIM_BET, false);
    };
    double coin_out = 0.0;
    sim_play_spins(spins, play, coin_out, [&](double total, bool) {
        const double x = total / SIM_BET;
        int bin = 0;
        // Example with 50 bins per decade above 1e-3: x = 1 gives log10(1000) * 50 = 150, so bin
        // 151; x = 0.002 gives bin 16. Smaller returns clamp to bin 1, huge ones to bin 450.
        if (x > 0.0) bin = 1 + std::clamp(static_cast<int>(std::floor(std::log10(x / REFERENCE_LOWEST_BETS) * REFERENCE_BINS_PER_DECADE)), 0, BINS - 2);
        sums[static_cast<std::size_t>(bin)] += x;
        ++counts[static_cast<std::size_t>(bin)];
    });
    std::vector<ReferenceAtom> out;
    for (std::size_t b = 0; b < counts.size(); ++b)
        if (counts[b] > 0) out.push_back({sums[b] / static_cast<double>(counts[b]), counts[b]});
    return out;
}

}  // namespace slot
