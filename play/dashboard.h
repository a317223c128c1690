// What one refresh shows: texts, colours and enabled states of every control the play manages,
// the top row's setting texts included. Every field is computed from the play state at each
// refresh; the window sets every widget from it and keeps nothing of its own.
#pragma once

#include <string>

namespace slot {

// Colours are "#RRGGBB" texts.
struct ButtonLook {
    std::string text;
    std::string background;
    std::string foreground;
    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

struct LabelLook {
    std::string text;
    std::string foreground;
    friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

// The top row's texts of the current settings (its controls are always enabled).
struct TopRowTexts {
    std::string sound;   // btn_sound
    std::string bright;  // btn_bright
    std::string mode;    // btn_volatility
    std::string speed;   // btn_speed
    std::string rtp;     // lbl_rtp_display
    friend bool operator==(const TopRowTexts&, const TopRowTexts&) = default;
};

struct DashboardView {
    TopRowTexts top_row;

    // Stat box values.
    std::string credits_text;  // lbl_credits_val
    std::string bet_text;      // lbl_bet_val
    std::string win_text;      // lbl_win_val
    std::string bonus_text;    // lbl_bonus_val
    LabelLook mode_look;  // lbl_mode_val (GAME STATE)

    ButtonLook buy_bonus_look;  // btn_buy_bonus
    bool buy_bonus_enabled = false;

    // btn_spin: its text colour never changes.
    std::string spin_text;
    std::string spin_background;
    bool spin_enabled = false;

    bool bet_dec_enabled = false;  // btn_bet_dec
    bool bet_inc_enabled = false;  // btn_bet_inc

    bool topup_enabled = false;  // btn_topup
    std::string topup_background;
    std::string topup_foreground;

    friend bool operator==(const DashboardView&, const DashboardView&) = default;
};

}  // namespace slot
