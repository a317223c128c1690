// The only file that talks to the image library: the PNG decoder module (see png_decoder.h).
#include <vips/vips8>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "ui/png_decoder.h"

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

int init_once() {
    static std::once_flag once;
    static int status = -1;
    std::call_once(once, [] {
        status = vips_init("pingpong_slot") == 0 ? 0 : -1;
        // Thirteen small images once: no operation cache to keep alive, no worker pool needed
        // (the caller decodes several images side by side instead).
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        // A bad asset is shown as the blank tile; the library's own warnings would only be noise.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), ignore_log,
                          nullptr);
    });
    return status;
}

// Any decoded PNG (grey, grey+alpha, RGB, RGBA, 8 or 16 bit, palette) as 8-bit sRGB with alpha.
vips::VImage to_rgba8(vips::VImage img) {
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
        img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() == 1) img = img.bandjoin({img, img});
    if (img.bands() == 2) img = img.extract_band(0).bandjoin({img.extract_band(0), img.extract_band(0), img.extract_band(1)});
    if (img.bands() == 3) img = img.bandjoin_const({255.0});
    if (img.bands() > 4) img = img.extract_band(0, vips::VImage::option()->set("n", 4));
    return img;
}

// Why the last decode on this thread failed, for the caller to log (this module has no log).
thread_local std::string last_error;

int fail(std::string why) {
    last_error = std::move(why);
    return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int slot_png_init() { return init_once(); }

extern "C" __attribute__((visibility("default"))) const char* slot_png_last_error() { return last_error.c_str(); }

extern "C" __attribute__((visibility("default"))) int slot_png_decode_scaled(const char* path, int width, int height,
                                                                              unsigned char* out) {
    last_error.clear();
    if (path == nullptr || out == nullptr || width <= 0 || height <= 0) return fail("bad arguments");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail("not a file");
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec || bytes == 0 || bytes > static_cast<std::uintmax_t>(MAX_SOURCE_FILE_BYTES))
        return fail("empty or larger than the limit");
    if (init_once() != 0) return fail("the image library did not start");
    try {
        // Only the header is read here; pixels are decoded as the pipeline pulls them.
        vips::VImage img = vips::VImage::pngload(path, vips::VImage::option()
                                                           ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                           ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        const int w = img.width();
        const int h = img.height();
        if (w <= 0 || h <= 0 || w > MAX_SOURCE_SIDE || h > MAX_SOURCE_SIDE ||
            static_cast<long long>(w) * h > MAX_SOURCE_PIXELS)
            return fail("image larger than the limit");

        img = to_rgba8(img);
        // Filtering premultiplied colour keeps the colour of transparent pixels out of the edges.
        // The small result is made once in memory: left in the pipeline, the steps after it
        // would have the filter run again for their overlapping regions (twice the time).
        img = img.premultiply()
                  .resize(static_cast<double>(width) / w, vips::VImage::option()
                                                              ->set("vscale", static_cast<double>(height) / h)
                                                              ->set("kernel", VIPS_KERNEL_LANCZOS3))
                  .copy_memory()
                  .unpremultiply();
        img = (img + 0.5).cast(VIPS_FORMAT_UCHAR);
        // The scale factors can round one pixel short or over: pin the exact size.
        if (img.width() != width || img.height() != height)
            img = img.embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));

        std::size_t len = 0;
        void* mem = img.write_to_memory(&len);
        const bool ok = mem != nullptr && len == static_cast<std::size_t>(width) * height * 4;
        if (ok) std::memcpy(out, mem, len);
        g_free(mem);
        return ok ? 0 : fail("the resized image could not be read back");
    } catch (const vips::VError& e) {
        // The library's own text says what was wrong with the file (truncated, not a PNG, ...).
        std::string why = e.what();
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        vips_error_clear();
        return fail(why.empty() ? std::string("the image library refused it") : why);
    }
}
