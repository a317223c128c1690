// The symbol images: each PNG decoded and scaled once at start, never during a draw.
#pragma once

#include <QImage>
#include <array>
#include <filesystem>
#include <string>

#include "engine/types.h"

namespace slot {

inline constexpr const char* ASSET_DIR = "assets";
inline constexpr int SYMBOL_IMAGE_SIZE = 98;
// The tile that stands for an image that is missing or cannot be read.
inline constexpr int MISSING_IMAGE_RGBA[4] = {20, 45, 30, 255};

// Sources beyond these are refused before any pixel is decoded: a tiny file may declare an
// enormous image, and decoding it would stall the start for nothing.
inline constexpr int MAX_SOURCE_SIDE = 8192;
inline constexpr long long MAX_SOURCE_PIXELS = 4096LL * 4096LL;
inline constexpr long long MAX_SOURCE_FILE_BYTES = 64LL * 1024 * 1024;

// Reads a PNG file, converts it to 8-bit RGBA and resizes it with the Lanczos filter to exactly
// width by height (stretched, the aspect ratio is not kept). The result is in the toolkit's
// premultiplied format, ready to draw. A null image when the file cannot be read or decoded,
// is not a PNG, is truncated, or is too large.
QImage load_scaled_png(const std::filesystem::path& path, int width, int height);

// A solid, fully opaque image of the missing-image colour.
QImage missing_image_tile(int width, int height);

// The 13 symbol images, indexed by Symbol: "{dir}/{symbol id}.png" scaled to 98 by 98, or the
// solid tile when that file is missing or unusable. Never throws.
std::array<QImage, SYMBOL_COUNT> load_symbol_images(const std::filesystem::path& dir = ASSET_DIR);

}  // namespace slot
