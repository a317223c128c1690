#include "ui/widget_kit.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace slot {

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Shades of a bevel: light edges towards white, dark edges towards black, so that even the
// darkest theme colours get a visible relief.
QColor light_shade(const QColor& bg) { return mix(bg, Qt::white, 0.35); }
QColor mid_light_shade(const QColor& bg) { return mix(bg, Qt::white, 0.15); }
QColor dark_shade(const QColor& bg) { return mix(bg, Qt::black, 0.55); }
QColor mid_dark_shade(const QColor& bg) { return mix(bg, Qt::black, 0.3); }

void draw_bevel(QPainter& p, const QRect& r, const QColor& bg, int width, bool sunken) {
    if (width <= 0) return;
    const QColor tl_outer = sunken ? dark_shade(bg) : light_shade(bg);
    const QColor br_outer = sunken ? light_shade(bg) : dark_shade(bg);
    const QColor tl_inner = sunken ? mid_dark_shade(bg) : mid_light_shade(bg);
    const QColor br_inner = sunken ? mid_light_shade(bg) : mid_dark_shade(bg);
    for (int i = 0; i < width; ++i) {
        const bool outer = i < (width + 1) / 2;
        const QRect e = r.adjusted(i, i, -i, -i);
        p.setPen(outer ? tl_outer : tl_inner);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(outer ? br_outer : br_inner);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    }
}

}  // namespace

QColor hex_color(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

void set_background(QWidget* w, const QColor& bg) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Button, bg);
    pal.setColor(QPalette::Light, light_shade(bg));
    pal.setColor(QPalette::Midlight, mid_light_shade(bg));
    pal.setColor(QPalette::Mid, mid_dark_shade(bg));
    pal.setColor(QPalette::Dark, dark_shade(bg));
    pal.setColor(QPalette::Shadow, dark_shade(bg));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void set_text_color(QWidget* w, const QColor& fg) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, fg);
        pal.setColor(group, QPalette::Text, fg);
    }
    w->setPalette(pal);
}

void set_border(QFrame* frame, Relief relief, int width) {
    switch (relief) {
        case Relief::flat:
            frame->setFrameStyle(QFrame::NoFrame);
            frame->setLineWidth(0);
            return;
        case Relief::raised:
        case Relief::sunken:
            frame->setFrameStyle(QFrame::Panel | (relief == Relief::raised ? QFrame::Raised : QFrame::Sunken));
            frame->setLineWidth(width);
            frame->setMidLineWidth(0);
            return;
        case Relief::ridge:
        case Relief::groove:
            if (width == 1) {
                // One pixel has no room for two shaded lines; a box would take two.
                frame->setFrameStyle(QFrame::Panel | (relief == Relief::ridge ? QFrame::Raised : QFrame::Sunken));
                frame->setLineWidth(1);
                frame->setMidLineWidth(0);
                return;
            }
            // A box of two shaded lines; an odd width puts the odd pixel in the middle line.
            frame->setFrameStyle(QFrame::Box | (relief == Relief::ridge ? QFrame::Raised : QFrame::Sunken));
            frame->setLineWidth(std::max(1, width / 2));
            frame->setMidLineWidth(width >= 2 ? width % 2 : 0);
            return;
    }
}

GameButton::GameButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // The space bar is the game's own key; no button may take it as a click.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GameButton::set_colors(const QColor& background, const QColor& foreground) {
    if (bg_ == background && fg_ == foreground) return;
    bg_ = background;
    fg_ = foreground;
    update();
}

void GameButton::set_background(const QColor& background) {
    if (bg_ == background) return;
    bg_ = background;
    update();
}

void GameButton::set_relief_width(int px) {
    relief_ = std::max(0, px);
    updateGeometry();
    update();
}

void GameButton::set_padding(int horizontal, int vertical) {
    pad_x_ = horizontal;
    pad_y_ = vertical;
    updateGeometry();
}

void GameButton::set_size_in_chars(int chars, int lines, const QStringList& texts) {
    const QFontMetrics fm(font());
    int w = chars * fm.horizontalAdvance(QLatin1Char('0'));
    int text_lines = std::max(1, lines);
    QStringList all = texts;
    all << text();
    for (const QString& t : all) {
        const QStringList parts = t.split(QLatin1Char('\n'));
        text_lines = std::max(text_lines, static_cast<int>(parts.size()));
        for (const QString& part : parts) w = std::max(w, fm.horizontalAdvance(part));
    }
    const int h = text_lines * fm.lineSpacing();
    fixed_ = QSize(w + 2 * (relief_ + pad_x_), h + 2 * (relief_ + pad_y_));
    setFixedSize(fixed_);
}

QSize GameButton::sizeHint() const {
    if (fixed_.isValid()) return fixed_;
    const QFontMetrics fm(font());
    const QStringList parts = text().split(QLatin1Char('\n'));
    int w = 0;
    for (const QString& part : parts) w = std::max(w, fm.horizontalAdvance(part));
    const int h = static_cast<int>(parts.size()) * fm.lineSpacing();
    return {w + 2 * (relief_ + pad_x_), h + 2 * (relief_ + pad_y_)};
}

void GameButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool down = isDown() && isEnabled();
    const QColor bg = down && pressed_bg_.isValid() ? pressed_bg_ : bg_;
    p.fillRect(rect(), bg);
    draw_bevel(p, rect(), bg, relief_, down);
    QColor fg = fg_;
    if (!isEnabled() && dim_when_disabled_) fg = mix(fg_, bg_, 0.55);
    p.setPen(fg);
    p.setFont(font());
    // A pressed button's text moves with its sunken face.
    const int shift = down && relief_ > 0 ? 1 : 0;
    p.drawText(rect().adjusted(relief_ + shift, relief_ + shift, -relief_ + shift, -relief_ + shift),
               Qt::AlignCenter, text());
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { base_font_ = font(); }

void FitLabel::set_base_font(const QFont& font) {
    base_font_ = font;
    setFont(font);
    fit();
}

void FitLabel::set_text(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    fit();
}

void FitLabel::set_shrink_to_fit(bool on) {
    shrink_ = on;
    fit();
}

void FitLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FitLabel::fit() {
    const int avail = contentsRect().width() - 2 * margin();
    QFont f = base_font_;
    if (!shrink_ || avail <= 0) {
        if (font() != f) setFont(f);
        return;
    }
    double pt = f.pointSizeF();
    auto widest = [&](const QFont& font_try) {
        const QFontMetrics fm(font_try);
        int w = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    while (pt > 6.0 && widest(f) > avail) {
        pt -= 0.5;
        f.setPointSizeF(pt);
    }
    if (font() != f) setFont(f);
}

void couple_scroll_bar(QScrollBar* outer, QScrollBar* view_bar) {
    outer->setRange(view_bar->minimum(), view_bar->maximum());
    outer->setPageStep(view_bar->pageStep());
    outer->setSingleStep(view_bar->singleStep());
    QObject::connect(view_bar, &QScrollBar::rangeChanged, outer, [outer, view_bar](int lo, int hi) {
        outer->setRange(lo, hi);
        outer->setPageStep(view_bar->pageStep());
        outer->setSingleStep(view_bar->singleStep());
    });
    QObject::connect(view_bar, &QScrollBar::valueChanged, outer, &QScrollBar::setValue);
    QObject::connect(outer, &QScrollBar::valueChanged, view_bar, &QScrollBar::setValue);
}

}  // namespace slot
