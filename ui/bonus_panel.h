// The bonus panels placed over the main container: the trigger panel with its start button and the
// summary panel with its collect button. The play says what they tell, ui/texts words it; this
// only lays them out.
#pragma once

#include <QFrame>
#include <QLabel>
#include <functional>

#include "play/play_state.h"
#include "ui/texts.h"
#include "ui/widget_kit.h"

namespace slot {

class BonusPanelWidget : public QFrame {
public:
    // Sizes of the two panels, pixels.
    static constexpr QSize TRIGGER_SIZE{530, 390};
    static constexpr QSize SUMMARY_SIZE{520, 340};

    // A child of container, centred on it at the panel's fixed size, above everything in it.
    // on_button runs when the panel's button is released over it.
    BonusPanelWidget(BonusPanel::Kind kind, const texts::PanelTexts& words, QWidget* container,
                     std::function<void()> on_button);

    BonusPanel::Kind kind() const { return kind_; }
    QLabel* title() const { return title_; }
    QLabel* info() const { return info_; }
    // btn_start of the trigger panel, btn_collect of the summary panel.
    GameButton* button() const { return button_; }

    // Keeps the panel centred on its container.
    void recentre();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BonusPanel::Kind kind_;
    QLabel* title_ = nullptr;
    QLabel* info_ = nullptr;
    GameButton* button_ = nullptr;
};

}  // namespace slot
