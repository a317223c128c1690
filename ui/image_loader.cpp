// The only file that talks to the image library.
#include <vips/vips8>

#include "ui/image_loader.h"

#include <cstring>
#include <mutex>
#include <system_error>

#include "engine/symbols.h"

namespace slot {

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void ensure_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("pingpong_slot");
        // Thirteen small images once: no operation cache to keep alive, no worker pool needed.
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        // A bad asset is shown as the blank tile; the library's own warnings would only be noise.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), ignore_log,
                          nullptr);
    });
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

}  // namespace

QImage load_scaled_png(const std::filesystem::path& path, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec || bytes == 0 || bytes > static_cast<std::uintmax_t>(MAX_SOURCE_FILE_BYTES)) return {};

    ensure_vips();
    try {
        // Only the header is read here; pixels are decoded as the pipeline pulls them.
        vips::VImage img = vips::VImage::pngload(path.c_str(), vips::VImage::option()
                                                                   ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                                   ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        const int w = img.width();
        const int h = img.height();
        if (w <= 0 || h <= 0 || w > MAX_SOURCE_SIDE || h > MAX_SOURCE_SIDE ||
            static_cast<long long>(w) * h > MAX_SOURCE_PIXELS)
            return {};

        img = to_rgba8(img);
        // Filtering premultiplied colour keeps the colour of transparent pixels out of the edges.
        img = img.premultiply()
                  .resize(static_cast<double>(width) / w, vips::VImage::option()
                                                              ->set("vscale", static_cast<double>(height) / h)
                                                              ->set("kernel", VIPS_KERNEL_LANCZOS3))
                  .unpremultiply();
        img = (img + 0.5).cast(VIPS_FORMAT_UCHAR);
        // The scale factors can round one pixel short or over: pin the exact size.
        if (img.width() != width || img.height() != height)
            img = img.embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));

        size_t len = 0;
        void* mem = img.write_to_memory(&len);
        if (mem == nullptr || len != static_cast<size_t>(width) * height * 4) {
            g_free(mem);
            return {};
        }
        QImage out(width, height, QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.scanLine(y), static_cast<const unsigned char*>(mem) + static_cast<size_t>(y) * width * 4,
                        static_cast<size_t>(width) * 4);
        g_free(mem);
        return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

QImage missing_image_tile(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(MISSING_IMAGE_RGBA[0], MISSING_IMAGE_RGBA[1], MISSING_IMAGE_RGBA[2], MISSING_IMAGE_RGBA[3]));
    return img;
}

std::array<QImage, SYMBOL_COUNT> load_symbol_images(const std::filesystem::path& dir) {
    std::array<QImage, SYMBOL_COUNT> images;
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        const auto sym = static_cast<Symbol>(i);
        const std::filesystem::path path = dir / (std::string(symbol_id(sym)) + ".png");
        QImage img = load_scaled_png(path, SYMBOL_IMAGE_SIZE, SYMBOL_IMAGE_SIZE);
        images[static_cast<std::size_t>(i)] = img.isNull() ? missing_image_tile(SYMBOL_IMAGE_SIZE, SYMBOL_IMAGE_SIZE) : img;
    }
    return images;
}

}  // namespace slot
