// Loading the symbol images: decode, 8-bit RGBA, Lanczos to 98 by 98 stretched, and the solid tile
// for a file that is missing or cannot be used.
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QImage>
#include <QPromise>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <iterator>
#include <functional>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <regex>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/symbols.h"
#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"
#include "tests/ui/window_widgets.h"
#include "ui/image_loader.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/symbol_cache.h"

namespace slot {
namespace {

namespace fs = std::filesystem;

// Tests image loading from start to end. It covers how load_scaled_png decodes, stretches and
// refuses unusable files, how load_symbol_images falls back to a solid tile per symbol, asset and
// icon lookup, pixel size per screen density, the handover of symbol images begun before the main
// window exists, and the on-disk cache of decoded symbols. Helpers build the inputs: TempDir gives
// each test a fresh folder that is removed afterwards, write_bytes and the PNG chunk builders make
// broken or oversized files, is_missing_tile recognises the tile by sampling, and MessageCapture
// gathers the slot.* log lines that a refusal writes. The SymbolCache fixture pairs a small assets
// folder with a separate cache folder.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a literal.
        char tmpl[] = "/tmp/slot_img_test_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        // Without a folder no test here can run, so a failure ends the process.
        if (made == nullptr) std::abort();
        path_ = made;
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Checks the size first, then every seventh pixel in each direction against the tile colour, which
// is not every pixel.
bool is_missing_tile(const QImage& img) {
    if (img.size() != QSize(SYMBOL_IMAGE_SIZE, SYMBOL_IMAGE_SIZE)) return false;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            if (img.pixelColor(x, y) != QColor(20, 45, 30, 255)) return false;
    return true;
}

// A temporary stream written in binary, so the bytes land unchanged; it closes at the end of the
// statement.
void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::uint32_t crc32(const std::string& data) {
    // Bitwise CRC-32 without a table: 0u - (c & 1u) is all ones when the low bit is set, so the
    // polynomial is XORed in only then.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
    // Most significant byte first, the order in which PNG stores lengths and checksums.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, and the checksum covers the type and the data but not the
    // length.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A well-formed PNG header that declares width x height RGBA pixels, with a tiny image body.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    // Width and height followed by five one-byte fields, 13 bytes in all.
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a 4-byte length before the zlib stream, and mid(4) drops it; 64 zero bytes
    // cannot fill the declared pixels.
    const QByteArray z = qCompress(QByteArray(64, '\0')).mid(4);  // a zlib stream, far too short
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z.toStdString()) +
           chunk("IEND", "");
}

TEST(Images, SourceIsStretchedToTheSquare) {
    TempDir dir;
    // Left half red, right half blue, 200 by 100 pixels.
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src.setPixelColor(x, y, Qt::red);
    ASSERT_TRUE(src.save(QString::fromStdString((dir / "wide.png").string()), "PNG"));
    // Aspect is not kept: the 200-pixel width and the 100-pixel height both become 98, so the edge
    // falls near x 49 and red covers every row.
    const QImage img = load_scaled_png(dir / "wide.png", 98, 98);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(98, 98));
    EXPECT_EQ(img.pixelColor(10, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(10, 97), QColor(Qt::red)) << "stretched over the full height";
    EXPECT_EQ(img.pixelColor(88, 49), QColor(Qt::blue));
    // Samples at 40 and 58 sit on either side of the edge, far enough away that filtering leaves
    // them pure.
    EXPECT_EQ(img.pixelColor(40, 49), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(58, 49), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(10, 49).alpha(), 255) << "no alpha in the file: opaque";
}

// Grey, 16-bit-per-channel, palette and fully transparent sources must all give the expected
// colour at the centre.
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
    // Fills with palette index 0, the orange entry.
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
        // Only alpha is compared for the transparent source, because colour at zero alpha carries
        // nothing.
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
    // Converting to ARGB32 gives straight colour, so the channels can be read without dividing by
    // alpha.
    const QImage img = load_scaled_png(dir / "edge.png", 98, 98).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(img.isNull());
    // The edge near x 49 lies inside 40 to 59; any green at all there would come from the white of
    // the transparent side.
    for (int x = 40; x < 60; ++x) {
        const QColor c = img.pixelColor(x, 49);
        if (c.alpha() < 16) continue;  // colour of a nearly invisible pixel is meaningless
        EXPECT_LT(c.green(), 40) << "x " << x << " alpha " << c.alpha();
    }
}

// The Qt log lines written while it lives (the "slot.*" categories only).
class MessageCapture {
public:
    // Installs its handler and restores the previous one on destruction; copying is deleted so
    // that two objects cannot restore handlers out of order.
    MessageCapture() { previous_ = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture() { qInstallMessageHandler(previous_); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // Hands back everything gathered so far and leaves the store empty, under the lock.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }

private:
    // A message handler is a plain function pointer with no object, so the lines live in
    // function-local statics shared by every capture, with a mutex for log calls from other
    // threads.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        // Messages with no category, or outside slot.*, are dropped, so Qt's own decoder warnings
        // don't count.
        if (context.category == nullptr || std::string_view(context.category).substr(0, 5) != "slot.") return;
        std::lock_guard lock(mutex());
        lines().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

TEST(Images, UnusableFilesAreRefusedWithoutDecoding) {
    TempDir dir;
    // A real image, then cut in half.
    QImage noise(128, 128, QImage::Format_ARGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) noise.setPixel(x, y, rng->generate());
    const QString noise_path = QString::fromStdString((dir / "noise.png").string());
    ASSERT_TRUE(noise.save(noise_path, "PNG"));
    // The intact file loads, so its cut copies fail because of the cut and not because of their
    // content.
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
    // The first declares sides far too large, the second 8000 by 3000 (24 million pixels), and the
    // third a zero width; each must be refused from its header.
    write_bytes(dir / "huge.png", png_declaring(100000, 100000));
    write_bytes(dir / "too_many_pixels.png", png_declaring(8000, 3000));
    write_bytes(dir / "zero_width.png", png_declaring(0, 10));
    QImage bmp(20, 20, QImage::Format_RGB32);
    bmp.fill(Qt::green);
    // BMP content under a .png name.
    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "bitmap.png").string()), "BMP"));
    // A folder with an image's name, which must be refused without a log line.
    fs::create_directory(dir / "folder.png");

    MessageCapture log;
    for (const char* name : {"truncated.png", "header_only.png", "text.png", "empty.png", "huge.png",
                             "too_many_pixels.png", "zero_width.png", "bitmap.png", "folder.png", "absent.png"}) {
        EXPECT_TRUE(load_scaled_png(dir / name, 98, 98).isNull()) << name;
        // A file the decoder refused leaves one line naming it and why; a missing one is only missing.
        const auto lines = log.take();
        // Only the folder and the absent file leave no line; every other name must log once.
        const bool decoded = std::string_view(name) != "folder.png" && std::string_view(name) != "absent.png";
        ASSERT_EQ(lines.size(), decoded ? 1u : 0u) << name;
        if (!decoded) continue;
        // The line names the file and gives a real reason.
        EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("no reason given"), std::string::npos) << lines[0];
    }
}

// COIN comes from a 30 by 60 green source, WILD is broken, and every other symbol is absent. Every
// result is still 98 square, with the tile wherever no usable file exists.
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
    // SLOT_SOURCE_DIR points at the project, so this reads the art the game ships.
    const fs::path assets = fs::path(SLOT_SOURCE_DIR) / "assets";
    const auto images = load_symbol_images(assets);
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        const auto sym = static_cast<Symbol>(i);
        const fs::path file = assets / (std::string(symbol_id(sym)) + ".png");
        if (!fs::exists(file)) continue;  // art still being drawn shows as the tile
        EXPECT_FALSE(is_missing_tile(images[static_cast<std::size_t>(i)])) << file;
    }
}

// The size is 98 times the ratio, rounded: 1.25 gives 122.5, which becomes 123. Ratios below 1,
// zero, negative and NaN give 98, and 100 is capped at 784, eight times 98.
TEST(Images, PixelSizeFollowsTheScreenDensity) {
    const struct {
        double ratio;
        int want;
    } cases[] = {{1.0, 98}, {1.25, 123}, {1.5, 147}, {2.0, 196}, {3.0, 294}, {0.5, 98}, {0.0, 98}, {-2.0, 98},
                 {std::numeric_limits<double>::quiet_NaN(), 98}, {100.0, 784}};
    for (const auto& c : cases) EXPECT_EQ(symbol_pixel_size(c.ratio), c.want) << c.ratio;
}

// At twice the density every symbol is decoded from its source at 196 pixels, not scaled up
// from 98; a missing file is a tile of the same size.
TEST(Images, DenseSetKeepsTheSourcesDetail) {
    TempDir dir;
    // Only two real images are copied; every other symbol falls back to the tile.
    for (const char* id : {"COIN", "NET"})
        fs::copy_file(fs::path(SLOT_SOURCE_DIR) / "assets" / (std::string(id) + ".png"), dir / (std::string(id) + ".png"));
    const SymbolImages dense = load_symbol_images(dir.path(), 196);
    const SymbolImages plain = load_symbol_images(dir.path(), 98);
    for (const QImage& img : dense) EXPECT_EQ(img.size(), QSize(196, 196));
    // WILD is absent, so its tile is made at the dense size in the tile colour.
    EXPECT_EQ(dense[static_cast<std::size_t>(Symbol::WILD)].pixelColor(100, 100), QColor(20, 45, 30, 255));
    // Detail: the sum of differences between neighbouring pixels, per unit of length. An image
    // scaled up from 98 pixels would have about half the plain one's; a decode at 196 keeps most of it.
    const auto detail = [](const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 1; x < img.width(); ++x)
                sum += std::abs(qGray(img.pixel(x, y)) - qGray(img.pixel(x - 1, y)));
        return sum / img.height();
    };
    const QImage& coin_dense = dense[static_cast<std::size_t>(Symbol::COIN)];
    const QImage& coin_plain = plain[static_cast<std::size_t>(Symbol::COIN)];
    // The plain coin scaled up to 196 is the baseline a decode at 196 must beat.
    const QImage upscaled = coin_plain.scaled(196, 196, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_GT(detail(coin_dense), 1.3 * detail(upscaled));  // about 1.5 with the game's coin
}

// With no usable working-directory folder, find_asset_dir takes the installed
// share/pingpong-slot/assets under the program's prefix, or ASSET_DIR when that is missing. When
// the working directory's folder does win, the result is ASSET_DIR as well.
TEST(Images, AssetFolderOfTheWorkingDirectoryComesFirstThenTheInstalledOne) {
    TempDir tree;
    const fs::path program_dir = tree / "prefix/bin";
    fs::create_directories(program_dir);
    fs::create_directories(tree / "elsewhere");
    fs::create_directories(tree / "project/assets");
    // Only non-fatal checks sit between here and the restore, so a failed check does not leave the
    // process in the temporary tree.
    const fs::path old = fs::current_path();

    fs::current_path(tree / "elsewhere");
    EXPECT_EQ(find_asset_dir(program_dir), fs::path(ASSET_DIR)) << "nothing installed: the tiles";
    fs::create_directories(tree / "prefix/share/pingpong-slot/assets");
    EXPECT_EQ(find_asset_dir(program_dir), tree / "prefix/share/pingpong-slot/assets");

    // The working directory's folder wins only when it holds one of the images at least.
    fs::current_path(tree / "project");
    // The cases build on one another: nothing is cleared, so the last case also holds the readme
    // and the COIN.png folder from before it.
    const struct {
        const char* what;
        std::function<void()> put;
        bool wins;
    } cases[] = {
        {"empty", [] {}, false},
        {"other files only", [&] { write_bytes(tree / "project/assets/readme.png", "x"); }, false},
        {"a folder named like an image", [&] { fs::create_directory(tree / "project/assets/COIN.png"); }, false},
        {"one of the images", [&] { write_bytes(tree / "project/assets/GOLD_BALL.png", "x"); }, true},
    };
    for (const auto& c : cases) {
        c.put();
        EXPECT_EQ(find_asset_dir(program_dir),
                  c.wins ? fs::path(ASSET_DIR) : tree / "prefix/share/pingpong-slot/assets")
            << c.what;
    }
    fs::current_path(old);
}

// The window's icon comes from the installed icon theme files beside the program, or from the
// project's own for a program of the build folder; the large sizes are left to the desktop.
TEST(WindowIcon, InstalledOrTheProjectsOwn) {
    TempDir tree;
    // Icons for sizes 16, 48 and 512 are files, and 32 is a folder.
    const fs::path hicolor = tree / "prefix/share/icons/hicolor";
    for (const int n : {16, 48, 512}) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        fs::create_directories(hicolor / size / "apps");
        write_bytes(hicolor / size / "apps/io.github.quorvin.PingPongSlot.png", "x");
    }
    fs::create_directories(hicolor / "32x32/apps/io.github.quorvin.PingPongSlot.png");  // not a file
    // Only 16 and 48 come back: 512 is left out as a large size, and the 32 entry is skipped
    // because it is not a file.
    EXPECT_EQ(window_icon_files(tree / "prefix/bin"),
              (std::vector<fs::path>{hicolor / "16x16/apps/io.github.quorvin.PingPongSlot.png",
                                     hicolor / "48x48/apps/io.github.quorvin.PingPongSlot.png"}));
    // A prefix with no installed icons, or an empty program path, gives no files.
    EXPECT_TRUE(window_icon_files(tree / "elsewhere/bin").empty());
    EXPECT_TRUE(window_icon_files(fs::path()).empty());

    // This test runs from the build folder: the project's icon, every size it uses, readable.
    const QIcon icon = window_icon();
    for (const int n : WINDOW_ICON_SIZES) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(n, n))) << n;
        EXPECT_EQ(icon.pixmap(QSize(n, n)).size(), QSize(n, n)) << n;
    }
}

TEST(Images, TheBuildsDecoderModuleIsUsed) {
    const fs::path module = png_decoder_module_path();
    EXPECT_TRUE(fs::exists(module)) << module;
    EXPECT_TRUE(png_decoder_available());
}

// A window built while the symbols begun by main are still decoding opens with bare tiles and
// takes them when they are done, keeping what the cells show meanwhile.
TEST(Images, WindowTakesBegunSymbolsWhenTheyArrive) {
    // A fresh stats store and scripted grids give the machine a platform with no real clock or
    // dialogs.
    testing::StatsDir dir;
    dir.load_fresh();
    auto grids = std::make_shared<testing::ScriptedGridSource>();
    const Platform platform{std::make_shared<VirtualClock>(), grids, std::make_shared<testing::RecordingDialogs>(),
                            nullptr, nullptr, nullptr, dir.store};
    // A started promise makes the future run, unfinished, until addResult and finish below.
    QPromise<SymbolImages> promise;
    promise.start();
    // The machine takes a pending load only when its folder and pixel size match its own.
    set_pending_symbol_images(find_asset_dir(), SYMBOL_IMAGE_SIZE, promise.future());
    PingPongSlotMachine m(platform);
    ASSERT_TRUE(m.symbol_images_pending());
    SlotCellWidget* cell = testing::cell_at(m, 1, 2);
    EXPECT_TRUE(cell->items().image.isNull()) << "a bare tile until the images come";
    // A WILD is drawn, highlighted, before any image exists; that highlight must survive the
    // arrival of the images.
    m.view().render_cell(1, 2, Symbol::WILD, 3, true);

    SymbolImages images;
    // Each symbol is filled with red equal to ten times its index, so a sample shows which symbol
    // was drawn.
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        images[static_cast<std::size_t>(i)] = QImage(SYMBOL_IMAGE_SIZE, SYMBOL_IMAGE_SIZE, QImage::Format_ARGB32_Premultiplied);
        images[static_cast<std::size_t>(i)].fill(QColor(i * 10, 0, 0));
    }
    promise.addResult(images);
    promise.finish();
    // Up to 100 rounds of 10 ms, about a second, for the finished future to reach the machine
    // through the event loop.
    for (int i = 0; i < 100 && m.symbol_images_pending(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(m.symbol_images_pending());
    const QImage drawn = cell->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(30, 55), QColor(static_cast<int>(Symbol::WILD) * 10, 0, 0));
    EXPECT_EQ(drawn.pixelColor(0, 55), QColor("#FFD700")) << "the highlight stays";
    EXPECT_EQ(m.image_for(Symbol::COIN).toImage().pixelColor(5, 5), QColor(static_cast<int>(Symbol::COIN) * 10, 0, 0));

    // A load begun for another folder or density is not taken: the window loads its own.
    set_pending_symbol_images("/nowhere", SYMBOL_IMAGE_SIZE, QFuture<SymbolImages>());
    PingPongSlotMachine other(platform);
    EXPECT_FALSE(other.symbol_images_pending());
    EXPECT_TRUE(is_missing_tile(other.image_for(Symbol::COIN).toImage()));
}


// The decoded symbols kept in the cache folder. Every test here uses a cache folder of its own.
class SymbolCache : public ::testing::Test {
protected:
    // The TempDir members already exist here; three real images and a broken WILD are copied in,
    // and every other symbol is absent.
    void SetUp() override {
        for (const char* id : {"COIN", "NET", "TABLE"})
            fs::copy_file(fs::path(SLOT_SOURCE_DIR) / "assets" / (std::string(id) + ".png"), assets / (std::string(id) + ".png"));
        write_bytes(assets / "WILD.png", "not a png");  // present but unusable: the tile
    }
    // The name depends on the cache folder, the pixel size and the assets folder.
    fs::path cache_file(int pixel_size = SYMBOL_IMAGE_SIZE) const {
        return symbol_cache_file(cache.path(), pixel_size, assets.path());
    }
    std::optional<SymbolImages> cached() const {
        // Sources are read afresh on every call, so any change to them since the write must make
        // the read miss.
        return read_symbol_cache(cache_file(), SYMBOL_IMAGE_SIZE, read_symbol_sources(assets.path()));
    }
    // Compares format, size and, for each row, width times 4 bytes, so padding past the pixels is
    // ignored.
    static void expect_identical(const SymbolImages& got, const SymbolImages& want) {
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(std::string(symbol_id(static_cast<Symbol>(i))));
            ASSERT_EQ(got[i].format(), want[i].format());
            ASSERT_EQ(got[i].size(), want[i].size());
            for (int y = 0; y < got[i].height(); ++y)
                ASSERT_EQ(std::memcmp(got[i].constScanLine(y), want[i].constScanLine(y), static_cast<std::size_t>(got[i].width()) * 4), 0)
                    << "row " << y;
        }
    }
    TempDir assets;
    TempDir cache;
};

TEST_F(SymbolCache, ASecondLoadComesFromTheCacheBitForBit) {
    const SymbolImages decoded = load_symbol_images(assets.path());
    expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path()), decoded);
    ASSERT_TRUE(fs::exists(cache_file()));
    // The name is symbols, the size and 16 hex digits.
    EXPECT_TRUE(std::regex_match(cache_file().filename().string(), std::regex("symbols-98-[0-9a-f]{16}\\.bin")))
        << cache_file();

    const std::optional<SymbolImages> hit = cached();
    ASSERT_TRUE(hit.has_value());
    // Solid entries come back empty (the caller draws the tile); the others are the decoded pixels.
    for (std::size_t i = 0; i < hit->size(); ++i) EXPECT_EQ((*hit)[i].isNull(), is_missing_tile(decoded[i])) << i;
    expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path()), decoded);

    // Another pixel size has a file of its own; one size's file is never taken for another.
    const SymbolImages dense = load_symbol_images_cached(assets.path(), 196, cache.path());
    EXPECT_EQ(dense[static_cast<std::size_t>(Symbol::COIN)].size(), QSize(196, 196));
    ASSERT_TRUE(fs::exists(cache_file(196)));
    // The 98 file is copied under the 196 name, so the reader must check the size inside the file
    // and not just the name.
    fs::copy_file(cache_file(), cache_file(196), fs::copy_options::overwrite_existing);
    EXPECT_FALSE(read_symbol_cache(cache_file(196), 196, read_symbol_sources(assets.path())));
}

// A source that changes, appears or disappears makes the set decoded again and the cache rewritten.
TEST_F(SymbolCache, AChangedSourceIsDecodedAgain) {
    // The cases build on one another; each one changes the sources, must cause a miss, reload as a
    // fresh decode would and then hit.
    load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path());
    ASSERT_TRUE(cached());
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"new content, same name", [&] {
             QImage green(40, 40, QImage::Format_RGB32);
             green.fill(QColor(0, 255, 0));
             ASSERT_TRUE(green.save(QString::fromStdString((assets / "COIN.png").string()), "PNG"));
         }},
        {"one byte changed, same size", [&] {
             std::fstream f(assets / "NET.png", std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites the byte at offset 100, keeping the file's size.
             f.seekp(100);
             f.put('\x5a');
         }},
        {"removed", [&] { fs::remove(assets / "TABLE.png"); }},
        {"added", [&] { fs::copy_file(fs::path(SLOT_SOURCE_DIR) / "assets/GOLD_BALL.png", assets / "GOLD_BALL.png"); }},
        {"unusable one mended", [&] { fs::copy_file(fs::path(SLOT_SOURCE_DIR) / "assets/WILD.png", assets / "WILD.png", fs::copy_options::overwrite_existing); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_FALSE(cached()) << "a stale entry must not be used";
        expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path()), load_symbol_images(assets.path()));
        EXPECT_TRUE(cached()) << "rewritten for the new sources";
    }
    // After every case, COIN is green, TABLE has been removed and falls back to the tile, and WILD
    // has been mended.
    const SymbolImages now = load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path());
    EXPECT_EQ(now[static_cast<std::size_t>(Symbol::COIN)].pixelColor(49, 49), QColor(0, 255, 0));
    EXPECT_TRUE(is_missing_tile(now[static_cast<std::size_t>(Symbol::TABLE)]));
    EXPECT_FALSE(is_missing_tile(now[static_cast<std::size_t>(Symbol::WILD)]));
}

// A damaged cache is never used: the set is decoded and the file written whole again.
TEST_F(SymbolCache, ADamagedCacheIsDecodedAndRewritten) {
    const SymbolImages decoded = load_symbol_images(assets.path());
    load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path());
    std::string good;
    {
        std::ifstream in(cache_file(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The file must be large enough for the offsets used below.
    ASSERT_GT(good.size(), 1000u);
    std::string flipped_pixel = good;
    flipped_pixel[good.size() / 2] ^= 0x01;
    std::string flipped_header = good;
    // Flips one bit in byte 12.
    flipped_header[12] ^= 0x40;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 3)},
        {"checksum cut off", good.substr(0, good.size() - 8)},
        {"one byte more", good + "x"},
        {"garbage", std::string(good.size(), '\x7f')},
        {"a pixel bit flipped", flipped_pixel},
        {"a header bit flipped", flipped_header},
    };
    // Each damaged file must miss, load the decoded set and be written whole again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(cache_file(), c.bytes);
        EXPECT_FALSE(cached());
        expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path()), decoded);
        EXPECT_TRUE(cached()) << "rewritten";
    }
}

TEST_F(SymbolCache, AnUnwritableCacheFolderStillShowsTheSymbols) {
    // A plain file where a folder is needed, so nothing under it can be created.
    write_bytes(cache / "blocker", "a file where a folder should be");
    const fs::path unwritable = cache / "blocker" / "app";
    const SymbolImages decoded = load_symbol_images(assets.path());
    expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, unwritable), decoded);
    // Writing to such a place reports false instead of throwing.
    EXPECT_FALSE(write_symbol_cache(symbol_cache_file(unwritable, SYMBOL_IMAGE_SIZE, assets.path()), SYMBOL_IMAGE_SIZE,
                                    read_symbol_sources(assets.path()), decoded));
    // No cache folder at all: decoded each time.
    expect_identical(load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, fs::path()), decoded);
}

// Two image folders (the installed images and a project folder's, say) each keep their own file:
// starting from one never throws away the other's.
TEST_F(SymbolCache, EachImageFolderKeepsAFileOfItsOwn) {
    TempDir other;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((other / "COIN.png").string()), "PNG"));
    const fs::path other_file = symbol_cache_file(cache.path(), SYMBOL_IMAGE_SIZE, other.path());
    ASSERT_NE(other_file, cache_file());
    // The key comes from the folder itself, so a spelling with . and .. segments names the same
    // file.
    EXPECT_EQ(symbol_cache_file(cache.path(), SYMBOL_IMAGE_SIZE, other.path() / "." / ".." / other.path().filename()),
              other_file)
        << "one folder, however it is spelt, is one file";

    // Loading the second folder must leave the first folder's file intact.
    load_symbol_images_cached(assets.path(), SYMBOL_IMAGE_SIZE, cache.path());
    load_symbol_images_cached(other.path(), SYMBOL_IMAGE_SIZE, cache.path());
    EXPECT_TRUE(cached()) << "the first folder's file is still whole";
    const auto other_hit = read_symbol_cache(other_file, SYMBOL_IMAGE_SIZE, read_symbol_sources(other.path()));
    ASSERT_TRUE(other_hit.has_value());
    EXPECT_EQ((*other_hit)[static_cast<std::size_t>(Symbol::COIN)].pixelColor(20, 20), QColor(255, 0, 0));
}

// The cache folder is the user's alone, and so is every folder above it that the game has to
// make (~/.cache itself on a new account); a folder that is there already keeps its mode.
TEST_F(SymbolCache, MadeFoldersArePrivate) {
    const fs::path shared = cache / "shared";
    fs::create_directory(shared);
    // An existing folder, set explicitly, so the umask does not decide its mode.
    fs::permissions(shared, fs::perms(0755));
    const fs::path file = symbol_cache_file(shared / "xdg-cache" / "app.id", SYMBOL_IMAGE_SIZE, assets.path());
    ASSERT_TRUE(write_symbol_cache(file, SYMBOL_IMAGE_SIZE, read_symbol_sources(assets.path()),
                                   load_symbol_images(assets.path())));
    const auto mode = [](const fs::path& p) {
        // Permission bits of a path, or 0 when stat fails.
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    // Both folders the write had to create are owner-only, while the existing one keeps 0755.
    EXPECT_EQ(mode(shared / "xdg-cache"), 0700u);
    EXPECT_EQ(mode(shared / "xdg-cache" / "app.id"), 0700u);
    EXPECT_EQ(mode(shared), 0755u);
}

// XDG_CACHE_HOME is used only when absolute; otherwise HOME/.cache, with no doubled slash when
// HOME ends in one. A relative or unset HOME gives an empty path, which means no cache.
TEST(SymbolCacheDir, FollowsTheXdgRule) {
    const struct {
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/x/cache", "/home/u", "/x/cache/io.github.quorvin.PingPongSlot"},
        {nullptr, "/home/u", "/home/u/.cache/io.github.quorvin.PingPongSlot"},
        {"", "/home/u/", "/home/u/.cache/io.github.quorvin.PingPongSlot"},
        {"relative/cache", "/home/u", "/home/u/.cache/io.github.quorvin.PingPongSlot"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(symbol_cache_dir(c.xdg, c.home), fs::path(c.want)) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace
}  // namespace slot
