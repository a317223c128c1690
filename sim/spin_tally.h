// What a simulation run can tell beyond its coin out: where each base spin's return (with all the
// free games it leads to) falls in multiples of the bet, its spread, the largest one, the trigger
// rate and the running RTP; and the statistics that judge a run against the exact figures.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.h"
#include "sim/reference_law.h"

namespace slot {

// Buckets of a base spin's return in bets: exactly 0, (0,1), then [edge, next edge) up to 1000
// and over.
inline constexpr std::size_t WIN_BUCKET_COUNT = 11;
inline constexpr std::array<double, WIN_BUCKET_COUNT - 2> WIN_BUCKET_EDGES{1, 2, 5, 10, 20, 50, 100, 500, 1000};
inline constexpr std::array<std::string_view, WIN_BUCKET_COUNT> WIN_BUCKET_LABELS{
    "0", "(0,1)", "[1,2)", "[2,5)", "[5,10)", "[10,20)", "[20,50)", "[50,100)", "[100,500)", "[500,1000)", "1000+"};

// Every edge is a whole number of bets, so the whole part of a return above 0 (capped at the last
// edge) gives its bucket from a table: a few instructions and no branch to mispredict, for a
// lookup the simulation makes for every base spin that returns anything.
inline constexpr std::size_t WIN_BUCKET_TOP = static_cast<std::size_t>(WIN_BUCKET_EDGES.back());
inline constexpr std::array<std::uint8_t, WIN_BUCKET_TOP + 1> WIN_BUCKET_OF_WHOLE = [] {
    std::array<std::uint8_t, WIN_BUCKET_TOP + 1> table{};
    for (std::size_t whole = 0; whole < table.size(); ++whole) {
        table[whole] = 1;  // above 0, below the first edge
        for (double edge : WIN_BUCKET_EDGES) table[whole] += static_cast<std::uint8_t>(static_cast<double>(whole) >= edge);
    }
    return table;
}();

// The bucket of a return above 0 bets.
constexpr std::size_t win_bucket_above_zero(double bets) {
    const double capped = std::min(bets, static_cast<double>(WIN_BUCKET_TOP));
    return WIN_BUCKET_OF_WHOLE[static_cast<std::size_t>(static_cast<std::int64_t>(capped))];
}

constexpr std::size_t win_bucket(double bets) { return bets > 0.0 ? win_bucket_above_zero(bets) : 0; }

struct SpinTally {
    std::int64_t spins = 0;
    std::array<std::int64_t, WIN_BUCKET_COUNT> buckets{};
    std::int64_t triggers = 0;  // base spins that started the bonus
    double max_bets = 0.0;      // the largest return of one base spin, in bets
    // Sums of the first to fourth powers of the returns in bets (the fourth gives the standard
    // error of the sample SD).
    std::array<double, 4> power_sums{};
    // The running total: (spins played, coin out so far) at each count of sim_checkpoints.
    std::vector<std::pair<std::int64_t, double>> path;

    // One base spin's return in bets (0 or more).
    void add(double bets, bool triggered) {
        triggers += triggered ? 1 : 0;
        add_spins(1, bets > 0.0 ? std::span<const double>(&bets, 1) : std::span<const double>(), 1.0);
    }
    // Base spins in bulk, as a run gathers them: `count` spins, of which those that returned
    // anything are in `nonzero_returns`, in order and in credits at `bet`; the others returned 0.
    // The same figures to the last bit as adding each spin's return / bet on its own, since a
    // return of 0 adds nothing to the sums and cannot be the largest.
    void add_spins(std::int64_t count, std::span<const double> nonzero_returns, double bet);
    double share(std::size_t bucket) const;
    double share_std_error(std::size_t bucket) const;  // binomial: sqrt(p (1 - p) / n)
    double trigger_rate() const;
    double trigger_rate_std_error() const;
    double mean() const;             // bets per spin
    double sd() const;               // sample standard deviation, bets (n - 1 in the divisor)
    double sd_std_error() const;     // large-sample standard error of sd(), from the fourth moment
};

// What a tallied run counts beyond each spin's return, to set beside the exact tables: each base
// grid's own return (its line pays and scatter pay, without free games), the wins of each symbol by
// run length in base and free games, the scatter counts, and the bonuses with their free games.
// Pays are in bets.
struct ParTally {
    struct Run {
        std::int64_t hits = 0;            // base grids where the symbol wins with this run length
        double pay = 0.0, pay_sq = 0.0;   // its pays in base spins (sum, and sum of squares per grid)
        double wild_pay = 0.0, wild_pay_sq = 0.0;  // the part paid by runs with a wild on one of their reels
        std::int64_t free_hits = 0;       // free games where it wins with this run length
        // Its pays in free games, summed per bonus (sums, and sums of squares of each bonus's total),
        // and the same with every multiplier wild counted as a plain one.
        double free_pay = 0.0, free_pay_sq = 0.0;
        double free_plain_pay = 0.0, free_plain_pay_sq = 0.0;
    };
    std::array<std::int64_t, WIN_BUCKET_COUNT> grid_buckets{};  // base grids by their own return
    double grid_max_bets = 0.0;                                  // the largest own return of a base grid
    // Line pays and scatter pays of the base grids (sums, and sums of squares per grid).
    double base_lines = 0.0, base_lines_sq = 0.0;
    double base_scatter = 0.0, base_scatter_sq = 0.0;
    std::array<std::int64_t, COLS + 1> base_scatters{};          // base grids by scatter count (0 to 5)
    std::array<std::int64_t, COLS + 1> free_scatters{};          // free games by scatter count
    std::int64_t free_games = 0;
    std::int64_t retriggers = 0;  // free games that awarded free games
    std::array<std::array<Run, COLS + 1>, REGULAR_COUNT> runs{};  // [regular symbol][run length 2 to 5]
    // Bonuses: the free games of each trigger as the simulation plays them, their total pay
    // (powers 1 to 4 summed) and how many games each played (games_played[k]: bonuses of k games).
    std::int64_t bonuses = 0;
    std::array<double, 4> bonus_power_sums{};
    std::vector<std::int64_t> games_played;

    // The base spins' hit count: grids whose own return is above 0.
    std::int64_t hits() const;
};

// Spin counts at which a tallied run notes its coin out: 100, then 20 steps a decade (rounded,
// without repeats), and the last spin; nothing below 100 spins but the last.
std::vector<std::int64_t> sim_checkpoints(std::int64_t spins);

// Volatility index at 90 % confidence, in bets: 1.645 SD.
inline constexpr double VOLATILITY_Z90 = 1.645;
inline constexpr double CONFIDENCE_Z95 = 1.96;
constexpr double volatility_index(double sd_bets) { return VOLATILITY_Z90 * sd_bets; }

// Base spins needed for the actual RTP to fall within +-points (percentage points) of the true
// one at 95 % confidence: (1.96 x 100 x SD / points)^2, rounded up; nothing when it does not fit
// 64 bits (an infinite or enormous SD).
std::optional<std::int64_t> spins_for_precision(double sd_bets, double points);

// The exact law of one spin's return as far as the judging of a run needs it: its SD (bets), its
// skewness and its kurtosis (3 for a normal law); its mean (bets) and, where there is one, the law
// a reference run of the combo found (reference_law.h), from which shorter runs take their bands.
struct ReturnShape {
    double sd = 0.0;
    double skewness = 0.0;
    double kurtosis = 3.0;
    double mean = 0.0;
    const ReferenceLaw* law = nullptr;
};

// Most spins a run may have to be judged by the shape's reference law; 0 without one.
std::int64_t law_max_spins(const ReturnShape& shape);

// Fewest spins for which the mean of a run (its actual RTP) is judged: with the skewness
// correction below, the terms the correction leaves out (the kurtosis, the square of the
// skewness) stay within a tenth of a standard error at the 95 % points, so the interval's chance
// of missing is within about one point of 5 %. Nothing when the shape is not finite.
std::optional<std::int64_t> rtp_min_spins(const ReturnShape& shape);

// A run's actual RTP against the exact one, from the exact SD and skewness of one spin's return.
// The mean of n returns is skewed (skewness / sqrt(n)): its 95 % interval is the Cornish-Fisher
// one, actual - se x (+-1.96 + skew / 6 x (1.96^2 - 1)) with se = 100 SD / sqrt(n), and `score` is
// the z-score (actual - exact) / se taken through the same correction back to a normal score, so
// that |score| > 1.96 just when the interval misses the exact RTP. `judged` is false when the run
// is shorter than rtp_min_spins: the figures stand, but they say nothing either way.
// With a reference law and a run of at most law_max_spins, the interval and the score come from
// the law of the mean of n returns drawn from it instead (MeanLaw), moved to the exact mean: the
// 2.5 % and 97.5 % points, and the normal score of the run's own point; every such run is judged.
// Nothing for 0 spins or an SD that is 0 or not finite.
struct RtpConfidence {
    double low = 0.0, high = 0.0;  // per cent
    double z = 0.0;                // plain z-score
    double score = 0.0;            // normal score after the skewness correction
    bool judged = true;
    bool by_law = false;           // from the reference law
    std::int64_t min_spins = 0;
};
std::optional<RtpConfidence> rtp_confidence(double act_rtp, double exact_rtp, const ReturnShape& shape, std::int64_t spins);
// The same without a skewness (a normal law): the plain interval and z-score, always judged.
std::optional<RtpConfidence> rtp_confidence(double act_rtp, double exact_rtp, double sd_bets, std::int64_t spins);

// Fewest spins for which the sample SD of a run is judged: the standard error of the sample
// variance at most a quarter of the variance (1.96 of them then leave the band's low end at half
// the variance). Nothing when the kurtosis is not finite.
std::optional<std::int64_t> sd_min_spins(const ReturnShape& shape);

// The 95 % band of the sample SD of n returns around the exact SD: the sample variance has the
// standard error SD^2 sqrt((kurtosis - 1) / n), from the exact kurtosis; the band is the square
// root of the variance's +-1.96 standard errors, and `std_error` the SD's own, SD sqrt((kurtosis -
// 1) / n) / 2. `judged` as above. With a reference law and a run of at most law_max_spins, the band
// is the square root of the 2.5 % and 97.5 % points of the mean of n squared deviations (from the
// exact mean) drawn from the law: the sample variance of such returns is so skewed that the +-1.96
// band is missed almost only above, and far less often than 5 %. Every such run is judged; the
// std err stays the one from the exact kurtosis. Nothing for fewer than 2 spins or a shape that
// is not finite.
struct SdBand {
    double low = 0.0, high = 0.0;  // bets
    double std_error = 0.0;        // bets
    bool judged = true;
    bool by_law = false;           // from the reference law
    std::int64_t min_spins = 0;
    bool holds(double sample_sd) const { return sample_sd >= low && sample_sd <= high; }
};
std::optional<SdBand> sd_band(const ReturnShape& shape, std::int64_t spins);

// Upper tail P(chi-square with dof degrees of freedom > stat); 1 for stat <= 0.
double chi_square_upper_p(double stat, int dof);

// The x with P(normal <= x) = p, for p strictly between 0 and 1 (to about 1e-15).
double normal_quantile(double p);

}  // namespace slot
