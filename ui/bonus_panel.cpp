/*
 * Builds a framed panel of fixed size holding a title, the panel's text lines and one button,
 * stacked top to bottom with spacing that differs by kind, and shows it over its container. The
 * constructor ends by centring, raising and showing the panel. From then on, the event filter it
 * installs on the container recentres it whenever the container is resized.
 */
#include "ui/bonus_panel.h"

#include <QEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/fonts.h"

namespace slot {

using kit::make_button;
using kit::style_label;

using style::stack;

BonusPanelWidget::BonusPanelWidget(BonusPanel::Kind kind, const texts::PanelTexts& words, QWidget* container,
                                   std::function<void()> on_button)
    : QFrame(container), kind_(kind) {
    const bool trigger = kind == BonusPanel::Kind::trigger;
    set_background(this, hex_color(style::BONUS_PANEL));
    set_border(this, Relief::ridge, 6);
    // The size is fixed before the first recentre, which reads it.
    setFixedSize(trigger ? TRIGGER_SIZE : SUMMARY_SIZE);

    auto* col = new QVBoxLayout(this);
    // Margins of the frame width keep the contents inside the ridge border.
    col->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    col->setSpacing(0);

    // The title's emoji are drawn as tall as its letters.
    title_ = style_label(new EmojiLabel(words.title, this), game_font("Impact", trigger ? 24 : 22),
                         Fg{style::GOLD}, Bg{style::BONUS_PANEL});
    title_->setAlignment(Qt::AlignCenter);
    if (trigger) stack(col, title_, 16, 6);
    else stack(col, title_, 20, 8);

    info_ = style_label(new QLabel(words.lines.join(QLatin1Char('\n')), this), game_font("Segoe UI", trigger ? 10 : 13, true),
                        Fg{style::WHITE}, Bg{style::BONUS_PANEL});
    info_->setAlignment(Qt::AlignCenter);
    // Plain text, so the joined lines show as written and are never read as markup.
    info_->setTextFormat(Qt::PlainText);
    if (trigger) stack(col, info_, 6, 6);
    else stack(col, info_, 12, 12);

    button_ = make_button(this, words.button, game_font("Segoe UI", 10, true), Fg{style::BLACK},
                          Bg{trigger ? style::START_GREEN : style::GOLD});
    button_->set_pressed_background(hex_color(trigger ? style::START_GREEN_PRESSED : style::GOLD_PRESSED));
    button_->set_padding(16, 8);
    button_->set_size_in_chars(0, 1);
    if (trigger) stack(col, button_, 10, 10);
    else stack(col, button_, 12, 12);
    col->addStretch(1);
    // The callback moves into the connection; an empty one makes the click do nothing.
    QObject::connect(button_, &QPushButton::clicked, this, [cb = std::move(on_button)] {
        if (cb) cb();
    });

    container->installEventFilter(this);
    recentre();
    raise();
    show();
}

void BonusPanelWidget::recentre() {
    if (QWidget* c = parentWidget()) {
        const QSize s = QFrame::size();
        // Example: a 1000×700 container and the 530×390 trigger panel give (235, 155); a container
        // smaller than the panel gives a negative offset.
        move((c->width() - s.width()) / 2, (c->height() - s.height()) / 2);
    }
}

bool BonusPanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) recentre();
    return QFrame::eventFilter(watched, event);
}

}  // namespace slot
