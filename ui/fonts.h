// The game's fonts. Its texts were designed for Segoe UI, Arial, Arial Black, Impact and Consolas;
// each is mapped explicitly to the nearest family installed by the project (Open Sans, Liberation
// Sans, DejaVu Sans Bold, DejaVu Sans Condensed Bold, DejaVu Sans Mono), with Noto Color Emoji
// behind every one of them so the emoji of the texts draw in colour.
#pragma once

#include <QFont>
#include <QStringList>
#include <string_view>

namespace slot {

// A font by its design family, size in points and weight.
QFont game_font(std::string_view design_family, int point_size, bool bold = false);

// The installed families that stand for a design family, in order of preference, emoji last.
QStringList font_families_for(std::string_view design_family);

// The colour emoji font alone, at a size in pixels: for drawing an emoji larger than its text.
QFont emoji_font(int pixel_size);

// Characters per width unit and lines per height unit of a font: a width counted in characters
// is this many pixels per character (the advance of "0"), a height in lines this many pixels.
int char_width_px(const QFont& font);
int line_height_px(const QFont& font);

}  // namespace slot
