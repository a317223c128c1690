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

// A run's actual RTP against the exact one: its 95 % interval (actual +- 1.96 x 100 SD / sqrt(n))
// and z = (actual - exact) / (100 SD / sqrt(n)). Nothing for 0 spins or an SD that is 0 or not finite.
struct RtpConfidence {
    double low = 0.0, high = 0.0;  // per cent
    double z = 0.0;
};
std::optional<RtpConfidence> rtp_confidence(double act_rtp, double exact_rtp, double sd_bets, std::int64_t spins);

// Upper tail P(chi-square with dof degrees of freedom > stat); 1 for stat <= 0.
double chi_square_upper_p(double stat, int dof);

}  // namespace slot
