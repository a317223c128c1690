/*
 * Turns the play's dashboard into what the main window shows. Each text comes from a texts
 * function, each colour is picked from style by the role the dashboard gives, and the enabled
 * flags are copied across unchanged.
 */
#include "ui/dashboard_look.h"

#include "ui/style.h"
#include "ui/texts.h"

namespace slot {

TopRowTexts top_row_texts(const MachineSettings& s) {
    // Public on its own, and reused below for the dashboard's top row.
    return TopRowTexts{texts::sound_button(s.sound()), texts::bright_button(s.theme()), texts::mode_button(s.mode()),
                       texts::speed_button(s.speed()), texts::rtp_display(s.rtp_index())};
}

DashboardLook dashboard_look(const Dashboard& d) {
    DashboardLook v;
    v.top_row = top_row_texts(d.top_row);
    v.credits_text = texts::plain(d.credits);
    v.bet_text = texts::bet_value(d.bet);
    v.win_text = texts::plain(d.win);
    v.bonus_text = texts::plain(d.bonus_bank);
    // The game state turns gold during free games and keeps its usual colour in every other role.
    v.mode_look = LabelLook{texts::game_state(d.game_state),
                            d.game_state.role == GameStateRole::free_games ? style::GOLD : style::GAME_STATE_TEXT};

    v.buy_bonus_look.text = texts::buy_caption(d.buy_bonus);
    // Each buy role sets both colours; the enabled flag is copied separately, so colour and
    // enabled state do not depend on each other.
    switch (d.buy_bonus.role) {
        case BuyRole::locked:
            v.buy_bonus_look.background = style::BUY_LOCKED;
            v.buy_bonus_look.foreground = style::BUY_LOCKED_TEXT;
            break;
        case BuyRole::need:
            v.buy_bonus_look.background = style::BUY_NEED;
            v.buy_bonus_look.foreground = style::BUY_NEED_TEXT;
            break;
        case BuyRole::offer:
            v.buy_bonus_look.background = style::BUY_OFFER;
            v.buy_bonus_look.foreground = style::WHITE;
            break;
    }
    v.buy_bonus_enabled = d.buy_bonus.enabled;

    v.spin_text = texts::spin_caption(d.spin);
    switch (d.spin.role) {
        case SpinRole::spin: v.spin_background = style::START_GREEN; break;
        case SpinRole::skip: v.spin_background = style::SKIP_AMBER; break;
        case SpinRole::free_spin: v.spin_background = style::GOLD; break;
    }
    v.spin_enabled = d.spin.enabled;
    v.bet_dec_enabled = d.bet_dec_enabled;
    v.bet_inc_enabled = d.bet_inc_enabled;
    v.topup_enabled = d.topup_enabled;
    // The top-up button's colours follow its enabled flag alone, unlike buy bonus and spin, whose
    // colours follow their role.
    v.topup_background = d.topup_enabled ? style::TOPUP_OPEN : style::TOPUP_CLOSED;
    v.topup_foreground = d.topup_enabled ? style::WHITE : style::TOPUP_CLOSED_TEXT;
    return v;
}

}  // namespace slot
