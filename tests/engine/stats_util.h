// Chi-square helpers shared by the statistical engine tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace slot::testing {

// Upper-tail z score of a chi-square statistic (Wilson-Hilferty); z > 5 is p below ~3e-7.
inline double chi_square_z(double stat, double dof) {
    const double v = 2.0 / (9.0 * dof);
    return (std::cbrt(stat / dof) - (1.0 - v)) / std::sqrt(v);
}

struct ChiSquare {
    double stat = 0.0;
    int dof = 0;
    double z() const { return chi_square_z(stat, dof); }
};

// Pearson statistic of observed counts against expected probabilities over n trials. Bins whose
// expected count is below 5 are pooled into one bin so the approximation holds.
inline ChiSquare chi_square(const std::vector<std::uint64_t>& observed, const std::vector<double>& probs,
                            std::uint64_t n) {
    ChiSquare out;
    double pooled_obs = 0.0, pooled_exp = 0.0;
    int bins = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double e = probs[i] * static_cast<double>(n);
        const auto o = static_cast<double>(observed[i]);
        if (e < 5.0) {
            pooled_obs += o;
            pooled_exp += e;
            continue;
        }
        out.stat += (o - e) * (o - e) / e;
        ++bins;
    }
    if (pooled_exp >= 5.0) {
        out.stat += (pooled_obs - pooled_exp) * (pooled_obs - pooled_exp) / pooled_exp;
        ++bins;
    } else if (pooled_exp > 0.0 || pooled_obs > 0.0) {
        // Too rare to test as a bin, but an impossible outcome must never show up.
        if (pooled_exp == 0.0 && pooled_obs > 0.0) out.stat = INFINITY;
    }
    out.dof = bins > 1 ? bins - 1 : 1;
    return out;
}

}  // namespace slot::testing
