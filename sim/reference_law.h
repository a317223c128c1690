// The law of one spin's return (with its free games) as a long reference run of each combo found
// it: the shape that the judging of a shorter run takes its 95 % bands from. A spin's return is
// far too heavy-tailed for its exact moments alone to say where a run's sample SD (or, in the
// wildest mode, its mean) falls, and its exact law is out of reach (the free games' multipliers);
// the reference run's law is the next best thing, made by the developers' tool and built in as
// data (sim/data/reference_laws.txt, read once on first use).
//
// The data file is text without any locale, one item a line; lines starting with '#' are
// comments:
//   reference-laws 1                        the format and its version
//   seed 20261217                           the run's seed (streams as a seeded simulation's)
//   spins 300000000                         base spins played for each combo
//   law CLASSIC 88 87.922 213               a combo: mode, target RTP, the exact RTP (per cent,
//                                           as the simulation counts) of the reels it was drawn
//                                           on, and how many bins follow
//   0.02834526315590616 12229980            a bin: its returns' mean in bets, and their number
// Numbers are written as the shortest text that reads back as the same double.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/combo.h"

namespace slot {

// The returns of one bin of the reference run's histogram: their mean (bets) and their number.
// Bin 0 holds the returns of exactly 0, the others REFERENCE_BINS_PER_DECADE to a decade from
// REFERENCE_LOWEST_BETS up.
struct ReferenceAtom {
    double bets = 0.0;
    std::int64_t count = 0;
    friend bool operator==(const ReferenceAtom&, const ReferenceAtom&) = default;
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

// The laws of one reference run, read from their data file; the laws' atoms live in the set, so
// it moves but does not copy.
class ReferenceLawSet {
public:
    // Throws std::runtime_error naming the line for a text that is not a whole data file.
    static ReferenceLawSet parse(std::string_view text);

    ReferenceLawSet(ReferenceLawSet&&) = default;
    ReferenceLawSet& operator=(ReferenceLawSet&&) = default;
    ReferenceLawSet(const ReferenceLawSet&) = delete;
    ReferenceLawSet& operator=(const ReferenceLawSet&) = delete;

    std::span<const ReferenceLaw> laws() const { return laws_; }

private:
    ReferenceLawSet() = default;
    std::vector<ReferenceAtom> atoms_;
    std::vector<ReferenceLaw> laws_;
};

// The data file of `laws`, all of one run (one seed and spin count; std::invalid_argument
// otherwise), in their order.
std::string reference_laws_text(std::span<const ReferenceLaw> laws);

// Every built-in law, in walk order (modes outer, RTPs inner).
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
