#include "sound/bell.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace slot {

namespace {

constexpr double PARTIAL_1_HZ = 2093.0;
constexpr double PARTIAL_2_HZ = 2489.0;
constexpr double LATER_STRIKE_DECAY = 12.0;
constexpr double ENVELOPE_FLOOR = 0.001;
constexpr double OUTPUT_GAIN = 0.75;

// Writers at a fixed offset into an image sized up front.
void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_tag(std::uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(tag[i]);
}

// Constant-initialised, so the images can be referred to during any static initialisation, and
// never destroyed (the union's destructor leaves the vector alone), so a player thread may still
// be reading one while the process ends.
union ImageStorage {
    constexpr ImageStorage() : image() {}
    ~ImageStorage() {}
    std::vector<std::uint8_t> image;
};
constinit ImageStorage single_storage;
constinit ImageStorage roll_storage;

// One strike from its own start, both partials at phase 0, until its envelope falls below the
// floor or `length` samples are done.
std::vector<double> strike_wave(double decay, std::size_t length) {
    constexpr double R = BELL_SAMPLE_RATE;
    const double w1 = (2.0 * std::numbers::pi) * PARTIAL_1_HZ;
    const double w2 = (2.0 * std::numbers::pi) * PARTIAL_2_HZ;
    std::vector<double> wave;
    for (std::size_t i = 0; i < length; ++i) {
        const double tau = static_cast<double>(i) / R;
        const double envelope = std::exp(-decay * tau);
        // Also stops a strike whose envelope is NaN (a NaN decay) instead of poisoning the mix.
        if (!(envelope >= ENVELOPE_FLOOR)) break;
        wave.push_back(envelope * (0.6 * std::sin(w1 * tau) + 0.4 * std::sin(w2 * tau)));
    }
    return wave;
}

}  // namespace

constinit const std::vector<std::uint8_t>& WAV_BELL_SINGLE = single_storage.image;
constinit const std::vector<std::uint8_t>& WAV_BELL_200 = roll_storage.image;

std::int16_t bell_pcm16(double gained) {
    if (std::isnan(gained)) return 0;
    const double y = std::clamp(gained, -1.0, 1.0);
    return static_cast<std::int16_t>(static_cast<int>(y * 32767.0));  // the cast truncates toward zero
}

std::vector<std::uint8_t> synthesize_bell_wav(double total_seconds, double strike_interval,
                                              double initial_strike_decay) {
    constexpr double R = BELL_SAMPLE_RATE;
    // Truncation toward zero; a negative or non-finite length is an empty image, and the length
    // must fit the 32-bit size fields of the header.
    const double n_real = std::trunc(total_seconds * R);
    const double max_samples = (0xFFFFFFFFu - 36u) / 2;
    const std::size_t n =
        (std::isfinite(n_real) && n_real > 0) ? static_cast<std::size_t>(std::min(n_real, max_samples)) : 0;

    std::vector<double> buffer(n, 0.0);

    std::vector<double> strikes;
    // The interval is added to the running time; an interval that cannot advance it would never
    // end the loop, so it stands for a single strike.
    if (strike_interval > 0 && std::isfinite(strike_interval)) {
        for (double t = 0.0; t < total_seconds - 0.05; t += strike_interval) strikes.push_back(t);
    }
    if (strikes.empty()) strikes.push_back(0.0);

    // A strike's sound depends only on the time since its own start and its decay, so it is
    // computed once per decay (the first strike's, and the one all later strikes share) and added
    // at each strike's start: the same values in the same order as strike by strike, at a fraction
    // of the sines and exponentials (the roll has seventeen strikes).
    const auto start_of = [&](std::size_t k) { return static_cast<std::size_t>(strikes[k] * R); };
    const std::vector<double> first_wave = strike_wave(initial_strike_decay, n - std::min(n, start_of(0)));
    const std::vector<double> later_wave =
        strikes.size() > 1 ? strike_wave(LATER_STRIKE_DECAY, n - std::min(n, start_of(1))) : std::vector<double>{};
    for (std::size_t k = 0; k < strikes.size(); ++k) {
        const std::size_t start = start_of(k);
        const std::vector<double>& wave = k == 0 ? first_wave : later_wave;
        for (std::size_t i = 0; i < wave.size() && start + i < n; ++i) buffer[start + i] += wave[i];
    }

    const auto data_size = static_cast<std::uint32_t>(2 * n);
    std::vector<std::uint8_t> wav(WAV_HEADER_BYTES + std::size_t{data_size});
    std::uint8_t* h = wav.data();
    put_tag(h + 0, "RIFF");
    put_u32(h + 4, 36 + data_size);
    put_tag(h + 8, "WAVE");
    put_tag(h + 12, "fmt ");
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);  // PCM
    put_u16(h + 22, 1);  // mono
    put_u32(h + 24, BELL_SAMPLE_RATE);
    put_u32(h + 28, BELL_SAMPLE_RATE * 2);
    put_u16(h + 32, 2);
    put_u16(h + 34, 16);
    put_tag(h + 36, "data");
    put_u32(h + 40, data_size);
    for (std::size_t i = 0; i < n; ++i) {
        put_u16(h + WAV_HEADER_BYTES + 2 * i, static_cast<std::uint16_t>(bell_pcm16(buffer[i] * OUTPUT_GAIN)));
    }
    return wav;
}

void init_bells() {
    static std::once_flag once;
    std::call_once(once, [] {
        single_storage.image = synthesize_bell_wav(0.65, 0.65, 4.5);
        roll_storage.image = synthesize_bell_wav(2.0, 0.12, 4.5);
    });
}

}  // namespace slot
