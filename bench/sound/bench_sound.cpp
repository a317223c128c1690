#include <benchmark/benchmark.h>

#include <cstdlib>

#include "sound/bell.h"
#include "sound/mixer.h"

namespace {

// Both images are built on the start-up thread before the main window appears.
void BM_SynthesizeBothBells(benchmark::State& state) {
    for (auto _ : state) {
        auto single = slot::synthesize_bell_wav(0.65, 0.65, 4.5);
        auto roll = slot::synthesize_bell_wav(2.0, 0.12, 4.5);
        benchmark::DoNotOptimize(single.data());
        benchmark::DoNotOptimize(roll.data());
    }
}
BENCHMARK(BM_SynthesizeBothBells)->Unit(benchmark::kMillisecond);

// The busiest moment of the game: a bell roll, the spin tune, a tally beep and the jingle at once.
// One callback of 256 frames has 5.8 ms of real time.
void BM_MixOneCallback(benchmark::State& state) {
    const auto roll = slot::synthesize_bell_wav(2.0, 0.12, 4.5);
    const auto roll_pcm = *slot::decode_wav(roll);
    std::vector<std::int16_t> out(256);
    slot::Mixer m;
    for (auto _ : state) {
        state.PauseTiming();
        m.cancel_all();
        m.start_wav(roll_pcm);
        m.start_tone(523, 70);
        m.start_tone(1865, 25);
        m.start_tone(2093, 650);
        state.ResumeTiming();
        m.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneCallback)->Unit(benchmark::kMicrosecond);

// The same with the limiter at work: the roll from just before its loudest sample under three tones.
void BM_MixOneCallbackLimited(benchmark::State& state) {
    const auto roll_pcm = *slot::decode_wav(slot::synthesize_bell_wav(2.0, 0.12, 4.5));
    std::size_t peak = 0;
    for (std::size_t i = 0; i < roll_pcm.size(); ++i)
        if (std::abs(roll_pcm[i]) > std::abs(roll_pcm[peak])) peak = i;
    const std::vector<std::int16_t> from_peak(roll_pcm.begin() + static_cast<std::ptrdiff_t>(peak - 128), roll_pcm.end());
    std::vector<std::int16_t> out(256);
    slot::Mixer m;
    for (auto _ : state) {
        state.PauseTiming();
        m.cancel_all();
        m.start_wav(from_peak);
        m.start_tone_at(523, m.now(), 3087);
        m.start_tone_at(1865, m.now(), 1102);
        m.start_tone_at(2093, m.now(), 28665);
        state.ResumeTiming();
        m.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneCallbackLimited)->Unit(benchmark::kMicrosecond);

}  // namespace
