/*
 * Gives the game's widgets their shared look and behaviour: palette and frame helpers that derive
 * bevel shades from one background colour, text drawing that sets emoji at letter height among
 * ordinary words, and the buttons and labels built on both. GameButton paints its own face and
 * bevel with the same shades that set_background hands to QFrame, and sizes itself from
 * emoji-aware text widths. A KeyboardFocus object, created on first use, filters application
 * events to decide whether the player is using the keyboard and keeps a FocusRingOverlay drawn
 * around the focused control. GameButton asks it through keyboard_focus_widget before acting on
 * Return or Space, and shares with it the parked-focus pointer that hands focus back to a button
 * re-enabled after it lost focus by being disabled. The kit namespace holds the label and button
 * factories the windows use.
 */
#include "ui/widget_kit.h"

#include "ui/texts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/emoji_ink.h"
#include "ui/fonts.h"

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

// Draws width one-pixel rings from the edge inward. The outer half, rounded up, uses the strong
// shades and the rest the mid shades: width 3 gives rings 0 and 1 outer and ring 2 inner. Sunken
// swaps the top-left and bottom-right colours. A zero or negative width draws nothing.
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


// ---- Text with emoji ---------------------------------------------------------------------------

// One piece of a line: words in the text's font, or one emoji with its selectors and joined parts.
struct Run {
    QString text;
    bool emoji = false;
};

// Code points that extend the emoji run before them instead of starting a run of their own; with
// no emoji run before them they join the text. is_emoji leaves out the 0x1F3FB–0x1F3FF range, so
// those code points can only attach.
bool attaches_to_emoji(char32_t c) {
    return c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Trace for "A", emoji E, 0x200D, emoji F, "B": A opens a text run and E opens an emoji run. The
// joiner attaches and sets after_joiner, so F attaches as well, and B opens a new text run, giving
// three runs. Two emoji with no joiner between them get separate runs, because a new emoji always
// pushes.
std::vector<Run> split_runs(const QString& line) {
    std::vector<Run> runs;
    const QList<uint> cps = line.toUcs4();
    bool after_joiner = false;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const auto c = static_cast<char32_t>(cps[i]);
        const QString s = QString::fromUcs4(&c, 1);
        // after_joiner lets the one code point after a 0x200D attach, whatever it is.
        if (!runs.empty() && runs.back().emoji && (after_joiner || attaches_to_emoji(c))) {
            runs.back().text += s;
            after_joiner = c == 0x200D;
            continue;
        }
        after_joiner = false;
        // A sign asked for in emoji presentation is an emoji even where it has a text form.
        const bool emoji = is_emoji(c) || (i + 1 < cps.size() && cps[i + 1] == 0xFE0F);
        if (emoji || runs.empty() || runs.back().emoji) runs.push_back({s, emoji});
        else runs.back().text += s;
    }
    return runs;
}

// Lets callers keep Qt's plain text path for text that has no emoji.
bool has_emoji(const QString& text) {
    for (const Run& r : split_runs(text))
        if (r.emoji) return true;
    return false;
}

// Where the emoji of a text go: ink as tall as the letters (the font's ascent, kept within 1.3 to
// 1.4 capitals so that fonts with tall or short ascents look alike), centred on the capitals, with
// a pixel or two of air either side of the ink, as the glyph's own bearings gave it.
struct EmojiPlacement {
    int pixel_size;
    qreal width;        // room taken in the line
    qreal ink_left;     // where its ink starts in that room
    qreal ink_width;
};

// Example: capHeight 10 with ascent 15 clamps to a target of 14, and ascent 12 is raised to 13.
// The pixel size scales the reference ink height to the target, with a minimum of 1. Air is 5% of
// the target, floored, and at least 1 px, so a target of 40 gives 2 px on each side. The room is
// the scaled ink width plus both airs.
EmojiPlacement place_emoji(const QString& emoji, const QFontMetricsF& fm) {
    const qreal cap = fm.capHeight();
    const qreal target = std::clamp(fm.ascent(), 1.3 * cap, 1.4 * cap);
    const QRectF ink = emoji_ink(emoji);
    const int px = std::max(1, static_cast<int>(std::lround(EMOJI_INK_REF_PX * target / ink.height())));
    const qreal scale = static_cast<qreal>(px) / EMOJI_INK_REF_PX;
    const qreal air = std::max(1.0, std::floor(0.05 * target));
    return {px, air + ink.width() * scale + air, air, ink.width() * scale};
}

// Same measure the drawing loop uses to advance x, so alignment offsets match what is painted.
qreal line_width(const std::vector<Run>& runs, const QFontMetricsF& fm) {
    qreal w = 0;
    for (const Run& r : runs) w += r.emoji ? place_emoji(r.text, fm).width : fm.horizontalAdvance(r.text);
    return w;
}

}  // namespace

bool is_emoji(char32_t c) {
    // The signs drawn in emoji presentation by default: the pictographs of plane 1 and the few
    // such signs of the basic plane. Arrows, bullets, triangles and the like stay text.
    if (c >= 0x1F000 && c <= 0x1FAFF) return !(c >= 0x1F3FB && c <= 0x1F3FF);
    // Inclusive pairs, searched in order; a code point inside any pair is an emoji.
    static constexpr std::pair<char32_t, char32_t> BMP[] = {
        {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
        {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
        {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
        {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
        {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
        {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    };
    for (const auto& [lo, hi] : BMP)
        if (c >= lo && c <= hi) return true;
    return false;
}

// Returns the widest line of the text split on '\n'. Without emoji it uses integer metrics, as
// drawText would. With emoji it sums fractional run widths and rounds up, so the emoji room is
// never cut short.
int text_with_emoji_width(const QString& text, const QFont& font) {
    if (!has_emoji(text)) {
        const QFontMetrics fm(font);
        int w = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
        return w;
    }
    const QFontMetricsF fm(font);
    qreal w = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, line_width(split_runs(line), fm));
    return static_cast<int>(std::ceil(w));
}

void draw_text_with_emoji(QPainter& p, const QRect& rect, int flags, const QString& text, const QFont& font) {
    // save and restore hand the caller back its own font and pen, because emoji runs switch fonts.
    p.save();
    p.setFont(font);
    if (!has_emoji(text)) {
        p.drawText(rect, flags, text);
        p.restore();
        return;
    }
    // Lines and baselines exactly as drawText lays them out, so the words keep their height.
    QString laid = text;
    // QTextLayout breaks lines at line separators, so each '\n' becomes one laid-out line.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font, p.device());
    const QFontMetricsF fm(font);
    std::vector<qreal> baselines;
    // Starting at minus the leading means the first line adds none. Each later line adds the
    // leading and is rounded up to a whole pixel before its baseline is taken.
    qreal height = -fm.leading();
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // A width far beyond any line, so the layout never wraps and lines end only at separators.
        l.setLineWidth(0x01000000);
        height = std::ceil(height + fm.leading());
        baselines.push_back(height + l.ascent());
        height += l.ascent() + l.descent();
    }
    layout.endLayout();
    // Vertical alignment of the whole block: a rect of height 40 holding 30 of text centred starts
    // 5 below the top.
    qreal top = rect.y();
    if (flags & Qt::AlignBottom) top += rect.height() - height;
    else if (flags & Qt::AlignVCenter) top += (rect.height() - height) / 2;

    // Snaps emoji pen positions to device pixels: at ratio 1.5, 10.4 becomes round(15.6) / 1.5 ≈
    // 10.67.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Bounded by both counts so that a line without a laid-out baseline is skipped.
    for (qsizetype i = 0; i < lines.size() && i < static_cast<qsizetype>(baselines.size()); ++i) {
        const std::vector<Run> runs = split_runs(lines[i]);
        const qreal w = line_width(runs, fm);
        qreal x = rect.x();
        // Horizontal alignment per line, from the same width that line_width gives.
        if (flags & Qt::AlignRight) x += rect.width() - w;
        else if (flags & Qt::AlignHCenter) x += (rect.width() - w) / 2;
        const qreal baseline = top + baselines[static_cast<std::size_t>(i)];
        for (const Run& r : runs) {
            if (r.emoji) {
                const EmojiPlacement e = place_emoji(r.text, fm);
                // Centred in its room and on the capitals, by its ink as drawn at this size.
                const QRectF ink = emoji_ink(r.text, e.pixel_size, dpr);
                // pen_x centres the ink measured at the real pixel size inside the ink slot of its
                // room, less the ink's left bearing. pen_y puts the ink's centre half a cap height
                // above the baseline.
                const qreal pen_x = x + e.ink_left + (e.ink_width - ink.width()) / 2 - ink.left();
                const qreal pen_y = baseline - fm.capHeight() / 2 - ink.center().y();
                // The emoji font is set only for this run and the text font restored at once for
                // the next run.
                p.setFont(emoji_font(e.pixel_size));
                p.drawText(QPointF(snap(pen_x), snap(pen_y)), r.text);
                p.setFont(font);
                x += e.width;
            } else {
                p.drawText(QPointF(x, baseline), r.text);
                x += fm.horizontalAdvance(r.text);
            }
        }
    }
    p.restore();
}

// Plain text, so markup characters in the text are drawn as they are.
EmojiLabel::EmojiLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

// The width must match what paintEvent draws, and that code sizes emoji itself. The height stays
// QLabel's own.
QSize EmojiLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {text_with_emoji_width(text(), font()) + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

// Draws the frame, then the text inside the contents rect less the margin, in the foreground
// colour of the enabled or disabled group.
void EmojiLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(&p);
    const int m = margin();
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    draw_text_with_emoji(p, contentsRect().adjusted(m, m, -m, -m), static_cast<int>(alignment()), text(), font());
}

// These are the shades draw_bevel uses, so a QFrame panel or box bevel on this widget matches a
// GameButton's. Auto-fill makes the Window colour actually paint.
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

// Sets all three groups so the text keeps its colour when the window is inactive or the widget
// disabled.
void set_text_color(QWidget* w, const QColor& fg) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, fg);
        pal.setColor(group, QPalette::Text, fg);
    }
    w->setPalette(pal);
}

// Flat removes the frame. Raised and sunken draw one panel of the given width.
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
    // Tab reaches it, a click never focuses it: a mouse player never has a focused button.
    setFocusPolicy(Qt::TabFocus);
    // With auto-default off, focusing this button in a dialog does not make it take Return as the
    // default button.
    setAutoDefault(false);
    // paintEvent fills the whole rect, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GameButton::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is stripped so that keypad Enter counts as plain Enter.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int k = event->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && mods == Qt::NoModifier) {
        // Only the control the ring marks takes them; a focus the player never saw (the first
        // control of a window just opened) leaves them to the window (Return: its default).
        if (keyboard_focus_widget() != this) {
            event->ignore();
            return;
        }
        // Return and Enter click once per press, and auto-repeat never clicks again. Space goes on
        // to QPushButton, which presses on key down and clicks on release.
        if (k != Qt::Key_Space) {
            if (!event->isAutoRepeat() && isEnabled()) click();
            event->accept();
            return;
        }
    }
    QPushButton::keyPressEvent(event);
}

namespace {
// The one button the focus is parked on, while no widget has it; any widget taking the focus ends
// the parking (see KeyboardFocus).
QPointer<GameButton>& parked_focus() {
    // A QPointer, so a deleted button reads as null.
    static QPointer<GameButton> parked;
    return parked;
}
}  // namespace

bool GameButton::focusNextPrevChild(bool next) {
    // Called on this button when it is disabled while it has the focus: park the focus here
    // (the toolkit then clears it) instead of handing it to the next control.
    if (!isEnabled() && hasFocus()) {
        parked_focus() = this;
        return false;
    }
    return QPushButton::focusNextPrevChild(next);
}

// A disabled button cannot hold focus, so this clears the window's current holder and parks it
// here. changeEvent gives it focus once it is enabled again.
void GameButton::take_focus() {
    if (isEnabled()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* holder = window()->focusWidget()) holder->clearFocus();
    parked_focus() = this;
}

void GameButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Acts only when this button turns enabled and is the parked one.
    if (event->type() != QEvent::EnabledChange || !isEnabled() || parked_focus() != this) return;
    parked_focus() = nullptr;
    // Back only when nothing took the focus meanwhile.
    if (isVisible() && window()->focusWidget() == nullptr) setFocus(Qt::OtherFocusReason);
}

void GameButton::set_colors(const Fg& foreground, const Bg& background) {
    // Repaints only on a real change.
    if (bg_ == background.color && fg_ == foreground.color) return;
    bg_ = background.color;
    fg_ = foreground.color;
    update();
}

void GameButton::set_background(const QColor& background) {
    if (bg_ == background) return;
    bg_ = background;
    update();
}

void GameButton::set_relief_width(int px) {
    // Negative widths clamp to 0. updateGeometry is needed because the size hint adds twice the
    // relief.
    relief_ = std::max(0, px);
    updateGeometry();
    update();
}

void GameButton::set_padding(int horizontal, int vertical) {
    pad_x_ = horizontal;
    pad_y_ = vertical;
    updateGeometry();
}

// Example: 10 chars at a '0' advance of 8 gives 80, widened to the widest given or current text.
// With relief 2 and pad_x 4 the width is 80 + 2 × 6 = 92. The line count is the larger of the
// lines asked for and the newlines in any text.
void GameButton::set_size_in_chars(int chars, int lines, const QStringList& texts) {
    const QFontMetrics fm(font());
    int w = chars * fm.horizontalAdvance(QLatin1Char('0'));
    int text_lines = std::max(1, lines);
    QStringList all = texts;
    all << text();
    for (const QString& t : all) {
        const QStringList parts = t.split(QLatin1Char('\n'));
        text_lines = std::max(text_lines, static_cast<int>(parts.size()));
        w = std::max(w, text_with_emoji_width(t, font()));
    }
    const int h = text_lines * fm.lineSpacing();
    fixed_ = QSize(w + 2 * (relief_ + pad_x_), h + 2 * (relief_ + pad_y_));
    setFixedSize(fixed_);
}

QSize GameButton::sizeHint() const {
    // fixed_ stays invalid until set_size_in_chars runs; after that it always wins.
    if (fixed_.isValid()) return fixed_;
    const QFontMetrics fm(font());
    const QStringList parts = text().split(QLatin1Char('\n'));
    const int w = text_with_emoji_width(text(), font());
    const int h = static_cast<int>(parts.size()) * fm.lineSpacing();
    return {w + 2 * (relief_ + pad_x_), h + 2 * (relief_ + pad_y_)};
}

void GameButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool down = isDown() && isEnabled();
    // pressed_bg_ is used only when it has been set.
    const QColor bg = down && pressed_bg_.isValid() ? pressed_bg_ : bg_;
    p.fillRect(rect(), bg);
    draw_bevel(p, rect(), bg, relief_, down);
    QColor fg = fg_;
    // Disabled text moves 55% toward the background: white on black gives grey 0.45.
    if (!isEnabled() && dim_when_disabled_) fg = mix(fg_, bg_, 0.55);
    p.setPen(fg);
    // A pressed button's text moves with its sunken face.
    const int shift = down && relief_ > 0 ? 1 : 0;
    draw_text_with_emoji(p, rect().adjusted(relief_ + shift, relief_ + shift, -relief_ + shift, -relief_ + shift),
                         Qt::AlignCenter, text(), font());
}

// base_font_ is the font fit shrinks from and returns to.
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

// Always starts from the base font, so a widened label regrows its text. With shrinking off or no
// room it restores the base. Otherwise it steps down 0.5 pt until the widest line fits or 6 pt is
// reached: a 12 pt text that fits at 10.5 takes three steps.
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

// Mirrors range, page step and single step onto outer, and values both ways. QScrollBar::setValue
// signals only on a change, so each move echoes once and stops.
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

// ---- Keyboard focus -------------------------------------------------------------------------------

namespace {

// Linearises the sRGB channels and weights them into relative luminance, as WCAG defines it.
double relative_luminance(const QColor& c) {
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The ring drawn around a control: transparent inside, on top of everything in its window, blind
// to the mouse.
class FocusRingOverlay : public QWidget {
public:
    // A child of the window that never takes the mouse or focus, so clicks reach the controls
    // under the ring. Only its bands are painted.
    explicit FocusRingOverlay(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // ring: the ring's outer edge in window coordinates; visible: what of it may be drawn.
    void place(const QRect& ring, const QRect& visible) {
        ring_ = ring;
        setGeometry(visible);
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // ring_ is in window coordinates; this moves it into the overlay's own, which may be
        // clipped smaller.
        const QRect r = ring_.translated(-pos());
        const int gold = FOCUS_RING_WIDTH;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        // Gold outside, the black line inside it, each as four filled bands.
        const auto frame = [&p](const QRect& outer, int width, const QColor& c) {
            p.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), c);
            p.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), c);
            p.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), c);
            p.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width), c);
        };
        frame(r, gold, hex_color(style::FOCUS_RING_GOLD));
        frame(r.adjusted(gold, gold, -gold, -gold), FOCUS_RING_GAP, hex_color(style::FOCUS_RING_EDGE));
    }

private:
    QRect ring_;
};

// Tracks whether the keyboard is in use and keeps the ring on the focused control. Watched widgets
// and queued updates keep it in place while things move.
class KeyboardFocus : public QObject {
public:
    KeyboardFocus() {
        qApp->installEventFilter(this);
        // Any widget gaining focus ends parking, so a re-enabled button never takes focus back
        // from it.
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr) parked_focus() = nullptr;
            update_ring();
        });
    }

    bool in_use = false;
    QPointer<QWidget> target;
    QPointer<FocusRingOverlay> overlay;
    QList<QPointer<QWidget>> watched;  // the target and its ancestors, for moves and resizes

    // Null unless the keyboard is in use and the focus widget is visible and reachable by Tab.
    QWidget* shown_target() const {
        QWidget* w = QApplication::focusWidget();
        if (!in_use || w == nullptr || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) return nullptr;
        return w;
    }

    void set_in_use(bool on) {
        if (in_use == on) return;
        in_use = on;
        update_ring();
    }

    void update_ring() {
        QWidget* w = shown_target();
        // When the target changes, the filters move from the old chain to the new target and each
        // ancestor up to its window.
        if (w != target) {
            for (const auto& o : watched)
                if (o) o->removeEventFilter(this);
            watched.clear();
            target = w;
            for (QWidget* a = w; a != nullptr; a = a->isWindow() ? nullptr : a->parentWidget()) {
                a->installEventFilter(this);
                watched.append(a);
            }
        }
        if (w == nullptr) {
            if (overlay) overlay->hide();
            return;
        }
        QWidget* window = w->window();
        // An overlay belongs to one window, so focus in another window gets a new overlay and the
        // old one is deleted later.
        if (!overlay || overlay->parentWidget() != window) {
            if (overlay) overlay->deleteLater();
            overlay = new FocusRingOverlay(window);
        }
        // The ring extends the ring width plus the gap beyond the control, so it never covers the
        // control.
        const int out = FOCUS_RING_WIDTH + FOCUS_RING_GAP;
        const QRect control(w->mapTo(window, QPoint(0, 0)), w->size());
        const QRect ring = control.adjusted(-out, -out, out, out);
        // Clipped where the control is: a scrolled view shows only part of its content.
        QRect visible = ring & window->rect();
        // Clips the ring to every scroll viewport between the control and the window.
        for (QWidget* a = w->parentWidget(); a != nullptr && a != window; a = a->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(a->parentWidget()); area && area->viewport() == a)
                visible &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
        overlay->place(ring, visible);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
                // Only events sent to the window object count, so each press is seen once, not
                // again at each widget.
                if (o->isWindowType()) {
                    switch (static_cast<QKeyEvent*>(e)->key()) {
                        case Qt::Key_Tab:
                        case Qt::Key_Backtab:
                        case Qt::Key_Left:
                        case Qt::Key_Right:
                        case Qt::Key_Up:
                        case Qt::Key_Down:
                            if (!in_use) {
                                set_in_use(true);
                                // The first key shows where the focus is rather than moving it.
                                if (shown_target() != nullptr) return true;
                            }
                            break;
                        default: break;
                    }
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // A click anywhere in a window hides the ring until the next navigation key.
                if (o->isWindowType()) set_in_use(false);
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
                // The overlay's own moves are ignored, since placing it would otherwise trigger
                // another update.
                if (!target.isNull() && o != overlay && watched.contains(qobject_cast<QWidget*>(o))) {
                    // After the toolkit has done with the change.
                    QMetaObject::invokeMethod(this, [this] { update_ring(); }, Qt::QueuedConnection);
                }
                break;
            default: break;
        }
        // Every other event passes through untouched.
        return false;
    }
};

// Created on first call once QApplication exists and owned by it; before that it returns null.
KeyboardFocus* keyboard_focus() {
    static QPointer<KeyboardFocus> instance;
    if (!instance && qApp != nullptr) {
        instance = new KeyboardFocus;
        instance->setParent(qApp);
    }
    return instance;
}

}  // namespace

// White against black gives 1.05 / 0.05 = 21, and a colour against itself gives 1.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Only forces creation, so the filter sees key presses from the start.
void install_keyboard_focus() { keyboard_focus(); }

QWidget* keyboard_focus_widget() {
    KeyboardFocus* k = keyboard_focus();
    return k ? k->shown_target() : nullptr;
}

bool keyboard_in_use() {
    KeyboardFocus* k = keyboard_focus();
    return k && k->in_use;
}

void set_keyboard_in_use(bool on) {
    if (KeyboardFocus* k = keyboard_focus()) k->set_in_use(on);
}

// Null while the ring is hidden.
QWidget* focus_ring_overlay() {
    KeyboardFocus* k = keyboard_focus();
    return k && k->overlay && k->overlay->isVisible() ? k->overlay.data() : nullptr;
}

// Gives each widget its field's name as its object name.
void name_by_field(std::initializer_list<FieldName> fields) {
    for (const FieldName& f : fields) f.widget->setObjectName(QLatin1String(f.name));
}

// Escape and Ctrl+W, each limited to this window so another window's key press does not close it.
void close_on_escape(QWidget* window) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
    }
}

namespace kit {

// Takes the length explicitly, so the view need not be null-terminated.
QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Returns the label so the call can sit inside a layout call.
QLabel* style_label(QLabel* label, const QFont& font, const Fg& fg, const Bg& bg) {
    label->setFont(font);
    set_background(label, bg.color);
    set_text_color(label, fg.color);
    return label;
}

QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const Fg& fg, const Bg& bg) {
    auto* l = new QLabel(text, parent);
    // Plain text, so markup characters are shown as they are.
    l->setTextFormat(Qt::PlainText);
    return style_label(l, font, fg, bg);
}

GameButton* make_button(QWidget* parent, const QString& text, const QFont& font, const Fg& fg, const Bg& bg) {
    auto* b = new GameButton(text, parent);
    b->setFont(font);
    b->set_colors(fg, bg);
    return b;
}

GameButton* make_close_button(QWidget* parent, QWidget* window, std::optional<int> relief_width) {
    // A fixed ten '0' widths on one line. A click closes window, which can be other than parent.
    GameButton* b = make_button(parent, texts::close_button(), game_font("Segoe UI", 10, true), Fg{style::WHITE}, Bg{style::CLOSE_BUTTON});
    if (relief_width) b->set_relief_width(*relief_width);  // before the size, which includes it
    b->set_size_in_chars(10, 1);
    QObject::connect(b, &QPushButton::clicked, window, [window] { window->close(); });
    return b;
}

// The stretch pushes the close button to the right end of the row, with a 2-pixel relief.
GameButton* add_close_row(QBoxLayout* root, QWidget* window, const char* object_name) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    GameButton* b = make_close_button(window, window, 2);
    b->setObjectName(QString::fromLatin1(object_name));
    row->addWidget(b);
    root->addLayout(row);
    return b;
}

}  // namespace kit

}  // namespace slot
