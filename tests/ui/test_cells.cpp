// A reel cell's drawing, read back from its pixels: tile, image, border and badge in every theme.
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "ui/slot_cell_widget.h"
#include "ui/themes.h"

namespace slot {
namespace {

// Names one pixel as upper-case "#RRGGBB", with alpha left out, so it can be compared with the
// upper-case strings in the tests.
QString hex_at(const QImage& img, int x, int y) { return img.pixelColor(x, y).name(QColor::HexRgb).toUpper(); }

// Reads back what the widget actually paints, at its own size, through grab().
QImage draw(SlotCellWidget& cell) { return cell.grab().toImage(); }

class Cells : public ::testing::Test {};

// Each row fixes a theme brightness, symbol, multiplier and highlight, and names the colours
// expected back. The three highlighted TABLE rows, at brightness 0, 1 and 2, expect one tile and
// border pair, so the highlight replaces the theme's colours. A badge is expected only for WILD
// with a multiplier above 1, and its colour differs between x3 and x5. COIN x3 and GOLD_BALL x10
// expect no badge.
TEST_F(Cells, TileBorderAndBadgeByCase) {
    const struct {
        int brightness;
        Symbol sym;
        int mult;
        bool highlight;
        const char* tile;
        const char* border;
        const char* badge;  // nullptr: no badge
        // Expected label of the badge; it is checked only for rows whose badge is set.
        const char* badge_text;
    } cases[] = {
        {1, Symbol::COIN, 1, false, "#0A1F16", "#16432B", nullptr, ""},
        {0, Symbol::COIN, 1, false, "#050F0A", "#0E291B", nullptr, ""},
        {2, Symbol::COIN, 1, false, "#143D2A", "#2E7D52", nullptr, ""},
        {0, Symbol::TABLE, 1, true, "#332204", "#FFD700", nullptr, ""},
        {1, Symbol::TABLE, 1, true, "#332204", "#FFD700", nullptr, ""},
        {2, Symbol::TABLE, 1, true, "#332204", "#FFD700", nullptr, ""},
        {1, Symbol::WILD, 1, false, "#0A1F16", "#16432B", nullptr, ""},
        {1, Symbol::WILD, 2, false, "#0A1F16", "#16432B", "#D500F9", "2x"},
        {1, Symbol::WILD, 3, false, "#0A1F16", "#16432B", "#D500F9", "3x"},
        {1, Symbol::WILD, 5, true, "#332204", "#FFD700", "#E91E63", "5x"},
        {0, Symbol::WILD, 10, false, "#050F0A", "#0E291B", "#E91E63", "10x"},
        {1, Symbol::COIN, 3, false, "#0A1F16", "#16432B", nullptr, ""},
        {1, Symbol::GOLD_BALL, 10, true, "#332204", "#FFD700", nullptr, ""},
    };
    for (const auto& c : cases) {
        // All rows share one loop body, so each failure is tagged with the inputs of its row.
        SCOPED_TRACE(testing::Message() << "theme " << c.brightness << " sym " << static_cast<int>(c.sym) << " x"
                                        << c.mult << (c.highlight ? " highlighted" : ""));
        // A new cell for each row, so nothing from an earlier render carries into the next one.
        SlotCellWidget cell(nullptr);
        cell.set_theme(theme_for(c.brightness));
        cell.render(c.sym, QPixmap(), c.mult, c.highlight);
        EXPECT_EQ(cell.current_symbol(), c.sym);
        EXPECT_EQ(cell.multiplier(), c.mult) << "the multiplier is remembered even without a badge";
        const QImage img = draw(cell);
        // The default side is 110, and every coordinate below assumes it.
        ASSERT_EQ(img.size(), QSize(110, 110));
        // Left edge at mid height: the border line is centred on x = 2.
        if (c.highlight) {
            // A highlighted border is four pixels wide about x = 2, covering x 0 to 3. It mirrors
            // on the right as 106 to 109.
            for (int x : {0, 1, 2, 3}) EXPECT_EQ(hex_at(img, x, 55), c.border) << x;
            for (int x : {4, 5, 55}) EXPECT_EQ(hex_at(img, x, 55), c.tile) << x;
            for (int x : {106, 109}) EXPECT_EQ(hex_at(img, x, 55), c.border) << x;
        } else {
            // An unhighlighted border is two pixels wide, covering only x 1 and 2 (and 107 and 108
            // on the right), so x 0 and 3 still show the tile.
            for (int x : {1, 2}) EXPECT_EQ(hex_at(img, x, 55), c.border) << x;
            for (int x : {0, 3, 5, 55}) EXPECT_EQ(hex_at(img, x, 55), c.tile) << x;
            for (int x : {107, 108}) EXPECT_EQ(hex_at(img, x, 55), c.border) << x;
        }
        // Rows 1 and 108 lie inside both the thin and the thick line, so the top and bottom checks
        // hold for every row.
        EXPECT_EQ(hex_at(img, 55, 1), c.border);
        EXPECT_EQ(hex_at(img, 55, 108), c.border);
        // Badge: a box from (60, 5) to (105, 30) outlined in white, the text white on it.
        if (c.badge) {
            EXPECT_TRUE(cell.items().badge);
            EXPECT_EQ(cell.items().badge_text, QString::fromLatin1(c.badge_text));
            // (62, 7) and (103, 28) are the box's corners just inside its outline, so they show
            // the badge fill.
            EXPECT_EQ(hex_at(img, 62, 7), c.badge);
            EXPECT_EQ(hex_at(img, 103, 28), c.badge);
            // These are the midpoints of the four sides of the box, so all of them must be white.
            EXPECT_EQ(hex_at(img, 60, 17), "#FFFFFF");
            EXPECT_EQ(hex_at(img, 105, 17), "#FFFFFF");
            EXPECT_EQ(hex_at(img, 83, 5), "#FFFFFF");
            EXPECT_EQ(hex_at(img, 83, 30), "#FFFFFF");
            // Counts light pixels inside the box instead of matching a glyph shape. Any lightness
            // above 200 counts as text ink, so more than 20 such pixels shows the label was
            // painted.
            int white = 0;
            for (int y = 8; y < 28; ++y)
                for (int x = 64; x < 102; ++x)
                    if (img.pixelColor(x, y).lightness() > 200) ++white;
            EXPECT_GT(white, 20) << "the multiplier text is drawn";
        } else {
            EXPECT_FALSE(cell.items().badge);
            // Without a badge, both a corner of the badge box and its centre show the plain tile.
            EXPECT_EQ(hex_at(img, 62, 7), c.tile);
            EXPECT_EQ(hex_at(img, 83, 17), c.tile);
        }
    }
}

// A 98-pixel image in a 110-pixel cell leaves (110 - 98) / 2 = 6 pixels on each side. The image
// therefore covers x and y from 6 to 103, and pixels 5 and 104 stay tile.
TEST_F(Cells, ImageCentredAndTileAroundIt) {
    QImage red(98, 98, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor("#FF0000"));
    SlotCellWidget cell(nullptr);
    cell.render(Symbol::RED_CARD, QPixmap::fromImage(red), 1, false);
    const QImage img = draw(cell);
    for (int x : {6, 55, 103}) EXPECT_EQ(hex_at(img, x, 55), "#FF0000") << x;
    for (int y : {6, 55, 103}) EXPECT_EQ(hex_at(img, 55, y), "#FF0000") << y;
    // No theme is set here, yet the tile matches the brightness 1 row of the table.
    EXPECT_EQ(hex_at(img, 5, 55), "#0A1F16");
    EXPECT_EQ(hex_at(img, 104, 55), "#0A1F16");
    EXPECT_EQ(hex_at(img, 55, 5), "#0A1F16");

    // A half-transparent image shows the tile through it.
    QImage glass(98, 98, QImage::Format_ARGB32_Premultiplied);
    glass.fill(QColor(255, 255, 255, 0));
    // With the highlight on, the centre behind an alpha-0 image shows the highlighted tile colour,
    // so the image is painted over the tile.
    cell.render(Symbol::RED_CARD, QPixmap::fromImage(glass), 1, true);
    EXPECT_EQ(hex_at(draw(cell), 55, 55), "#332204");
}

// An image decoded for a high-density screen carries twice the pixels and is placed by its size
// in the window: the same square from (6, 6) to (104, 104).
TEST_F(Cells, DenseImageTakesTheSameSquare) {
    // With a pixel ratio of 2.0, 196 device pixels measure 98 logical pixels, which gives the same
    // 6 to 103 square as the plain 98-pixel image.
    QImage dense(196, 196, QImage::Format_ARGB32_Premultiplied);
    dense.fill(QColor("#0000FF"));
    QPixmap pm = QPixmap::fromImage(dense);
    pm.setDevicePixelRatio(2.0);
    SlotCellWidget cell(nullptr);
    cell.render(Symbol::COIN, pm, 1, false);
    const QImage img = draw(cell);
    for (int x : {6, 55, 103}) EXPECT_EQ(hex_at(img, x, 55), "#0000FF") << x;
    for (int x : {5, 104}) EXPECT_EQ(hex_at(img, x, 55), "#0A1F16") << x;
    EXPECT_EQ(hex_at(img, 55, 5), "#0A1F16");
    EXPECT_EQ(hex_at(img, 55, 104), "#0A1F16");
}

// Images that arrive after the first frame go into the cells as they stand: highlight and badge stay.
TEST_F(Cells, ReplacedImageKeepsTheRestOfTheDraw) {
    SlotCellWidget cell(nullptr);
    // replace_image swaps only the picture: the symbol, multiplier, highlight and badge set here
    // must all survive it.
    cell.render(Symbol::WILD, QPixmap(), 5, true);
    QImage green(98, 98, QImage::Format_ARGB32_Premultiplied);
    green.fill(QColor("#00FF00"));
    cell.replace_image(QPixmap::fromImage(green));
    const QImage img = draw(cell);
    // (30, 55) lies inside the image square and away from the badge box.
    EXPECT_EQ(hex_at(img, 30, 55), "#00FF00");
    EXPECT_EQ(hex_at(img, 0, 55), "#FFD700") << "still highlighted";
    EXPECT_EQ(hex_at(img, 62, 7), "#E91E63") << "still badged";
    EXPECT_EQ(cell.current_symbol(), Symbol::WILD);
    EXPECT_EQ(cell.multiplier(), 5);
}

TEST_F(Cells, UndrawnCellShowsItsBackgroundAndEveryDrawReplacesTheLast) {
    SlotCellWidget cell(nullptr);
    // Before any render the cell has no symbol, a multiplier of 1 and a side of 110.
    EXPECT_FALSE(cell.current_symbol().has_value());
    EXPECT_EQ(cell.multiplier(), 1);
    EXPECT_EQ(cell.side(), 110);
    EXPECT_EQ(hex_at(draw(cell), 55, 55), "#0A1F16");

    cell.render(Symbol::WILD, QPixmap(), 10, true);
    // A second render without badge or highlight clears both, so render replaces the whole draw
    // and does not merge with the one before.
    cell.render(Symbol::NET, QPixmap(), 1, false);
    const QImage img = draw(cell);
    EXPECT_EQ(hex_at(img, 62, 7), "#0A1F16") << "the old badge is gone";
    EXPECT_EQ(hex_at(img, 0, 55), "#0A1F16") << "the old highlight is gone";
    EXPECT_EQ(cell.current_symbol(), Symbol::NET);

    // The second argument sets the side. The badge box keeps its place from the right edge, with
    // its left at side - 50: 60 for 110 and 10 for 60. So (12, 7) is the same corner as (62, 7).
    SlotCellWidget small(nullptr, 60);
    small.render(Symbol::WILD, QPixmap(), 2, false);
    const QImage s = draw(small);
    ASSERT_EQ(s.size(), QSize(60, 60));
    EXPECT_EQ(hex_at(s, 12, 7), "#D500F9") << "the badge follows the size: from (s-50, 5)";
}

}  // namespace
}  // namespace slot
