#include "sound/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace slot {

namespace {

std::uint32_t rd32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t rd16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
bool tag_is(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::optional<std::vector<std::int16_t>> decode_wav(std::span<const std::uint8_t> wav) {
    if (wav.size() < 12 || !tag_is(wav, 0, "RIFF") || !tag_is(wav, 8, "WAVE")) return std::nullopt;
    bool have_fmt = false;
    int channels = 0;
    std::size_t at = 12;
    // Chunks are walked with every length checked against what is really there.
    while (wav.size() - at >= 8) {
        const std::uint32_t len = rd32(wav, at + 4);
        const std::size_t body = at + 8;
        const std::size_t avail = wav.size() - body;
        if (tag_is(wav, at, "fmt ")) {
            if (len < 16 || len > avail) return std::nullopt;
            const std::uint16_t format = rd16(wav, body);
            channels = rd16(wav, body + 2);
            const std::uint32_t rate = rd32(wav, body + 4);
            const std::uint16_t bits = rd16(wav, body + 14);
            if (format != 1 || bits != 16 || rate != MIX_SAMPLE_RATE || (channels != 1 && channels != 2))
                return std::nullopt;
            have_fmt = true;
        } else if (tag_is(wav, at, "data")) {
            if (!have_fmt) return std::nullopt;
            // A data size larger than the image (a truncated file) plays what is there.
            const std::size_t bytes = std::min<std::size_t>(len, avail);
            const std::size_t frames = bytes / (2 * static_cast<std::size_t>(channels));
            std::vector<std::int16_t> out(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                const std::size_t p = body + f * 2 * channels;
                if (channels == 1) {
                    out[f] = static_cast<std::int16_t>(rd16(wav, p));
                } else {
                    const int l = static_cast<std::int16_t>(rd16(wav, p));
                    const int r = static_cast<std::int16_t>(rd16(wav, p + 2));
                    out[f] = static_cast<std::int16_t>((l + r) / 2);
                }
            }
            return out;
        }
        if (len > avail) return std::nullopt;
        at = body + len + (len & 1u);  // chunks are padded to even length
        if (at > wav.size()) return std::nullopt;
    }
    return std::nullopt;
}

std::uint64_t ms_to_sample(double ms) {
    if (!(ms > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(ms * MIX_SAMPLE_RATE / 1000.0));
}

namespace {

// Raised-cosine fade from just below 1 down to just above 0: no step at either end.
const std::array<double, WAV_FADE_SAMPLES>& fade_curve() {
    static const auto curve = [] {
        std::array<double, WAV_FADE_SAMPLES> c{};
        for (int k = 0; k < WAV_FADE_SAMPLES; ++k)
            c[k] = 0.5 * (1.0 + std::cos(std::numbers::pi * (k + 1) / (WAV_FADE_SAMPLES + 1)));
        return c;
    }();
    return curve;
}

}  // namespace

Mixer::VoiceId Mixer::start_wav(std::vector<std::int16_t> samples) {
    const VoiceId id = next_id_++;
    if (wav_ && wav_->pos < wav_->samples.size())
        fading_.push_back(FadingWav{std::move(wav_->samples), wav_->pos});
    wav_ = WavVoice{id, std::move(samples)};
    return id;
}

Mixer::VoiceId Mixer::start_tone_at(int hz, Position at, std::size_t length, std::function<bool()> skip) {
    const VoiceId id = next_id_++;
    // Frequencies above Nyquist would alias into something else entirely: play those as silence.
    const double hz_ok = (hz > 0 && hz < MIX_SAMPLE_RATE / 2) ? hz : 0.0;
    tones_.push_back(ToneVoice{id, 2.0 * std::numbers::pi * hz_ok / MIX_SAMPLE_RATE, std::max(at, now_), length,
                               std::move(skip)});
    return id;
}

Mixer::VoiceId Mixer::start_tone(int hz, int ms) {
    return start_tone_at(hz, now_, ms > 0 ? ms_to_sample(ms) : 0);
}

bool Mixer::is_active(VoiceId id) const {
    if (wav_ && wav_->id == id) return wav_->pos < wav_->samples.size();
    return std::any_of(tones_.begin(), tones_.end(),
                       [&](const ToneVoice& t) { return t.id == id && t.pos < t.length; });
}

Mixer::Position Mixer::end_of(VoiceId id) const {
    if (wav_ && wav_->id == id) return now_ + (wav_->samples.size() - wav_->pos);
    for (const auto& t : tones_)
        if (t.id == id) return t.start + t.length;
    return now_;
}

void Mixer::cancel(VoiceId id) {
    if (wav_ && wav_->id == id) wav_.reset();
    std::erase_if(tones_, [&](const ToneVoice& t) { return t.id == id; });
}

void Mixer::cancel_all() {
    wav_.reset();
    fading_.clear();
    tones_.clear();
}

std::size_t Mixer::active_voices() const {
    std::size_t n = 0;
    if (wav_ && wav_->pos < wav_->samples.size()) ++n;
    for (const auto& t : tones_) n += t.pos < t.length;
    return n;
}

bool Mixer::render(std::int16_t* out, std::size_t frames) {
    acc_.assign(frames, 0);
    bool finished = false;

    if (wav_) {
        const std::size_t n = std::min(frames, wav_->samples.size() - wav_->pos);
        for (std::size_t i = 0; i < n; ++i) acc_[i] += wav_->samples[wav_->pos + i];
        wav_->pos += n;
        if (wav_->pos >= wav_->samples.size()) {
            wav_.reset();
            finished = true;
        }
    }

    const auto& curve = fade_curve();
    for (auto& f : fading_) {
        const std::size_t n = std::min({frames, f.samples.size() - f.pos, std::size_t(WAV_FADE_SAMPLES - f.faded)});
        for (std::size_t i = 0; i < n; ++i)
            acc_[i] += static_cast<std::int32_t>(std::lround(f.samples[f.pos + i] * curve[f.faded + i]));
        f.pos += n;
        f.faded += static_cast<int>(n);
    }
    std::erase_if(fading_, [](const FadingWav& f) { return f.faded >= WAV_FADE_SAMPLES || f.pos >= f.samples.size(); });

    const Position block_end = now_ + frames;
    for (auto& t : tones_) {
        if (t.start >= block_end) continue;  // not yet
        if (t.pos == 0 && t.skip && t.skip()) {
            t.length = 0;  // dropped before its first sample
            continue;
        }
        const std::size_t offset = t.start > now_ ? static_cast<std::size_t>(t.start - now_) : 0;
        const std::size_t n = std::min(frames - offset, t.length - t.pos);
        const std::size_t ramp = std::min<std::size_t>(TONE_RAMP_SAMPLES, t.length / 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = t.pos + i;
            double gain = 1.0;
            if (ramp > 0) {
                if (p < ramp) gain = static_cast<double>(p) / ramp;
                else if (t.length - p <= ramp) gain = static_cast<double>(t.length - 1 - p) / ramp;
            }
            // The phase is computed from the position, not accumulated, so long tones stay in tune.
            const double v = TONE_AMPLITUDE * gain * std::sin(t.phase_step * static_cast<double>(p));
            acc_[offset + i] += static_cast<std::int32_t>(std::lround(v * 32767.0));
        }
        t.pos += n;
    }
    const auto before = tones_.size();
    std::erase_if(tones_, [&](const ToneVoice& t) { return t.start < block_end && t.pos >= t.length; });
    finished = finished || tones_.size() != before;

    limit(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<std::int16_t>(acc_[i]);
    now_ = block_end;
    return finished;
}

// A peak limiter on acc_. Each sample needs a gain of at most ceiling / |sample|; going backwards
// through the block, the gain is brought down towards every such need over up to
// LIMIT_ATTACK_SAMPLES before it, and going forwards it recovers smoothly from the last block's gain.
// Where nothing is over the ceiling and the gain has recovered, samples pass unchanged.
void Mixer::limit(std::size_t frames) {
    constexpr double step_down = 1.0 / LIMIT_ATTACK_SAMPLES;
    static const double release = 1.0 - std::exp(-1.0 / (LIMIT_RELEASE_SECONDS * MIX_SAMPLE_RATE));
    const bool over = std::any_of(acc_.begin(), acc_.begin() + static_cast<std::ptrdiff_t>(frames),
                                  [](std::int32_t v) { return v > LIMIT_CEILING || v < -LIMIT_CEILING; });
    if (!over && gain_ >= 1.0) return;
    gain_ahead_.resize(frames);
    double ahead = 1.0;
    for (std::size_t i = frames; i-- > 0;) {
        const double mag = std::abs(static_cast<double>(acc_[i]));
        const double need = mag > LIMIT_CEILING ? LIMIT_CEILING / mag : 1.0;
        ahead = std::min(need, ahead + step_down);
        gain_ahead_[i] = ahead;
    }
    double g = gain_;
    for (std::size_t i = 0; i < frames; ++i) {
        g = std::min(gain_ahead_[i], g + (1.0 - g) * release);
        if (g > 1.0 - 1e-4 && gain_ahead_[i] >= 1.0) g = 1.0;  // fully recovered: exact again
        // Truncation toward zero keeps |sample| at or below the ceiling.
        acc_[i] = static_cast<std::int32_t>(static_cast<double>(acc_[i]) * g);
    }
    gain_ = g;
}

}  // namespace slot
