#include "sim/mean_law.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace slot {

namespace {

// The inversion sees the law of the mean over a window of this many of its SDs around its centre:
// the frequencies are 2 pi / WINDOW apart. Chebyshev leaves at most (2 / WINDOW)^2 of the law
// outside, and that is all that can fold back into the window.
constexpr double WINDOW = 400.0;
// Frequencies are added until the characteristic function has fallen below this, or up to the cap:
// what is left above it is the comb of the mean's fine steps, which cdf() smooths over.
constexpr double SMALLEST = 1e-13;
constexpr std::size_t MOST_POINTS = 1u << 16;
// The phases advance by rotation; every so many steps they are taken afresh from sin and cos,
// so that the rounding of the rotations never builds up.
constexpr std::size_t RESEED = 256;

}  // namespace

MeanLaw::MeanLaw(std::span<const double> values, std::span<const double> chances, std::int64_t n) {
    if (values.size() != chances.size() || values.empty()) throw std::invalid_argument("mean law: values and chances differ in number");
    if (n < 1) throw std::invalid_argument("mean law: fewer than one draw");
    double total = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!(chances[i] >= 0.0) || !std::isfinite(chances[i]) || !std::isfinite(values[i]))
            throw std::invalid_argument("mean law: a chance below 0 or a value not finite");
        total += chances[i];
    }
    if (!(total > 0.0)) throw std::invalid_argument("mean law: the chances add up to nothing");
    std::vector<double> p, v;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (chances[i] == 0.0) continue;
        p.push_back(chances[i] / total);
        v.push_back(values[i]);
    }
    for (std::size_t i = 0; i < p.size(); ++i) mean_ += p[i] * v[i];
    double var = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) var += p[i] * (v[i] - mean_) * (v[i] - mean_);
    const auto draws = static_cast<double>(n);
    unit_ = std::sqrt(var / draws);
    if (!(unit_ > 0.0)) return;  // one value: the mean is that value
    step_ = 2.0 * std::numbers::pi / WINDOW;

    // One draw's share of the standardized mean, and half its phase step: e^(i t d) - 1 is taken as
    // 2i sin(t d / 2) e^(i t d / 2), which keeps its real part exact for the smallest phases.
    const std::size_t m = p.size();
    std::vector<double> d(m), rot_c(m), rot_s(m), c(m), s(m);
    for (std::size_t i = 0; i < m; ++i) {
        d[i] = (v[i] - mean_) / (draws * unit_);
        rot_c[i] = std::cos(step_ * d[i] / 2.0);
        rot_s[i] = std::sin(step_ * d[i] / 2.0);
    }
    for (std::size_t k = 0; k < MOST_POINTS; ++k) {
        const double t = (static_cast<double>(k) + 0.5) * step_;
        if (k % RESEED == 0) {
            for (std::size_t i = 0; i < m; ++i) {
                c[i] = std::cos(t * d[i] / 2.0);
                s[i] = std::sin(t * d[i] / 2.0);
            }
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                const double cn = c[i] * rot_c[i] - s[i] * rot_s[i];
                s[i] = s[i] * rot_c[i] + c[i] * rot_s[i];
                c[i] = cn;
            }
        }
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            re -= 2.0 * p[i] * s[i] * s[i];
            im += 2.0 * p[i] * s[i] * c[i];
        }
        // n log(1 + w), without losing the small w to the 1.
        const double log_abs = 0.5 * std::log1p(2.0 * re + re * re + im * im) * draws;
        if (!(log_abs > std::log(SMALLEST))) break;
        const double arg = std::atan2(im, 1.0 + re) * draws;
        cf_.push_back(std::polar(std::exp(log_abs), arg));
    }
}

double MeanLaw::cdf(double x) const {
    if (!(unit_ > 0.0)) return x >= mean_ ? 1.0 : 0.0;
    const double y = (x - mean_) / unit_;
    // Gil-Pelaez, by the midpoint rule: F(y) = 1/2 - 1/pi integral of Im(e^(-ity) phi(t)) / t dt.
    const std::complex<double> turn = std::polar(1.0, -step_ * y);
    std::complex<double> phase;
    double sum = 0.0;
    for (std::size_t k = 0; k < cf_.size(); ++k) {
        const double t = (static_cast<double>(k) + 0.5) * step_;
        phase = k % RESEED == 0 ? std::polar(1.0, -t * y) : phase * turn;
        sum += (phase * cf_[k]).imag() / t;
    }
    return std::clamp(0.5 - sum * step_ / std::numbers::pi, 0.0, 1.0);
}

double MeanLaw::quantile(double p) const {
    if (!(p > 0.0 && p < 1.0)) throw std::invalid_argument("mean law: a quantile outside (0, 1)");
    if (!(unit_ > 0.0)) return mean_;
    double lo = -WINDOW / 2.0, hi = WINDOW / 2.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2.0;
        (cdf(mean_ + mid * unit_) < p ? lo : hi) = mid;
    }
    return mean_ + (lo + hi) / 2.0 * unit_;
}

}  // namespace slot
