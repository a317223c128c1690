// Loading the symbol images through the PNG decoder module, opened with dlopen on a background
// thread (this file does not include the image library; png_decoder_vips.cpp does).
#include "ui/image_loader.h"

#include <dlfcn.h>

#include <QPromise>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/symbols.h"
#include "ui/logging.h"
#include "ui/symbol_cache.h"

namespace slot {

namespace fs = std::filesystem;

namespace {

fs::path executable_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// True when `path` lies inside `dir` (both absolute, compared part by part).
bool is_inside(const fs::path& path, const fs::path& dir) {
    const auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return d == dir.end();
}

// Set once by open_decoder, before the decoder is handed out (the future orders the two).
SlotPngLastErrorFn decoder_last_error = nullptr;

SlotPngDecodeFn open_decoder() {
    const fs::path path = png_decoder_module_path();
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        qCWarning(lc_ui) << "no PNG decoder, every symbol is a blank tile:" << (why ? why : path.c_str());
        return nullptr;
    }
    // Never closed: the image library cannot be unloaded once it has been set up.
    const auto init = reinterpret_cast<SlotPngInitFn>(::dlsym(module, SLOT_PNG_INIT_SYMBOL));
    const auto decode = reinterpret_cast<SlotPngDecodeFn>(::dlsym(module, SLOT_PNG_DECODE_SYMBOL));
    if (init == nullptr || decode == nullptr || init() != 0) {
        qCWarning(lc_ui) << "no PNG decoder, every symbol is a blank tile:" << path.c_str()
                         << (init == nullptr || decode == nullptr ? "lacks its entry points" : "could not start the image library");
        return nullptr;
    }
    decoder_last_error = reinterpret_cast<SlotPngLastErrorFn>(::dlsym(module, SLOT_PNG_LAST_ERROR_SYMBOL));
    return decode;
}

std::mutex decoder_mutex;
std::shared_future<SlotPngDecodeFn> decoder_future;

SlotPngDecodeFn decoder() {
    prepare_png_decoder();
    std::shared_future<SlotPngDecodeFn> f;
    {
        std::lock_guard lock(decoder_mutex);
        f = decoder_future;
    }
    return f.get();
}

QImage load_symbol(const fs::path& dir, int index, int pixel_size) {
    const fs::path path = dir / (std::string(symbol_id(static_cast<Symbol>(index))) + ".png");
    return load_scaled_png(path, pixel_size, pixel_size);
}

// The 13 decodes, on several threads; a null image where a file is missing or unusable.
SymbolImages decode_symbol_images(const fs::path& dir, int pixel_size) {
    SymbolImages images;
    // Each decode is independent: spread them over the cores (two images on one core gain nothing).
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < SYMBOL_COUNT;)
            images[static_cast<std::size_t>(i)] = load_symbol(dir, i, pixel_size);
    };
    std::vector<std::future<void>> helpers;
    for (int w = 1; w < workers; ++w) helpers.push_back(std::async(std::launch::async, work));
    work();
    for (auto& h : helpers) h.get();
    return images;
}

void fill_missing_with_tiles(SymbolImages& images, int pixel_size) {
    for (QImage& img : images)
        if (img.isNull()) img = missing_image_tile(pixel_size, pixel_size);
}

// The cache when it holds these sources, else the decodes; `deliver` gets the set as soon as it is
// there, and a decoded set is written to the cache only after that.
template <class Deliver>
void load_symbol_images_through(const fs::path& dir, int pixel_size, const fs::path& cache_dir, Deliver&& deliver) {
    const fs::path file = cache_dir.empty() ? fs::path() : symbol_cache_file(cache_dir, pixel_size, dir);
    const SymbolSources sources = read_symbol_sources(dir);
    if (!file.empty()) {
        if (std::optional<SymbolImages> cached = read_symbol_cache(file, pixel_size, sources)) {
            fill_missing_with_tiles(*cached, pixel_size);
            deliver(std::move(*cached));
            return;
        }
    }
    SymbolImages decoded = decode_symbol_images(dir, pixel_size);
    SymbolImages shown = decoded;
    fill_missing_with_tiles(shown, pixel_size);
    deliver(std::move(shown));
    if (file.empty()) return;
    // Without the decoder module every present file failed for want of it, not for its content:
    // such a set is not worth keeping.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i].isNull() && sources[i].present && !png_decoder_available()) return;
    write_symbol_cache(file, pixel_size, sources, decoded);  // a failure only means decoding next time
}

struct PendingLoad {
    fs::path dir;
    int pixel_size = 0;
    QFuture<SymbolImages> images;
};
std::mutex pending_mutex;
std::optional<PendingLoad> pending;
// The thread of a begun load. Held here, after everything it uses, so that the end of the program
// waits for a load still running instead of pulling the decoder away from under it.
std::future<void> load_thread;

}  // namespace

fs::path find_asset_dir() { return find_asset_dir(executable_dir()); }

bool holds_a_symbol_image(const fs::path& dir) {
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        std::error_code ec;
        if (fs::is_regular_file(dir / (std::string(symbol_id(static_cast<Symbol>(i))) + ".png"), ec)) return true;
    }
    return false;
}

fs::path find_asset_dir(const fs::path& program_dir) {
    std::error_code ec;
    // An "assets" folder that happens to lie in the working directory but holds none of the
    // images (somebody else's, or an empty one) must not blank the installed art.
    if (holds_a_symbol_image(ASSET_DIR)) return ASSET_DIR;
    if (!program_dir.empty()) {
        const fs::path installed = (program_dir / SLOT_INSTALL_ASSETS_FROM_BIN).lexically_normal();
        if (fs::is_directory(installed, ec)) return installed;
    }
    return ASSET_DIR;
}

std::vector<fs::path> window_icon_files(const fs::path& program_dir) {
    std::vector<fs::path> files;
    if (program_dir.empty()) return files;
    const bool in_build = is_inside(program_dir, fs::path(SLOT_BUILD_DIR));
    for (const int n : WINDOW_ICON_SIZES) {
        const std::string size = std::to_string(n);
        const fs::path file =
            in_build ? fs::path(SLOT_SOURCE_DIR) / "assets" / "icon" / (size + ".png")
                     : (program_dir / SLOT_INSTALL_ICONS_FROM_BIN / (size + "x" + size) / "apps" / (SLOT_APP_ID ".png"))
                           .lexically_normal();
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) files.push_back(file);
    }
    return files;
}

QIcon window_icon() {
    QIcon icon;
    for (const fs::path& file : window_icon_files(executable_dir())) icon.addFile(QString::fromStdString(file.string()));
    return icon;
}

fs::path program_module_path(std::string_view file_name) {
    const fs::path dir = executable_dir();
    // A program of the build folder (the game, a test, a tool) uses the module built beside it.
    if (!dir.empty() && is_inside(dir, fs::path(SLOT_BUILD_DIR))) return fs::path(SLOT_BUILD_MODULE_DIR) / file_name;
    return (dir / SLOT_INSTALL_MODULE_DIR_FROM_BIN / file_name).lexically_normal();
}

fs::path png_decoder_module_path() { return program_module_path(SLOT_PNG_DECODER_FILE); }

void prepare_png_decoder() {
    std::lock_guard lock(decoder_mutex);
    if (!decoder_future.valid()) decoder_future = std::async(std::launch::async, open_decoder).share();
}

bool png_decoder_available() { return decoder() != nullptr; }

QImage load_scaled_png(const fs::path& path, int width, int height) {
    if (width <= 0 || height <= 0 || width > MAX_SOURCE_SIDE || height > MAX_SOURCE_SIDE) return {};
    // A missing file needs no decoder (and no wait for it).
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    const SlotPngDecodeFn decode = decoder();
    if (decode == nullptr) return {};
    QImage out(width, height, QImage::Format_RGBA8888);
    if (out.isNull() || out.bytesPerLine() != static_cast<qsizetype>(width) * 4) return {};
    if (decode(path.c_str(), width, height, out.bits()) != 0) {
        // Once per file and load: the tile shows the rest.
        const char* why = decoder_last_error ? decoder_last_error() : nullptr;
        qCWarning(lc_ui) << "image not decoded, shown as a blank tile:" << path.c_str() << "-" << (why && *why ? why : "no reason given");
        return {};
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage missing_image_tile(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(MISSING_IMAGE_RGBA[0], MISSING_IMAGE_RGBA[1], MISSING_IMAGE_RGBA[2], MISSING_IMAGE_RGBA[3]));
    return img;
}

int symbol_pixel_size(double device_pixel_ratio) {
    if (!(device_pixel_ratio >= 1.0)) return SYMBOL_IMAGE_SIZE;  // also NaN
    const double px = std::round(SYMBOL_IMAGE_SIZE * std::min(device_pixel_ratio, 8.0));
    return static_cast<int>(px);
}

SymbolImages load_symbol_images(const fs::path& dir, int pixel_size) {
    SymbolImages images = decode_symbol_images(dir, pixel_size);
    fill_missing_with_tiles(images, pixel_size);
    return images;
}

SymbolImages load_symbol_images_cached(const fs::path& dir, int pixel_size, const fs::path& cache_dir) {
    SymbolImages out;
    load_symbol_images_through(dir, pixel_size, cache_dir, [&out](SymbolImages images) { out = std::move(images); });
    return out;
}

void begin_symbol_image_load(const fs::path& dir, int pixel_size) {
    std::lock_guard lock(pending_mutex);
    if (pending) return;
    auto promise = std::make_shared<QPromise<SymbolImages>>();
    promise->start();
    pending = PendingLoad{dir, pixel_size, promise->future()};
    load_thread = std::async(std::launch::async, [promise, dir, pixel_size] {
        load_symbol_images_through(dir, pixel_size, symbol_cache_dir(), [&promise](SymbolImages images) {
            promise->addResult(std::move(images));
            promise->finish();
        });
    });
}

void set_pending_symbol_images(const fs::path& dir, int pixel_size, QFuture<SymbolImages> images) {
    std::lock_guard lock(pending_mutex);
    pending = PendingLoad{dir, pixel_size, std::move(images)};
}

std::optional<QFuture<SymbolImages>> take_pending_symbol_images(const fs::path& dir, int pixel_size) {
    std::optional<PendingLoad> load;
    {
        std::lock_guard lock(pending_mutex);
        load.swap(pending);
    }
    if (load && load->dir == dir && load->pixel_size == pixel_size) return std::move(load->images);
    return std::nullopt;
}

void wait_for_symbol_image_load() {
    std::future<void>* running = nullptr;
    {
        std::lock_guard lk(pending_mutex);
        if (load_thread.valid()) running = &load_thread;
    }
    if (running != nullptr) running->wait();
}

}  // namespace slot
