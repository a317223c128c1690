// The symbol images: each PNG decoded and scaled once at start, never during a draw.
//
// The decoding is done by the PNG decoder module (png_decoder.h), opened on a background thread:
// begin_symbol_image_load(), called by main once the toolkit is up, reads the set from the user's
// cache (symbol_cache.h) or, when that is missing or stale, opens the module and starts the
// thirteen decodes, side by side, while the rest of the start runs; the window takes the set when
// it is done, and does not hold its first frame back for it.
#pragma once

#include <QFuture>
#include <QIcon>
#include <QImage>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"
#include "ui/png_decoder.h"

namespace slot {

inline constexpr const char* ASSET_DIR = "assets";
// The images' size in the window, in device-independent pixels.
inline constexpr int SYMBOL_IMAGE_SIZE = 98;
// The tile that stands for an image that is missing or cannot be read.
inline constexpr int MISSING_IMAGE_RGBA[4] = {20, 45, 30, 255};

// Where the symbol images are read from: "assets" in the working directory when that folder
// holds at least one of the 13 images (a game started in its project folder), otherwise the
// installed images beside the program (<prefix>/share/pingpong-slot/assets for
// <prefix>/bin/pingpong_slot) when that folder exists, otherwise "assets" again, so that every
// symbol shows as the solid tile.
std::filesystem::path find_asset_dir();
// The same for a program in `program_dir`.
std::filesystem::path find_asset_dir(const std::filesystem::path& program_dir);

// The window icon's sizes: enough for title bars, task bars and switchers. Every size goes into
// the window's _NET_WM_ICON as raw pixels when it is mapped, so the large ones are left to the
// desktop, which reads them from the icon theme.
inline constexpr int WINDOW_ICON_SIZES[] = {16, 24, 32, 48, 64, 128};

// The window icon's PNG files that exist, smallest first: the installed icon
// (<prefix>/share/icons/hicolor/<n>x<n>/apps/<app id>.png for <prefix>/bin/pingpong_slot), or the
// project's assets/icon/<n>.png for a program of the build folder (make run).
std::vector<std::filesystem::path> window_icon_files(const std::filesystem::path& program_dir);
// The icon of the running program's files; an empty icon when there are none.
QIcon window_icon();

// Whether `dir` holds at least one "{symbol id}.png" file.
bool holds_a_symbol_image(const std::filesystem::path& dir);

// A module of the game (a shared object it opens with dlopen) by its file name:
// <prefix>/lib/pingpong-slot/ for an installed program, the build folder's copy for a program run
// from the build folder.
std::filesystem::path program_module_path(std::string_view file_name);
// The decoder module's file.
std::filesystem::path png_decoder_module_path();

// Starts opening the decoder module on a background thread and returns at once. Later calls do
// nothing. Anything that decodes waits for it (and starts it when nobody did).
void prepare_png_decoder();

// Whether the decoder module could be opened (waits for it). Without it every image is the tile.
bool png_decoder_available();

// Reads a PNG file, converts it to 8-bit RGBA and resizes it with the Lanczos filter to exactly
// width by height (stretched, the aspect ratio is not kept). The result is in the toolkit's
// premultiplied format, ready to draw. A null image when the file cannot be read or decoded,
// is not a PNG, is truncated, or is too large.
QImage load_scaled_png(const std::filesystem::path& path, int width, int height);

// A solid, fully opaque image of the missing-image colour.
QImage missing_image_tile(int width, int height);

// The side in device pixels of a symbol image on a screen of the given device pixel ratio.
int symbol_pixel_size(double device_pixel_ratio);

using SymbolImages = std::array<QImage, SYMBOL_COUNT>;

// The 13 symbol images, indexed by Symbol: "{dir}/{symbol id}.png" scaled to pixel_size square,
// or the solid tile when that file is missing or unusable. Decodes on several threads. Never throws.
SymbolImages load_symbol_images(const std::filesystem::path& dir = ASSET_DIR, int pixel_size = SYMBOL_IMAGE_SIZE);

// The same set, taken from the cache file for pixel_size in `cache_dir` when that still matches
// every source, otherwise decoded and then written there (quietly skipped when it cannot be).
// An empty cache_dir: decoded, nothing written.
SymbolImages load_symbol_images_cached(const std::filesystem::path& dir, int pixel_size,
                                       const std::filesystem::path& cache_dir);

// Starts load_symbol_images_cached(dir, pixel_size, symbol_cache_dir()) on a background thread
// and returns at once; the result waits for take_pending_symbol_images. Does nothing while another load waits there.
void begin_symbol_image_load(const std::filesystem::path& dir, int pixel_size);

// Puts a load that some other code runs in that place (begin_symbol_image_load does; tests hand
// in a load they finish themselves).
void set_pending_symbol_images(const std::filesystem::path& dir, int pixel_size, QFuture<SymbolImages> images);

// The waiting load when it was begun for the same folder and size, handed out once, finished or
// not; nothing otherwise (a load for another folder or size is dropped).
std::optional<QFuture<SymbolImages>> take_pending_symbol_images(const std::filesystem::path& dir, int pixel_size);

// Waits until a begun load has finished, its cache write included. For the start-up probe, which
// ends its process abruptly right after the first frame.
void wait_for_symbol_image_load();

}  // namespace slot
