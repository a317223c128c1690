// Measures the pitch of rendered 16-bit samples, for the mixer and the SDL output tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slot::sound_test {

// Frequency from the rising zero crossings between the first and the last one, each placed
// between its two samples by linear interpolation.
inline double frequency_of(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                           double sample_rate = 44100.0) {
    double first = 0, last = 0;
    std::size_t count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + double(s[i - 1]) / double(s[i - 1] - s[i]);
            if (count == 0) first = at;
            last = at;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * sample_rate / (last - first);
}

}  // namespace slot::sound_test
