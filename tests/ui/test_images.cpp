// Loading the symbol images: decode, 8-bit RGBA, Lanczos to 98 by 98 stretched, and the solid tile
// for a file that is missing or cannot be used.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/symbols.h"
#include "ui/image_loader.h"

namespace slot {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/slot_img_test_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (made == nullptr) std::abort();
        path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool is_missing_tile(const QImage& img) {
    if (img.size() != QSize(SYMBOL_IMAGE_SIZE, SYMBOL_IMAGE_SIZE)) return false;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            if (img.pixelColor(x, y) != QColor(20, 45, 30, 255)) return false;
    return true;
}

void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A well-formed PNG header that declares width x height RGBA pixels, with a tiny image body.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const QByteArray z = qCompress(QByteArray(64, '\0')).mid(4);  // a zlib stream, far too short
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z.toStdString()) +
           chunk("IEND", "");
}

TEST(Images, SourceIsStretchedToTheSquare) {
    TempDir dir;
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src.setPixelColor(x, y, Qt::red);
    ASSERT_TRUE(src.save(QString::fromStdString((dir / "wide.png").string()), "PNG"));
    const QImage img = load_scaled_png(dir / "wide.png", 98, 98);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(98, 98));
    EXPECT_EQ(img.pixelColor(10, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(10, 97), QColor(Qt::red)) << "stretched over the full height";
    EXPECT_EQ(img.pixelColor(88, 49), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(40, 49), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(58, 49), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(10, 49).alpha(), 255) << "no alpha in the file: opaque";
}

TEST(Images, EveryPngKindBecomesRgba) {
    TempDir dir;
    const QString base = QString::fromStdString(dir.path().string());
    QImage grey(40, 40, QImage::Format_Grayscale8);
    grey.fill(128);
    ASSERT_TRUE(grey.save(base + "/grey.png", "PNG"));
    QImage deep(40, 40, QImage::Format_RGBA64);
    deep.fill(QColor(10, 200, 30));
    ASSERT_TRUE(deep.save(base + "/deep.png", "PNG"));
    QImage pal(40, 40, QImage::Format_Indexed8);
    pal.setColorTable({qRgb(250, 120, 0), qRgb(0, 0, 0)});
    pal.fill(0);
    ASSERT_TRUE(pal.save(base + "/palette.png", "PNG"));
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(QColor(255, 255, 255, 0));
    ASSERT_TRUE(clear.save(base + "/clear.png", "PNG"));

    const struct {
        const char* file;
        QColor want;
    } cases[] = {{"grey.png", QColor(128, 128, 128)},
                 {"deep.png", QColor(10, 200, 30)},
                 {"palette.png", QColor(250, 120, 0)},
                 {"clear.png", QColor(0, 0, 0, 0)}};
    for (const auto& c : cases) {
        const QImage img = load_scaled_png(dir / c.file, 98, 98);
        ASSERT_FALSE(img.isNull()) << c.file;
        const QColor got = img.pixelColor(49, 49);
        EXPECT_EQ(got.alpha(), c.want.alpha()) << c.file;
        if (c.want.alpha() > 0) {
            EXPECT_EQ(got.rgb(), c.want.rgb()) << c.file;
        }
    }
}

TEST(Images, TransparentNeighboursDoNotBleedIntoEdges) {
    TempDir dir;
    // Left half fully transparent white, right half opaque red: filtering straight (not
    // premultiplied) colour would turn the edge pink.
    QImage src(64, 64, QImage::Format_ARGB32);
    src.fill(QColor(255, 255, 255, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x) src.setPixelColor(x, y, QColor(255, 0, 0, 255));
    ASSERT_TRUE(src.save(QString::fromStdString((dir / "edge.png").string()), "PNG"));
    const QImage img = load_scaled_png(dir / "edge.png", 98, 98).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(img.isNull());
    for (int x = 40; x < 60; ++x) {
        const QColor c = img.pixelColor(x, 49);
        if (c.alpha() < 16) continue;  // colour of a nearly invisible pixel is meaningless
        EXPECT_LT(c.green(), 40) << "x " << x << " alpha " << c.alpha();
    }
}

TEST(Images, UnusableFilesAreRefusedWithoutDecoding) {
    TempDir dir;
    // A real image, then cut in half.
    QImage noise(128, 128, QImage::Format_ARGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) noise.setPixel(x, y, rng->generate());
    const QString noise_path = QString::fromStdString((dir / "noise.png").string());
    ASSERT_TRUE(noise.save(noise_path, "PNG"));
    ASSERT_FALSE(load_scaled_png(dir / "noise.png", 98, 98).isNull());
    {
        QFile f(noise_path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        write_bytes(dir / "truncated.png", all.left(all.size() / 2).toStdString());
        write_bytes(dir / "header_only.png", all.left(40).toStdString());
    }
    write_bytes(dir / "text.png", "this is not an image\n");
    write_bytes(dir / "empty.png", "");
    write_bytes(dir / "huge.png", png_declaring(100000, 100000));
    write_bytes(dir / "too_many_pixels.png", png_declaring(8000, 3000));
    write_bytes(dir / "zero_width.png", png_declaring(0, 10));
    QImage bmp(20, 20, QImage::Format_RGB32);
    bmp.fill(Qt::green);
    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "bitmap.png").string()), "BMP"));
    fs::create_directory(dir / "folder.png");

    for (const char* name : {"truncated.png", "header_only.png", "text.png", "empty.png", "huge.png",
                             "too_many_pixels.png", "zero_width.png", "bitmap.png", "folder.png", "absent.png"}) {
        EXPECT_TRUE(load_scaled_png(dir / name, 98, 98).isNull()) << name;
    }
}

TEST(Images, SymbolSetFallsBackPerFile) {
    TempDir dir;
    QImage green(30, 60, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString((dir / "COIN.png").string()), "PNG"));
    write_bytes(dir / "WILD.png", "broken");
    const auto images = load_symbol_images(dir.path());
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        const auto sym = static_cast<Symbol>(i);
        SCOPED_TRACE(std::string(symbol_id(sym)));
        const QImage& img = images[static_cast<std::size_t>(i)];
        EXPECT_EQ(img.size(), QSize(98, 98));
        if (sym == Symbol::COIN) {
            EXPECT_EQ(img.pixelColor(49, 49), QColor(0, 255, 0));
        } else {
            EXPECT_TRUE(is_missing_tile(img));
        }
    }

    // No assets folder at all: thirteen solid tiles.
    for (const QImage& img : load_symbol_images(dir / "no_such_dir")) EXPECT_TRUE(is_missing_tile(img));
}

TEST(Images, TheGamesOwnArtLoads) {
    const fs::path assets = fs::path(SLOT_SOURCE_DIR) / "assets";
    const auto images = load_symbol_images(assets);
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        const auto sym = static_cast<Symbol>(i);
        const fs::path file = assets / (std::string(symbol_id(sym)) + ".png");
        if (!fs::exists(file)) continue;  // art still being drawn shows as the tile
        EXPECT_FALSE(is_missing_tile(images[static_cast<std::size_t>(i)])) << file;
    }
}

}  // namespace
}  // namespace slot
