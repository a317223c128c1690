// The ink of each colour emoji as the emoji font draws it. The emoji font's glyphs sit in their em
// box at very different sizes, so each emoji is measured by drawing it once at a pixel size and
// screen scale. That drawing (a bitmap glyph decoded and scaled) is a good part of the window's
// construction, so the measurements are kept for the process and, through a small file in the
// user's cache folder, from one start to the next.
#pragma once

#include <QRectF>
#include <QString>
#include <filesystem>

namespace slot {

// The size whose ink decides how large an emoji is drawn.
inline constexpr int EMOJI_INK_REF_PX = 128;

// The ink of `emoji` drawn with the emoji font at pixel_size on a screen of scale dpr, relative to
// the pen on the baseline, in logical pixels; an em square standing on the baseline when the font
// draws nothing for it. Measured once per process (or taken from the loaded file).
QRectF emoji_ink(const QString& emoji, int pixel_size = EMOJI_INK_REF_PX, qreal dpr = 1.0);

// The file of kept measurements in a cache folder: emoji-ink.txt.
std::filesystem::path emoji_ink_file(const std::filesystem::path& cache_dir);

// Takes the measurements of `file` when they were made with this toolkit version and this emoji
// font (its name and header); false, taking nothing, for a missing, damaged or foreign file.
bool load_emoji_ink(const std::filesystem::path& file);

// Writes every measurement of this process to `file` (its folder made private when missing, the
// file replaced through a temporary file and a rename) when some were made since the last load or
// save; false when that write failed. Nothing new: nothing written, true.
bool save_emoji_ink(const std::filesystem::path& file);

}  // namespace slot
