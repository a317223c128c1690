#include "ui/slot_cell_widget.h"

#include <QPainter>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/themes.h"

namespace slot {

namespace {
const QFont& badge_font() {
    static const QFont f = game_font("Arial Black", 10, true);
    return f;
}
}  // namespace

SlotCellWidget::SlotCellWidget(QWidget* parent, int size_px) : QWidget(parent), side_(size_px) {
    setFixedSize(side_, side_);
    setFocusPolicy(Qt::NoFocus);  // no focus ring: the visible area is exactly side by side
    // The whole square is painted on every draw; nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlotCellWidget::render(Symbol sym, const QPixmap& img_obj, int multiplier_value, bool highlight) {
    current_symbol_ = sym;
    multiplier_ = multiplier_value;

    const Theme& theme = *theme_;
    items_.drawn = true;
    items_.tile = highlight ? hex_color(style::HIGHLIGHT_TILE) : hex_color(theme.bg_cell);
    items_.image = img_obj;
    items_.border = highlight ? hex_color(style::HIGHLIGHT_BORDER) : hex_color(theme.border);
    items_.border_width = highlight ? 4 : 2;
    items_.badge = sym == Symbol::WILD && multiplier_value > 1;
    if (items_.badge) {
        items_.badge_color = hex_color(multiplier_value >= 5 ? style::BADGE_HIGH : style::BADGE_LOW);
        items_.badge_text = QString::number(multiplier_value) + QLatin1Char('x');
    } else {
        items_.badge_text.clear();
    }
    update();
}

void SlotCellWidget::replace_image(const QPixmap& img_obj) {
    items_.image = img_obj;
    update();
}

void SlotCellWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int s = side_;
    if (!items_.drawn) {
        p.fillRect(0, 0, s, s, hex_color(style::CELL_BACKGROUND));
        return;
    }
    // Tile over the whole square.
    p.fillRect(0, 0, s, s, items_.tile);
    // Image centred on (s/2, s/2).
    if (!items_.image.isNull()) {
        const int cx = s / 2;
        const int cy = s / 2;
        // The image may carry more pixels than its size on the screen (a high-density screen):
        // place it by its size in the window's units.
        const QSize sz = items_.image.deviceIndependentSize().toSize();
        p.drawPixmap(cx - sz.width() / 2, cy - sz.height() / 2, items_.image);
    }
    // Border: an outline from (2, 2) to (s-2, s-2), the line centred on that outline.
    {
        QPen pen(items_.border);
        pen.setWidth(items_.border_width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, s - 4, s - 4));
    }
    if (items_.badge) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen outline(hex_color(style::WHITE));
        outline.setWidth(1);
        p.setPen(outline);
        p.setBrush(items_.badge_color);
        p.drawRect(QRect(s - 50, 5, 45, 25));
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(badge_font());
        p.setPen(hex_color(style::WHITE));
        // Centred on (s-27, 17).
        const QRect text_box(s - 27 - 30, 17 - 15, 60, 30);
        p.drawText(text_box, Qt::AlignCenter, items_.badge_text);
    }
}

}  // namespace slot
