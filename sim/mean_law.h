// The law of the mean of n independent draws from a discrete law, from its characteristic
// function: what a run's mean return or its sample variance does when one spin's return is far
// too heavy-tailed for a normal law (or a correction of one) to say where its 95 % falls.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace slot {

class MeanLaw {
public:
    // `chances` need not add up to 1 (counts will do); values and chances of the same length, the
    // chances 0 or more with a positive sum. Throws std::invalid_argument otherwise, or for n < 1.
    MeanLaw(std::span<const double> values, std::span<const double> chances, std::int64_t n);

    double mean() const { return mean_; }  // of one draw, and so of the mean of n
    // P(mean of n draws <= x). The law of a mean of discrete draws is a comb of fine steps; the
    // inversion stops at the frequency where they are all that is left, so this is the law smoothed
    // over that fine structure (a tiny fraction of its spread), continuous and rising.
    double cdf(double x) const;
    // The x with cdf(x) = p, for p strictly between 0 and 1.
    double quantile(double p) const;

private:
    double mean_ = 0.0;
    double unit_ = 0.0;  // SD of the mean of n: the scale the inversion works in
    double step_ = 0.0;  // between the frequencies, in that scale
    std::vector<std::complex<double>> cf_;  // at frequencies (k + 1/2) step_, k = 0, 1, ...
};

}  // namespace slot
