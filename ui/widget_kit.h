// The few widget kinds of the game's windows, drawn the same on every platform: buttons with
// their own colours, relief and pressed colour, sized in characters and lines; labels that shrink
// their font rather than cut a text off; colour helpers for frames and labels.
#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "ui/style.h"

namespace slot {

// Background of a frame or label (with bevel shades derived from it) and, optionally, its text.
void set_background(QWidget* w, const QColor& bg);
void set_text_color(QWidget* w, const QColor& fg);

enum class Relief { flat, raised, sunken, ridge, groove };
// A frame's border by relief and total width in pixels.
void set_border(QFrame* frame, Relief relief, int width);

// Couples a free-standing scroll bar both ways to a view's own vertical bar, so the view can keep
// its bar hidden while the layout places this one where it wants.
void couple_scroll_bar(QScrollBar* outer, QScrollBar* view_bar);

// Texts with colour emoji beside their words. The emoji font's glyphs fill only part of their em
// box, so at the text's size they look like specks; these draw every emoji with the emoji font at
// the size that makes its ink as tall as the text's letters (ascent, within 1.3-1.4 capitals),
// centred on the capitals, and leave the words in the given font. A text without emoji is drawn
// exactly as QPainter::drawText draws it.
bool is_emoji(char32_t code_point);
void draw_text_with_emoji(QPainter& p, const QRect& rect, int flags, const QString& text, const QFont& font);
// Width of the widest line of text as draw_text_with_emoji lays it out, whole pixels.
int text_with_emoji_width(const QString& text, const QFont& font);

// A label that draws its emoji with draw_text_with_emoji (plain text only).
class EmojiLabel : public QLabel {
public:
    EmojiLabel(const QString& text, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button in the game's own colours. The keyboard reaches it (Tab), the mouse never gives it
// focus, so a mouse player's window looks as it always did; Space and Return press it. A button
// that is disabled while it has the focus keeps its place: the focus is parked rather than passed
// on, and comes back when the button is enabled again and nothing else took it meanwhile (SPIN is
// disabled during every spin, and the player expects to press it again).
class GameButton : public QPushButton {
public:
    GameButton(const QString& text, QWidget* parent);

    void set_colors(const Fg& foreground, const Bg& background);
    void set_background(const QColor& background);
    void set_pressed_background(const QColor& background) { pressed_bg_ = background; update(); }
    // Width of the raised border; 0 draws a flat button.
    void set_relief_width(int px);
    // Inner margin around the text.
    void set_padding(int horizontal, int vertical);
    // Fixed size: `chars` widths of "0" in the button's font and `lines` text lines, widened to
    // the widest of the texts the button will ever show so that none is cut off. chars 0 sizes to
    // the texts alone.
    void set_size_in_chars(int chars, int lines, const QStringList& texts = {});
    // Takes the focus now, or, while disabled, as soon as it is enabled (the focus its window
    // holds meanwhile is let go).
    void take_focus();
    // A disabled button shows its text colour faded towards its background.
    void set_dim_when_disabled(bool dim) { dim_when_disabled_ = dim; update(); }

    QColor background() const { return bg_; }
    QColor foreground() const { return fg_; }
    QColor pressed_background() const { return pressed_bg_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QColor bg_{hex_color(style::TOOLKIT_BUTTON)};
    QColor fg_{hex_color(style::BLACK)};
    QColor pressed_bg_;
    int relief_ = 2;
    int pad_x_ = 4;
    int pad_y_ = 2;
    bool dim_when_disabled_ = false;
    QSize fixed_;
};

// A label of a width fixed by its container: with shrink_to_fit its font steps down (never
// below 6 points) while its text is wider than the label, so a long text is never cut off. Without
// it the label is an ordinary natural-size label.
class FitLabel : public QLabel {
public:
    FitLabel(const QString& text, QWidget* parent);
    void set_base_font(const QFont& font);
    void set_text(const QString& text);
    void set_shrink_to_fit(bool on);
    const QFont& base_font() const { return base_font_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QFont base_font_;
    bool shrink_ = false;
};

// ---- Keyboard focus ---------------------------------------------------------------------------
// The focus ring: 2 px of the title's gold outside the focused control, with a 1 px black line
// between it and the control, so it stands out against every button colour (the gold against the
// dark ones and the window backgrounds, the black against the bright ones). It is drawn only while
// the player moves through the controls with the keyboard (Tab, Shift+Tab, the arrows) and goes
// with the next mouse press, so a mouse player never sees it; one overlay for the whole program,
// in every window. Its colours are style::FOCUS_RING_GOLD and style::FOCUS_RING_EDGE.
inline constexpr int FOCUS_RING_WIDTH = 2;  // the gold
inline constexpr int FOCUS_RING_GAP = 1;    // the black line between the gold and the control

// WCAG contrast ratio of two colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);

// Starts the focus ring for the whole program (once; later calls do nothing). Needs a QApplication.
void install_keyboard_focus();
// The control the ring marks now, or null: the focus widget while the keyboard is in use.
QWidget* keyboard_focus_widget();
// Whether the keyboard is in use: a Tab, Shift+Tab or arrow key came after the last mouse press.
bool keyboard_in_use();
// Marks the keyboard as in use (a window that moves the focus by keys of its own).
void set_keyboard_in_use(bool on);
// The ring's overlay while it is shown, for tests; null otherwise.
QWidget* focus_ring_overlay();

// Gives each widget the name of the field that holds it as its objectName, by which tests and
// tools find the widgets a window keeps private.
struct FieldName {
    QWidget* widget;
    const char* name;
};
void name_by_field(std::initializer_list<FieldName> fields);

// Escape and Ctrl+W close the window (a dialog is rejected).
void close_on_escape(QWidget* window);

// The small builders every window uses. In a namespace of their own, so that a file can still
// hold helpers of the same name while it moves over to these.
namespace kit {

// A text of the game (UTF-8) for the toolkit.
QString qs(std::string_view utf8);

// A label's font, its text colour and its background; returns the label.
QLabel* style_label(QLabel* label, const QFont& font, const Fg& fg, const Bg& bg);
// A plain-text label with its font and colours (text, then background).
QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const Fg& fg, const Bg& bg);
inline QLabel* make_label(QWidget* parent, std::string_view text, const QFont& font, const Fg& fg, const Bg& bg) {
    return make_label(parent, qs(text), font, fg, bg);
}
inline QLabel* make_label(QWidget* parent, const char* text, const QFont& font, const Fg& fg, const Bg& bg) {
    return make_label(parent, qs(text), font, fg, bg);
}
// A game button with its font and colours (text, then background).
GameButton* make_button(QWidget* parent, const QString& text, const QFont& font, const Fg& fg, const Bg& bg);
inline GameButton* make_button(QWidget* parent, std::string_view text, const QFont& font, const Fg& fg, const Bg& bg) {
    return make_button(parent, qs(text), font, fg, bg);
}
inline GameButton* make_button(QWidget* parent, const char* text, const QFont& font, const Fg& fg, const Bg& bg) {
    return make_button(parent, qs(text), font, fg, bg);
}
// The Close button of the game's windows (ten characters wide, with the given relief or the
// button's own), closing window when pressed.
GameButton* make_close_button(QWidget* parent, QWidget* window, std::optional<int> relief_width = std::nullopt);
// A row at the foot of root with window's Close button at its right, named object_name.
GameButton* add_close_row(QBoxLayout* root, QWidget* window, const char* object_name);

}  // namespace kit

}  // namespace slot
