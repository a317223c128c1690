// The law of one spin's return (with its free games) as a long reference run of each combo found
// it: the shape that the judging of a shorter run takes its 95 % bands from. A spin's return is
// far too heavy-tailed for its exact moments alone to say where a run's sample SD (or, in the
// wildest mode, its mean) falls, and its exact law is out of reach (the free games' multipliers);
// the reference run's law is the next best thing, made by the developers' tool and compiled in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/combo.h"

namespace slot {

// The returns of one bin of the reference run's histogram: their mean (bets) and their number.
// Bin 0 holds the returns of exactly 0, the others REFERENCE_BINS_PER_DECADE to a decade from
// REFERENCE_LOWEST_BETS up.
struct ReferenceAtom {
    double bets = 0.0;
    std::int64_t count = 0;
};
inline constexpr int REFERENCE_BINS_PER_DECADE = 50;
inline constexpr double REFERENCE_LOWEST_BETS = 1e-3;

struct ReferenceLaw {
    int vol_idx = 0;
    int target_rtp = 0;
    std::uint64_t seed = 0;
    std::int64_t spins = 0;
    // The exact RTP (per cent, as the simulation counts) of the reels the run was played on: the
    // law stands for this combo only while the reels still give it.
    double exact_rtp = 0.0;
    std::span<const ReferenceAtom> atoms;
};

// A run is judged by a reference law up to this fraction of the reference run's length: the rare
// returns that decide a run's upper band must have come up many times in the reference run.
inline constexpr std::int64_t REFERENCE_SPAN = 100;

// Every compiled-in law, in walk order (modes outer, RTPs inner).
std::span<const ReferenceLaw> reference_laws();
// The law of one combo, or nothing.
const ReferenceLaw* reference_law(Combo combo);
// The shortest reference run among the laws (they are written together, all of one length); 0
// without any.
std::int64_t reference_law_spins();

// Plays `spins` base spins of `combo` (with their free games), seeded as a simulation run with
// `seed` is, and bins each spin's return: what reference_laws() holds. Threads are not used: the
// tool that writes the laws plays combos side by side.
std::vector<ReferenceAtom> play_reference_law(Combo combo, std::int64_t spins, std::uint64_t seed);

}  // namespace slot
