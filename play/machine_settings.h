// The five machine settings of one play: mode, target RTP, speed, theme and sound level. They are
// changed only by the settings commands and never stored. Every value is kept in range here, so
// readers use them as they are.
#pragma once

#include <algorithm>
#include <string_view>

#include "engine/combo.h"
#include "engine/symbols.h"
#include "play/speed.h"

namespace slot {

class MachineSettings {
public:
    static constexpr int RTP_STEPS = static_cast<int>(RTP_OPTIONS.size());
    static constexpr int SPEED_STEPS = static_cast<int>(SPEED_OPTIONS.size());
    static constexpr int THEME_COUNT = 3;   // LOW, MED, HIGH
    static constexpr int SOUND_LEVELS = 4;  // 0 is off

    int mode() const { return mode_; }             // index into VOLATILITY_MODES; starts CLASSIC
    int rtp_index() const { return rtp_index_; }   // index into RTP_OPTIONS; starts at 95
    int rtp() const { return RTP_OPTIONS[static_cast<std::size_t>(rtp_index_)]; }
    int speed() const { return speed_; }           // index into SPEED_OPTIONS; starts at 2x
    int theme() const { return theme_; }           // brightness theme; starts MED
    int sound() const { return sound_; }           // sound level 0..3; starts at 2
    Combo combo() const { return Combo{mode_, rtp()}; }
    std::string_view mode_name() const { return VOLATILITY_MODES[static_cast<std::size_t>(mode_)]; }
    const SpeedProfile& speed_profile() const { return SPEED_PROFILES[static_cast<std::size_t>(speed_)]; }

    // Each setter takes the nearest value in range.
    void set_mode(int v) { mode_ = std::clamp(v, 0, MODE_COUNT - 1); }
    void set_rtp_index(int v) { rtp_index_ = std::clamp(v, 0, RTP_STEPS - 1); }
    void set_speed(int v) { speed_ = std::clamp(v, 0, SPEED_STEPS - 1); }
    void set_theme(int v) { theme_ = std::clamp(v, 0, THEME_COUNT - 1); }
    void set_sound(int v) { sound_ = std::clamp(v, 0, SOUND_LEVELS - 1); }

    // The buttons' steps: the cycles wrap around; the RTP steps stop at the ends and say whether
    // they moved.
    void cycle_mode() { mode_ = (mode_ + 1) % MODE_COUNT; }
    void cycle_speed() { speed_ = (speed_ + 1) % SPEED_STEPS; }
    void cycle_theme() { theme_ = (theme_ + 1) % THEME_COUNT; }
    void cycle_sound() { sound_ = (sound_ + 1) % SOUND_LEVELS; }
    bool step_rtp_up() {
        if (rtp_index_ >= RTP_STEPS - 1) return false;
        ++rtp_index_;
        return true;
    }
    bool step_rtp_down() {
        if (rtp_index_ <= 0) return false;
        --rtp_index_;
        return true;
    }

    friend bool operator==(const MachineSettings&, const MachineSettings&) = default;

private:
    int mode_ = 0;
    int rtp_index_ = 7;
    int speed_ = 1;
    int theme_ = 1;
    int sound_ = 2;
};

}  // namespace slot
