/*
 * Reads the reference-law data file into a set of laws that share one vector of atoms, writes such
 * a file back from laws of one run, serves the built-in file, and plays a fresh reference run that
 * bins each spin's return. Parsing goes through Lines, which skips comments and empty lines,
 * splits words on single spaces and throws a runtime_error naming the file's line. The built-in
 * set is parsed on the first call to reference_laws(), and reference_law() and
 * reference_law_spins() both walk it.
 */
#include "sim/reference_law.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "engine/number_text.h"
#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/symbols.h"
#include "engine/ways.h"

namespace slot {

namespace embedded {
// The bytes of sim/data/reference_laws.txt, put in at build time.
extern const std::string_view reference_laws;
}  // namespace embedded

namespace {

// Used for the error text and for writing; parse checks the two words of the first line
// separately, so an unknown version gets its own message.
constexpr std::string_view FORMAT_LINE = "reference-laws 1";

// The data file's lines with their numbers, comments and empty lines left out.
class Lines {
public:
    // Only a view is kept: the text must outlive the Lines reading it.
    explicit Lines(std::string_view text) : rest_(text) {}

    // The next line's words; false at the end.
    bool next(std::vector<std::string_view>& words) {
        while (!rest_.empty()) {
            const std::size_t end = rest_.find('\n');
            std::string_view line = rest_.substr(0, end);
            // A last line without '\n' is taken whole, and the text is then empty.
            rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
            // Counted before the skip, so a failure names the line as it stands in the file,
            // comments and empty lines included.
            ++number_;
            if (line.empty() || line.front() == '#') continue;
            words.clear();
            // Splits on every single space: "a  b" gives an empty middle word and "a " an empty
            // last word, so a stray space makes a word-count check fail.
            for (std::size_t at = 0; at <= line.size();) {
                const std::size_t space = std::min(line.find(' ', at), line.size());
                words.push_back(line.substr(at, space - at));
                at = space + 1;
            }
            return true;
        }
        at_end_ = true;
        return false;
    }

    [[noreturn]] void fail(std::string_view what) const {
        // at_end_ is set only once next() has run out, so a file cut short fails "at the end".
        const std::string where = at_end_ ? "at the end" : "line " + integer_text(number_);
        throw std::runtime_error("reference laws, " + where + ": " + std::string(what));
    }

    template <class T>
    T number(std::string_view word, std::string_view what) const {
        T value{};
        const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be read: "12x", an empty word, a value out of range or a '-' before
        // an unsigned all fail.
        if (r.ec != std::errc{} || r.ptr != word.data() + word.size()) fail(std::string(what) + " is not a number");
        if constexpr (std::is_floating_point_v<T>) {
            // from_chars reads "inf" and "nan" for doubles; this keeps them out.
            if (!std::isfinite(value)) fail(std::string(what) + " is not finite");
        }
        return value;
    }

    // The next line, which must be `key` and one value.
    std::string_view keyed(std::string_view key) {
        std::vector<std::string_view> words;
        if (!next(words)) fail("expected \"" + std::string(key) + " VALUE\"");
        if (words.size() != 2 || words[0] != key) fail("expected \"" + std::string(key) + " VALUE\"");
        return words[1];
    }

private:
    std::string_view rest_;
    std::int64_t number_ = 0;
    bool at_end_ = false;
};

int mode_index(std::string_view name) {
    for (int v = 0; v < MODE_COUNT; ++v)
        if (VOLATILITY_MODES[static_cast<std::size_t>(v)] == name) return v;
    // -1 marks a name no mode has; parse turns it into a failure.
    return -1;
}

}  // namespace

ReferenceLawSet ReferenceLawSet::parse(std::string_view text) {
    Lines lines(text);
    std::vector<std::string_view> words;
    if (!lines.next(words) || words.size() != 2 || words[0] != "reference-laws")
        lines.fail("expected \"" + std::string(FORMAT_LINE) + "\"");
    if (words[1] != "1") lines.fail("format " + std::string(words[1]) + " is not known here");
    // The seed line must come before the spins line, and both before any law.
    const auto seed = lines.number<std::uint64_t>(lines.keyed("seed"), "the seed");
    const auto spins = lines.number<std::int64_t>(lines.keyed("spins"), "the spin count");
    if (spins <= 0) lines.fail("the spin count must be above 0");

    ReferenceLawSet set;
    // Atom counts after each law; spans are made only after the loop.
    std::vector<std::size_t> ends;  // where each law's atoms end
    while (lines.next(words)) {
        if (words.size() != 5 || words[0] != "law") lines.fail("expected \"law MODE RTP EXACT_RTP BINS\"");
        ReferenceLaw law;
        law.vol_idx = mode_index(words[1]);
        if (law.vol_idx < 0) lines.fail("no mode is named " + std::string(words[1]));
        law.target_rtp = lines.number<int>(words[2], "the target RTP");
        if (std::find(RTP_OPTIONS.begin(), RTP_OPTIONS.end(), law.target_rtp) == RTP_OPTIONS.end())
            lines.fail("no target RTP is " + std::string(words[2]));
        for (const ReferenceLaw& earlier : set.laws_)
            if (earlier.vol_idx == law.vol_idx && earlier.target_rtp == law.target_rtp) lines.fail("the combo comes twice");
        law.seed = seed;
        law.spins = spins;
        law.exact_rtp = lines.number<double>(words[3], "the exact RTP");
        const auto bins = lines.number<std::int64_t>(words[4], "the bin count");
        if (bins <= 0) lines.fail("a law needs at least one bin");
        std::int64_t counted = 0;
        for (std::int64_t b = 0; b < bins; ++b) {
            if (!lines.next(words)) lines.fail("expected \"BETS COUNT\"");
            if (words.size() != 2) lines.fail("expected \"BETS COUNT\"");
            ReferenceAtom atom{lines.number<double>(words[0], "a bin's mean"), lines.number<std::int64_t>(words[1], "a bin's count")};
            if (atom.bets < 0.0 || atom.count <= 0) lines.fail("a bin needs a mean of 0 or more and a count above 0");
            // Written as a subtraction so counted + count cannot overflow: with spins 300 and 250
            // counted, a bin of 60 fails here.
            if (atom.count > spins - counted) lines.fail("the bins count more returns than the spins played");
            counted += atom.count;
            set.atoms_.push_back(atom);
        }
        // The bins must account for every spin exactly, no fewer.
        if (counted != spins) lines.fail("the bins count fewer returns than the spins played");
        set.laws_.push_back(law);
        ends.push_back(set.atoms_.size());
    }
    // The atoms are all in place now: each law's span points into them.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < set.laws_.size(); ++i) {
        // Spans are taken only now because push_back may move atoms_ and would leave earlier spans
        // pointing at freed memory; moving the set moves the vector's buffer, so they stay valid.
        set.laws_[i].atoms = std::span<const ReferenceAtom>(set.atoms_).subspan(begin, ends[i] - begin);
        begin = ends[i];
    }
    return set;
}

std::string reference_laws_text(std::span<const ReferenceLaw> laws) {
    // The file has one seed line and one spins line, so every law must share both.
    if (laws.empty()) throw std::invalid_argument("reference laws: none to write");
    for (const ReferenceLaw& law : laws)
        if (law.seed != laws.front().seed || law.spins != laws.front().spins)
            throw std::invalid_argument("reference laws: not all of one run");
    std::string out =
        "# The law of one spin's return found by a reference run of each combo (sim/reference_law.h).\n"
        "# Written by slot-sim-study reference; write it again when the reels or the pays change.\n";
    // 24 chars hold the 20 digits of the largest uint64_t.
    char seed[24];
    const auto written = std::to_chars(seed, seed + sizeof seed, laws.front().seed);
    out.append(FORMAT_LINE).append("\nseed ").append(seed, written.ptr);
    out.append("\nspins ").append(integer_text(laws.front().spins)).append("\n");
    for (const ReferenceLaw& law : laws) {
        out.append("law ").append(VOLATILITY_MODES[static_cast<std::size_t>(law.vol_idx)]);
        out.append(" ").append(integer_text(law.target_rtp)).append(" ").append(exact_text(law.exact_rtp));
        // The bin count precedes the atoms, as parse expects.
        out.append(" ").append(integer_text(static_cast<std::int64_t>(law.atoms.size()))).append("\n");
        for (const ReferenceAtom& a : law.atoms)
            out.append(exact_text(a.bets)).append(" ").append(integer_text(a.count)).append("\n");
    }
    return out;
}

std::span<const ReferenceLaw> reference_laws() {
    // A function-local static: parsed once, with thread-safe initialization; if parse throws, the
    // next call tries again.
    static const ReferenceLawSet built_in = ReferenceLawSet::parse(embedded::reference_laws);
    return built_in.laws();
}

// The pointer points into the static set and stays valid for the program's life.
const ReferenceLaw* reference_law(Combo combo) {
    for (const ReferenceLaw& law : reference_laws())
        if (law.vol_idx == combo.mode() && law.target_rtp == combo.rtp()) return &law;
    return nullptr;
}

std::int64_t reference_law_spins() {
    std::int64_t fewest = 0;
    // 0 stands for none found yet; parse makes every law's spins above 0, so it cannot be mistaken
    // for a law.
    for (const ReferenceLaw& law : reference_laws()) fewest = fewest == 0 ? law.spins : std::min(fewest, law.spins);
    return fewest;
}

std::vector<ReferenceAtom> play_reference_law(Combo combo, std::int64_t spins, std::uint64_t seed) {
    // 9 decades above the lowest bin reach a million bets, beyond any win of the machine.
    constexpr int BINS = 1 + 9 * REFERENCE_BINS_PER_DECADE;
    std::vector<double> sums(BINS, 0.0);
    std::vector<std::int64_t> counts(BINS, 0);
    const ReelPools pools = get_calibrated_reel_pools(combo.mode());
    // The same stream a seeded simulation of this combo draws from, so the run can be repeated.
    Rng rng = sim_combo_rng(seed, sim_combo_index(combo.mode(), combo.rtp()));
    const auto play = [&](bool is_bonus) {
        const Outcome o = generate_grid_outcome(pools, is_bonus, combo, rng);
        return evaluate_1024_ways_total(o.grid, o.wild_mults, is_bonus, combo, SIM_BET, false);
    };
    double coin_out = 0.0;
    sim_play_spins(spins, play, coin_out, [&](double total, bool) {
        const double x = total / SIM_BET;
        int bin = 0;
        // For 0.02 bets: log10(20) * 50 = 65.05, floor 65, so bin 66. Returns below 1e-3 bets go
        // to bin 1 and those beyond the top to bin 450.
        if (x > 0.0) bin = 1 + std::clamp(static_cast<int>(std::floor(std::log10(x / REFERENCE_LOWEST_BETS) * REFERENCE_BINS_PER_DECADE)), 0, BINS - 2);
        // Summing the returns makes each atom the bin's mean rather than its edge.
        sums[static_cast<std::size_t>(bin)] += x;
        ++counts[static_cast<std::size_t>(bin)];
    });
    std::vector<ReferenceAtom> out;
    // Empty bins are dropped; the rest come out in rising order of return.
    for (std::size_t b = 0; b < counts.size(); ++b)
        if (counts[b] > 0) out.push_back({sums[b] / static_cast<double>(counts[b]), counts[b]});
    return out;
}

}  // namespace slot
