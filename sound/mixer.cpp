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

Mixer::Mixer() {
    // Raised-cosine fade from just below 1 down to just above 0: no step at either end.
    for (int k = 0; k < WAV_FADE_SAMPLES; ++k)
        fade_curve_[static_cast<std::size_t>(k)] =
            0.5 * (1.0 + std::cos(std::numbers::pi * (k + 1) / (WAV_FADE_SAMPLES + 1)));
    limit_release_ = 1.0 - std::exp(-1.0 / (LIMIT_RELEASE_SECONDS * MIX_SAMPLE_RATE));
}

Mixer::VoiceId Mixer::start_wav(std::span<const std::int16_t> samples, std::uint64_t tag) {
    const VoiceId id = next_id_++;
    if (wav_ && wav_->pos < wav_->samples.size()) {
        if (fading_count_ == MIX_MAX_FADING) {
            // Let the oldest go: it has faded the longest.
            std::copy(fading_.begin() + 1, fading_.end(), fading_.begin());
            --fading_count_;
        }
        fading_[fading_count_++] = FadingWav{wav_->samples, wav_->tag, wav_->pos, 0};
    }
    // An image still ringing in its last millisecond fades over its end instead of stopping dead.
    std::size_t tail_from = samples.size();
    const std::size_t window = std::min<std::size_t>(WAV_TAIL_WINDOW, samples.size());
    const bool rings = std::any_of(samples.end() - static_cast<std::ptrdiff_t>(window), samples.end(),
                                   [](std::int16_t v) { return std::abs(int(v)) > WAV_TAIL_THRESHOLD; });
    if (rings) tail_from = samples.size() - std::min<std::size_t>(WAV_FADE_SAMPLES, samples.size());
    wav_ = WavVoice{id, samples, tag, 0, tail_from};
    return id;
}

Mixer::VoiceId Mixer::start_tone_at(int hz, Position at, std::size_t length, ToneStop stop) {
    if (tone_count_ == MIX_MAX_TONES) {
        ++tones_retired_;  // refused: counts as gone at once
        return 0;
    }
    const VoiceId id = next_id_++;
    if (at < now_) {
        // Late: what is left of it, so that its end stays where it was placed.
        const Position end = at + length;
        length = end > now_ ? static_cast<std::size_t>(end - now_) : 0;
        at = now_;
    }
    // Frequencies above Nyquist would alias into something else entirely: play those as silence.
    const double hz_ok = (hz > 0 && hz < MIX_SAMPLE_RATE / 2) ? hz : 0.0;
    tones_[tone_count_++] = ToneVoice{id, 2.0 * std::numbers::pi * hz_ok / MIX_SAMPLE_RATE, at, length, stop};
    return id;
}

Mixer::VoiceId Mixer::start_tone(int hz, int ms) {
    return start_tone_at(hz, now_, ms > 0 ? ms_to_sample(ms) : 0);
}

bool Mixer::is_active(VoiceId id) const {
    if (wav_ && wav_->id == id) return wav_->pos < wav_->samples.size();
    for (std::size_t i = 0; i < tone_count_; ++i)
        if (tones_[i].id == id) return tones_[i].pos < tones_[i].length;
    return false;
}

Mixer::Position Mixer::end_of(VoiceId id) const {
    if (wav_ && wav_->id == id) return now_ + (wav_->samples.size() - wav_->pos);
    for (std::size_t i = 0; i < tone_count_; ++i)
        if (tones_[i].id == id) return tones_[i].start + tones_[i].length;
    return now_;
}

void Mixer::retire_tone(std::size_t index) {
    // Order does not matter to the sum: the last one takes the place.
    tones_[index] = tones_[tone_count_ - 1];
    --tone_count_;
    ++tones_retired_;
}

void Mixer::cancel(VoiceId id) {
    if (wav_ && wav_->id == id) wav_.reset();
    for (std::size_t i = 0; i < tone_count_;) {
        if (tones_[i].id == id) retire_tone(i);
        else ++i;
    }
}

void Mixer::cancel_all() {
    wav_.reset();
    fading_count_ = 0;
    while (tone_count_ > 0) retire_tone(tone_count_ - 1);
}

std::size_t Mixer::active_voices() const {
    std::size_t n = 0;
    if (wav_ && wav_->pos < wav_->samples.size()) ++n;
    for (std::size_t i = 0; i < tone_count_; ++i) n += tones_[i].pos < tones_[i].length;
    return n;
}

std::optional<std::uint64_t> Mixer::lowest_wav_tag_in_use() const {
    std::optional<std::uint64_t> lowest;
    if (wav_) lowest = wav_->tag;
    for (std::size_t i = 0; i < fading_count_; ++i)
        if (!lowest || fading_[i].tag < *lowest) lowest = fading_[i].tag;
    return lowest;
}

void Mixer::set_gain(double gain) { gain_target_ = std::isfinite(gain) ? std::clamp(gain, 0.0, 1.0) : 1.0; }

bool Mixer::render(std::int16_t* out, std::size_t frames) {
    bool finished = false;
    for (std::size_t at = 0; at < frames; at += MIX_CHUNK_FRAMES)
        finished = render_chunk(out + at, std::min(MIX_CHUNK_FRAMES, frames - at)) || finished;
    return finished;
}

bool Mixer::render_chunk(std::int16_t* out, std::size_t frames) {
    std::fill_n(acc_.begin(), frames, 0);
    bool finished = false;

    if (wav_) {
        const std::size_t n = std::min(frames, wav_->samples.size() - wav_->pos);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = wav_->pos + i;
            if (p < wav_->tail_from) {
                acc_[i] += wav_->samples[p];
            } else {
                // The fade's end meets the image's end, also for an image shorter than the fade.
                const double g = fade_curve_[WAV_FADE_SAMPLES - (wav_->samples.size() - p)];
                acc_[i] += static_cast<std::int32_t>(std::lround(wav_->samples[p] * g));
            }
        }
        wav_->pos += n;
        if (wav_->pos >= wav_->samples.size()) {
            wav_.reset();
            finished = true;
        }
    }

    for (std::size_t k = 0; k < fading_count_; ++k) {
        auto& f = fading_[k];
        const std::size_t n = std::min({frames, f.samples.size() - f.pos, std::size_t(WAV_FADE_SAMPLES - f.faded)});
        for (std::size_t i = 0; i < n; ++i)
            acc_[i] += static_cast<std::int32_t>(std::lround(f.samples[f.pos + i] * fade_curve_[f.faded + i]));
        f.pos += n;
        f.faded += static_cast<int>(n);
    }
    const auto fading_end = std::remove_if(fading_.begin(), fading_.begin() + static_cast<std::ptrdiff_t>(fading_count_),
                                           [](const FadingWav& f) { return f.faded >= WAV_FADE_SAMPLES || f.pos >= f.samples.size(); });
    fading_count_ = static_cast<std::size_t>(fading_end - fading_.begin());

    const Position block_end = now_ + frames;
    for (std::size_t k = 0; k < tone_count_;) {
        auto& t = tones_[k];
        if (t.start >= block_end) {  // not yet
            ++k;
            continue;
        }
        if (t.pos == 0 && t.stop.stopped()) t.length = 0;  // dropped before its first sample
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
        if (t.pos >= t.length) {
            retire_tone(k);
            finished = true;
        } else {
            ++k;
        }
    }

    apply_gain(frames);
    limit(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<std::int16_t>(acc_[i]);
    now_ = block_end;
    return finished;
}

// The master gain, moving in a straight line towards its target. At 1 the samples pass as they are.
void Mixer::apply_gain(std::size_t frames) {
    if (gain_ == 1.0 && gain_target_ == 1.0) return;
    constexpr double step = 1.0 / GAIN_RAMP_SAMPLES;
    double g = gain_;
    for (std::size_t i = 0; i < frames; ++i) {
        if (g < gain_target_) g = std::min(gain_target_, g + step);
        else if (g > gain_target_) g = std::max(gain_target_, g - step);
        acc_[i] = static_cast<std::int32_t>(std::lround(static_cast<double>(acc_[i]) * g));
    }
    gain_ = g;
}

// A peak limiter on acc_. Each sample needs a gain of at most ceiling / |sample|; going backwards
// through the chunk, the gain is brought down towards every such need over up to
// LIMIT_ATTACK_SAMPLES before it, and going forwards it recovers smoothly from the last chunk's gain.
// Where nothing is over the ceiling and the gain has recovered, samples pass unchanged.
void Mixer::limit(std::size_t frames) {
    constexpr double step_down = 1.0 / LIMIT_ATTACK_SAMPLES;
    const bool over = std::any_of(acc_.begin(), acc_.begin() + static_cast<std::ptrdiff_t>(frames),
                                  [](std::int32_t v) { return v > LIMIT_CEILING || v < -LIMIT_CEILING; });
    if (!over && limit_gain_ >= 1.0) return;
    double ahead = 1.0;
    for (std::size_t i = frames; i-- > 0;) {
        const double mag = std::abs(static_cast<double>(acc_[i]));
        const double need = mag > LIMIT_CEILING ? LIMIT_CEILING / mag : 1.0;
        ahead = std::min(need, ahead + step_down);
        gain_ahead_[i] = ahead;
    }
    double g = limit_gain_;
    for (std::size_t i = 0; i < frames; ++i) {
        g = std::min(gain_ahead_[i], g + (1.0 - g) * limit_release_);
        if (g > 1.0 - 1e-4 && gain_ahead_[i] >= 1.0) g = 1.0;  // fully recovered: exact again
        // Truncation toward zero keeps |sample| at or below the ceiling.
        acc_[i] = static_cast<std::int32_t>(static_cast<double>(acc_[i]) * g);
    }
    limit_gain_ = g;
}

}  // namespace slot
