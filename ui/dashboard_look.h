// A refresh of the dashboard in words and colours: what the main window sets on its managed
// controls from the play's dashboard (texts from ui/texts, colours from ui/style by role).
#pragma once

#include <QString>
#include <string>

#include "play/screen.h"

namespace slot {

struct ButtonLook {
    QString text;
    std::string background;  // "#RRGGBB"
    std::string foreground;
    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

struct LabelLook {
    QString text;
    std::string foreground;
    friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

// The top row's texts of the current settings (its controls are always enabled).
struct TopRowTexts {
    QString sound;   // btn_sound
    QString bright;  // btn_bright
    QString mode;    // btn_volatility
    QString speed;   // btn_speed
    QString rtp;     // lbl_rtp_display
    friend bool operator==(const TopRowTexts&, const TopRowTexts&) = default;
};
TopRowTexts top_row_texts(const MachineSettings& settings);

struct DashboardLook {
    TopRowTexts top_row;

    // Stat box values.
    QString credits_text;  // lbl_credits_val
    QString bet_text;      // lbl_bet_val
    QString win_text;      // lbl_win_val
    QString bonus_text;    // lbl_bonus_val
    LabelLook mode_look;   // lbl_mode_val (GAME STATE)

    ButtonLook buy_bonus_look;  // btn_buy_bonus
    bool buy_bonus_enabled = false;

    // btn_spin: its text colour never changes.
    QString spin_text;
    std::string spin_background;
    bool spin_enabled = false;

    bool bet_dec_enabled = false;  // btn_bet_dec
    bool bet_inc_enabled = false;  // btn_bet_inc

    bool topup_enabled = false;  // btn_topup
    std::string topup_background;
    std::string topup_foreground;

    friend bool operator==(const DashboardLook&, const DashboardLook&) = default;
};

DashboardLook dashboard_look(const Dashboard& dashboard);

}  // namespace slot
