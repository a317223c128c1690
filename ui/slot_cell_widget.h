// One reel cell: a square canvas with a tile, the symbol image, a border and, for a multiplier
// wild, a badge. The cell decides nothing about the game; its caller says what to draw.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

#include "engine/types.h"
#include "ui/themes.h"

namespace slot {

class SlotCellWidget : public QWidget {
public:
    static constexpr int DEFAULT_SIZE = 110;

    explicit SlotCellWidget(QWidget* parent, int size = DEFAULT_SIZE);

    // Replaces everything drawn before: tile, image centred, border, badge. An image that is null
    // draws nothing of its own. Remembers sym and multiplier; the theme is read now, so a cell
    // drawn after set_theme takes the new colours.
    void render(Symbol sym, const QPixmap& img_obj, int multiplier = 1, bool highlight = false);
    // The colours of the next draws (MED until set); does not draw.
    void set_theme(const Theme& theme) { theme_ = &theme; }

    // Puts another image in place of the one drawn and keeps everything else (tile, border,
    // badge, highlight): for the symbol images that arrive after the window's first frame.
    void replace_image(const QPixmap& img_obj);

    // Side of the square, pixels.
    int side() const { return side_; }
    // The symbol and multiplier of the last draw: empty and 1 until the first draw.
    const std::optional<Symbol>& current_symbol() const { return current_symbol_; }
    int multiplier() const { return multiplier_; }

    // What the canvas holds now, for tests and for the paint: at most five items.
    struct Items {
        bool drawn = false;
        QColor tile;
        QPixmap image;  // shared, never copied pixel by pixel
        QColor border;
        int border_width = 0;
        bool badge = false;
        QColor badge_color;
        QString badge_text;
    };
    const Items& items() const { return items_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int side_;
    std::optional<Symbol> current_symbol_;
    int multiplier_ = 1;
    Items items_;
    const Theme* theme_ = &theme_for(DEFAULT_BRIGHTNESS);
};

}  // namespace slot
