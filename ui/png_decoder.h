// The PNG decoder module: a shared object of ours that the game opens at run time, on a background
// thread, so that the image library and the hundred-odd libraries it pulls in are not loaded
// before main. Plain C entry points only: no toolkit and no image library types cross it.
#pragma once

// Sources beyond these are refused before any pixel is decoded: a tiny file may declare an
// enormous image, and decoding it would stall the start for nothing.
inline constexpr int MAX_SOURCE_SIDE = 8192;
inline constexpr long long MAX_SOURCE_PIXELS = 4096LL * 4096LL;
inline constexpr long long MAX_SOURCE_FILE_BYTES = 64LL * 1024 * 1024;

extern "C" {
// Sets the image library up; called once before the first decode. Returns 0 when it is usable.
using SlotPngInitFn = int (*)();
// Reads the PNG file at `path`, converts it to 8-bit RGBA and resizes it with the Lanczos filter
// to exactly width by height (stretched). Writes width * height * 4 bytes of RGBA, not
// premultiplied, row by row into `out`. Returns 0 on success; anything else leaves `out` undefined
// (file missing, not a PNG, truncated, too large). Safe to call from several threads at once.
using SlotPngDecodeFn = int (*)(const char* path, int width, int height, unsigned char* out);
// Why the last failed decode on the calling thread failed ("" after a success); valid until the
// thread's next decode.
using SlotPngLastErrorFn = const char* (*)();
}

inline constexpr const char* SLOT_PNG_INIT_SYMBOL = "slot_png_init";
inline constexpr const char* SLOT_PNG_DECODE_SYMBOL = "slot_png_decode_scaled";
inline constexpr const char* SLOT_PNG_LAST_ERROR_SYMBOL = "slot_png_last_error";
