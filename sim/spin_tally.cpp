#include "sim/spin_tally.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "sim/mean_law.h"

namespace slot {

void SpinTally::add_spins(std::int64_t count, std::span<const double> nonzero_returns, double bet) {
    // Locals, so that the loop keeps them in registers; the sums are added in play order, as the
    // run's figures must not depend on how its spins were chunked.
    double most = max_bets, s1 = power_sums[0], s2 = power_sums[1], s3 = power_sums[2], s4 = power_sums[3];
#pragma GCC unroll 4
    for (const double credits : nonzero_returns) {
        const double bets = credits / bet;
        ++buckets[win_bucket_above_zero(bets)];
        most = most > bets ? most : bets;  // one instruction written this way round
        const double sq = bets * bets;
        s1 += bets;
        s2 += sq;
        s3 += sq * bets;
        s4 += sq * sq;
    }
    buckets[0] += count - static_cast<std::int64_t>(nonzero_returns.size());
    spins += count;
    max_bets = most;
    power_sums = {s1, s2, s3, s4};
}

double SpinTally::share(std::size_t bucket) const {
    return spins > 0 ? static_cast<double>(buckets[bucket]) / static_cast<double>(spins) : 0.0;
}

double SpinTally::share_std_error(std::size_t bucket) const {
    if (spins == 0) return 0.0;
    const double p = share(bucket);
    return std::sqrt(p * (1.0 - p) / static_cast<double>(spins));
}

double SpinTally::trigger_rate() const {
    return spins > 0 ? static_cast<double>(triggers) / static_cast<double>(spins) : 0.0;
}

double SpinTally::trigger_rate_std_error() const {
    if (spins == 0) return 0.0;
    const double p = trigger_rate();
    return std::sqrt(p * (1.0 - p) / static_cast<double>(spins));
}

double SpinTally::mean() const { return spins > 0 ? power_sums[0] / static_cast<double>(spins) : 0.0; }

double SpinTally::sd() const {
    if (spins < 2) return 0.0;
    const auto n = static_cast<double>(spins);
    const double m = mean();
    return std::sqrt(std::max(0.0, (power_sums[1] - n * m * m) / (n - 1.0)));
}

double SpinTally::sd_std_error() const {
    if (spins < 2) return 0.0;
    const auto n = static_cast<double>(spins);
    const double m = mean();
    const double e2 = power_sums[1] / n, e3 = power_sums[2] / n, e4 = power_sums[3] / n;
    const double var = e2 - m * m;
    if (!(var > 0.0)) return 0.0;
    // Fourth central moment from the raw ones; Var(s^2) ~ (mu4 - var^2) / n, and s = sqrt(s^2).
    const double mu4 = e4 - 4.0 * m * e3 + 6.0 * m * m * e2 - 3.0 * m * m * m * m;
    return std::sqrt(std::max(0.0, mu4 - var * var) / n) / (2.0 * std::sqrt(var));
}

std::int64_t ParTally::hits() const {
    std::int64_t n = 0;
    for (std::size_t b = 1; b < grid_buckets.size(); ++b) n += grid_buckets[b];
    return n;
}

std::vector<std::int64_t> sim_checkpoints(std::int64_t spins) {
    std::vector<std::int64_t> marks;
    constexpr int STEPS = 20;  // a decade
    for (int k = 0;; ++k) {
        const double at = 100.0 * std::pow(10.0, static_cast<double>(k) / STEPS);
        if (at >= static_cast<double>(spins)) break;
        const auto n = static_cast<std::int64_t>(std::llround(at));
        if (marks.empty() || n > marks.back()) marks.push_back(n);
    }
    if (spins > 0) marks.push_back(spins);
    return marks;
}

std::optional<std::int64_t> spins_for_precision(double sd_bets, double points) {
    if (!(points > 0.0) || !(sd_bets >= 0.0)) return std::nullopt;
    const double root = CONFIDENCE_Z95 * 100.0 * sd_bets / points;
    const double n = std::ceil(root * root);
    if (!(n < 9.0e18)) return std::nullopt;
    return static_cast<std::int64_t>(n);
}

namespace {

constexpr double Q95 = CONFIDENCE_Z95;  // the two-sided 95 % point of a normal law, as everywhere in the reports
// Cornish-Fisher: the q-point of a standardized mean with skewness g and excess kurtosis k is
// q + g/6 (q^2 - 1) + k/24 (q^3 - 3q) - g^2/36 (2q^3 - 5q) + ...; the first correction is applied,
// the next two are kept within a tenth of a standard error.
constexpr double SKEW_TERM = (Q95 * Q95 - 1.0) / 6.0;
constexpr double KURTOSIS_TERM = (Q95 * Q95 * Q95 - 3.0 * Q95) / 24.0;
constexpr double SKEW_SQ_TERM = (2.0 * Q95 * Q95 * Q95 - 5.0 * Q95) / 36.0;
constexpr double LEFT_OUT = 0.1;
// Largest standard error of the sample variance, as a share of the variance, that is judged.
constexpr double SD_VARIANCE_SHARE = 0.25;

bool finite_shape(const ReturnShape& s) {
    return std::isfinite(s.sd) && std::isfinite(s.skewness) && std::isfinite(s.kurtosis);
}

std::int64_t spins_at_least(double n) { return n < 9.0e18 ? static_cast<std::int64_t>(std::ceil(std::max(0.0, n))) : INT64_MAX; }

}  // namespace

std::optional<std::int64_t> rtp_min_spins(const ReturnShape& shape) {
    if (!finite_shape(shape)) return std::nullopt;
    const double by_kurtosis = (shape.kurtosis - 3.0) * KURTOSIS_TERM / LEFT_OUT;
    const double by_skew = shape.skewness * shape.skewness * SKEW_SQ_TERM / LEFT_OUT;
    return spins_at_least(std::max(by_kurtosis, by_skew));
}

std::int64_t law_max_spins(const ReturnShape& shape) { return shape.law ? shape.law->spins / REFERENCE_SPAN : 0; }

namespace {

constexpr double LOW_POINT = 0.025, HIGH_POINT = 0.975;

bool by_law(const ReturnShape& shape, std::int64_t spins) { return shape.law && spins <= law_max_spins(shape); }

// The law of the mean of n returns drawn from a reference law (or of their squared deviations from
// `centre`), with its 2.5 % and 97.5 % points. A report asks for the same law several times and a
// seed study thousands of times: the last few are kept, as each is some milliseconds of work.
struct LawPoints {
    MeanLaw law;
    double low = 0.0, high = 0.0;
};

std::shared_ptr<const LawPoints> law_points(const ReferenceLaw& ref, std::int64_t spins, std::optional<double> centre) {
    using Key = std::tuple<const ReferenceLaw*, std::int64_t, bool, double>;
    constexpr std::size_t KEPT = 96;  // both laws of all 36 combos: a report asks again after its sheets
    static std::mutex guard;
    static std::deque<std::pair<Key, std::shared_ptr<const LawPoints>>> kept;
    const Key key{&ref, spins, centre.has_value(), centre.value_or(0.0)};
    {
        const std::lock_guard lock(guard);
        for (const auto& [k, v] : kept)
            if (k == key) return v;
    }
    std::vector<double> values, chances;
    values.reserve(ref.atoms.size());
    chances.reserve(ref.atoms.size());
    for (const ReferenceAtom& a : ref.atoms) {
        values.push_back(centre ? (a.bets - *centre) * (a.bets - *centre) : a.bets);
        chances.push_back(static_cast<double>(a.count));
    }
    MeanLaw law(values, chances, spins);
    const double low = law.quantile(LOW_POINT), high = law.quantile(HIGH_POINT);
    auto made = std::make_shared<const LawPoints>(LawPoints{std::move(law), low, high});
    const std::lock_guard lock(guard);
    kept.emplace_back(key, made);
    if (kept.size() > KEPT) kept.pop_front();
    return made;
}

}  // namespace

std::optional<RtpConfidence> rtp_confidence(double act_rtp, double exact_rtp, const ReturnShape& shape, std::int64_t spins) {
    if (spins <= 0 || !(shape.sd > 0.0) || !finite_shape(shape) || !std::isfinite(exact_rtp)) return std::nullopt;
    const double root_n = std::sqrt(static_cast<double>(spins));
    const double se = 100.0 * shape.sd / root_n;
    RtpConfidence c;
    c.z = (act_rtp - exact_rtp) / se;
    c.min_spins = *rtp_min_spins(shape);
    if (by_law(shape, spins)) {
        // The law's own mean differs from the exact one by its run's chance: its shape is moved onto
        // the exact mean.
        const auto pts = law_points(*shape.law, spins, std::nullopt);
        const MeanLaw& law = pts->law;
        const double shift = law.mean() - exact_rtp / 100.0;
        c.low = act_rtp - 100.0 * (pts->high - law.mean());
        c.high = act_rtp - 100.0 * (pts->low - law.mean());
        const double point = std::clamp(law.cdf(act_rtp / 100.0 + shift), 1e-16, 1.0 - 1e-16);
        c.score = normal_quantile(point);
        c.by_law = true;
        c.judged = true;
        return c;
    }
    const double a = shape.skewness / root_n / 6.0;  // the quadratic term of the correction
    const double shift = shape.skewness / root_n * SKEW_TERM;
    c.low = act_rtp - se * (Q95 + shift);
    c.high = act_rtp - se * (-Q95 + shift);
    // z = u + a (u^2 - 1), solved for the u near z; below the parabola's lowest point (a z the
    // corrected law cannot reach) the score stays at that point's u, far out in the tail.
    if (a == 0.0) {
        c.score = c.z;
    } else {
        const double disc = 1.0 + 4.0 * a * (a + c.z);
        c.score = disc >= 0.0 ? (std::sqrt(disc) - 1.0) / (2.0 * a) : -1.0 / (2.0 * a);
    }
    c.judged = spins >= c.min_spins;
    return c;
}

std::optional<RtpConfidence> rtp_confidence(double act_rtp, double exact_rtp, double sd_bets, std::int64_t spins) {
    return rtp_confidence(act_rtp, exact_rtp, ReturnShape{sd_bets, 0.0, 3.0}, spins);
}

std::optional<std::int64_t> sd_min_spins(const ReturnShape& shape) {
    if (!finite_shape(shape)) return std::nullopt;
    return spins_at_least((shape.kurtosis - 1.0) / (SD_VARIANCE_SHARE * SD_VARIANCE_SHARE));
}

std::optional<SdBand> sd_band(const ReturnShape& shape, std::int64_t spins) {
    if (spins < 2 || !finite_shape(shape) || !(shape.sd > 0.0)) return std::nullopt;
    const double share = std::sqrt(std::max(0.0, shape.kurtosis - 1.0) / static_cast<double>(spins));
    SdBand b;
    b.std_error = shape.sd * share / 2.0;
    b.min_spins = *sd_min_spins(shape);
    if (by_law(shape, spins)) {
        // Not moved onto the exact variance: the law's own variance rests on its rarest returns,
        // which hardly touch where a run's sample variance falls, and moving by them would shift
        // the whole band.
        const auto pts = law_points(*shape.law, spins, shape.mean);
        b.low = std::sqrt(std::max(0.0, pts->low));
        b.high = std::sqrt(std::max(0.0, pts->high));
        b.by_law = true;
        b.judged = true;
        return b;
    }
    const double var = shape.sd * shape.sd;
    b.low = std::sqrt(std::max(0.0, var * (1.0 - Q95 * share)));
    b.high = std::sqrt(var * (1.0 + Q95 * share));
    b.judged = spins >= b.min_spins;
    return b;
}

double normal_quantile(double p) {
    if (!(p > 0.0 && p < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    // Acklam's rational approximation (relative error 1.2e-9), then one Halley step on erfc.
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                            1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x;
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p <= 1.0 - low) {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    } else {
        const double q = std::sqrt(-2.0 * std::log1p(-p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * 3.14159265358979323846) * std::exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

namespace {

// Regularized incomplete gamma functions: the series for P(a, x) below x = a + 1, the continued
// fraction (modified Lentz) for Q(a, x) above.
double gamma_p_series(double a, double x) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 1000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::abs(term) < std::abs(sum) * 1e-16) break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

double gamma_q_fraction(double a, double x) {
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < 1000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::abs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::abs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1.0) < 1e-16) break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double chi_square_upper_p(double stat, int dof) {
    if (dof <= 0) return std::numeric_limits<double>::quiet_NaN();
    if (!(stat > 0.0)) return 1.0;
    if (std::isinf(stat)) return 0.0;
    const double a = dof / 2.0, x = stat / 2.0;
    if (x < a + 1.0) return std::clamp(1.0 - gamma_p_series(a, x), 0.0, 1.0);
    return std::clamp(gamma_q_fraction(a, x), 0.0, 1.0);
}

}  // namespace slot
