// The autoplay dialog: the number of spins and the stop conditions, in the game's colours. It only
// edits settings; what autoplay does with them is play/autoplay.h's business.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "play/autoplay.h"

class QCheckBox;
class QSpinBox;

namespace slot {

class GameButton;

// The largest amount a condition's box takes (the box holds a 32-bit int).
inline constexpr int AUTOPLAY_MAX_AMOUNT = 2'000'000'000;

class AutoplayDialog : public QDialog {
public:
    // Shows initial: its spin count (the first choice when it is none of them) and its
    // conditions with their amounts (brought into 1..AUTOPLAY_MAX_AMOUNT).
    AutoplayDialog(QWidget* parent, const AutoplaySettings& initial);

    // What the controls show now.
    AutoplaySettings settings() const;
    void choose_spins(int spins);

    // The controls, for tests.
    GameButton* spin_button(std::size_t index) const { return spin_buttons_[index]; }
    QCheckBox* bonus_box() const { return bonus_; }
    QCheckBox* win_box() const { return conditions_[0].box; }
    QCheckBox* balance_box() const { return conditions_[1].box; }
    QCheckBox* loss_box() const { return conditions_[2].box; }
    QSpinBox* win_amount() const { return conditions_[0].amount; }
    QSpinBox* balance_amount() const { return conditions_[1].amount; }
    QSpinBox* loss_amount() const { return conditions_[2].amount; }
    GameButton* start_button() const { return start_; }
    GameButton* cancel_button() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Condition {
        QCheckBox* box = nullptr;
        QSpinBox* amount = nullptr;
    };
    void show_spin_choice();

    int spins_ = AUTOPLAY_SPIN_CHOICES.front();
    std::array<GameButton*, AUTOPLAY_SPIN_CHOICES.size()> spin_buttons_{};
    QCheckBox* bonus_ = nullptr;
    std::array<Condition, 3> conditions_{};
    GameButton* start_ = nullptr;
    GameButton* cancel_ = nullptr;
};

// Opens the dialog over parent (centred on it, modal) and waits: the chosen settings on START,
// nothing on CANCEL, Escape or closing the dialog.
std::optional<AutoplaySettings> ask_autoplay_settings(QWidget* parent, const AutoplaySettings& initial);

}  // namespace slot
