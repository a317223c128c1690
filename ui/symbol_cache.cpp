/*
 * Keeps the decoded symbol images in one binary file per pixel size and source folder, and accepts
 * that file only while every source PNG is still the same. read_symbol_sources records each
 * source's path, size and hash now, and the caller passes that same array to read_symbol_cache and
 * write_symbol_cache. The reader checks the trailing checksum first, then the header, then each
 * entry against its source, and only then copies pixels. The writer builds the whole file in
 * memory with the same layout, appends the checksum, makes the private folders, and writes through
 * a temporary file.
 */
#include "ui/symbol_cache.h"

#include <QSaveFile>

#include <sys/stat.h>

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/symbols.h"
#include "ui/png_decoder.h"

namespace slot {

namespace fs = std::filesystem;

namespace {

// Layout, in this machine's byte order (the order mark refuses a file from another one):
//   magic[8] version:u32 order:u32 pixel_size:u32 count:u32
//   per symbol: path_len:u32 path[path_len] present:u8 solid:u8 size:u64 hash:u64
//               pixels[pixel_size * pixel_size * 4] (premultiplied ARGB words) unless solid
//   checksum:u64 over everything before it
constexpr char MAGIC[8] = {'P', 'P', 'S', 'L', 'O', 'T', 'S', 'Y'};
constexpr std::uint32_t VERSION = 1;
// A file written on a machine with the other byte order reads this mark reversed, so it is
// refused.
constexpr std::uint32_t BYTE_ORDER_MARK = 0x01020304u;
// Bounds path_len on both sides, so a damaged length cannot make the reader take a huge slice.
constexpr std::uint32_t MAX_PATH_BYTES = 4096;

// FNV-1a, eight bytes a step: a cheap, good enough guard against a damaged file or a changed source.
std::uint64_t fnv(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t PRIME = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    // Whole 8-byte words are read in native order; the hashes differ across byte orders, but the
    // order mark already ties the file to one machine.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * PRIME;
    }
    // The tail is hashed one byte at a time: for n = 13, one word step and then five byte steps.
    for (; i < n; ++i) h = (h ^ p[i]) * PRIME;
    return h;
}

std::uint64_t fnv(std::string_view s) { return fnv(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

// Seeks to the end to learn the size and refuses anything above limit before allocating. out is
// resized, so a reused buffer keeps no stale bytes.
bool read_whole(const fs::path& path, std::string& out, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file counts as read.
    return static_cast<bool>(in.read(out.data(), size)) || size == 0;
}

class Writer {
public:
    template <class T>
    void put(T v) {
        // Appends the raw bytes of v in native order, the same bytes Reader::get copies back.
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void put_bytes(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool get(T& v) {
        // pos_ never passes the end, so the subtraction cannot wrap; a short buffer leaves pos_
        // and v untouched.
        if (bytes_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool take(std::size_t n, std::string_view& out) {
        if (bytes_.size() - pos_ < n) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    // Lets the reader refuse trailing bytes after the last entry.
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::size_t pixel_bytes(int pixel_size) {
    // Four bytes per premultiplied ARGB pixel: a side of 110 gives 110 * 110 * 4 = 48400 bytes.
    return static_cast<std::size_t>(pixel_size) * static_cast<std::size_t>(pixel_size) * 4;
}

}  // namespace

SymbolSources read_symbol_sources(const fs::path& dir) {
    SymbolSources sources;
    std::error_code ec;
    const fs::path base = fs::absolute(dir, ec).lexically_normal();
    std::string bytes;
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        SymbolSource& s = sources[static_cast<std::size_t>(i)];
        // Falls back to dir as given when it cannot be made absolute.
        const fs::path file = (ec ? dir : base) / (std::string(symbol_id(static_cast<Symbol>(i))) + ".png");
        s.path = file.string();
        std::error_code fe;
        // A missing file keeps present false, size and hash 0, and its path, so the cache can
        // still record it.
        if (!fs::is_regular_file(file, fe)) continue;
        const std::uintmax_t size = fs::file_size(file, fe);
        if (fe) continue;
        s.present = true;
        s.size = size;
        // The decoder refuses a file this large whatever it holds: its size alone says "solid".
        if (size > static_cast<std::uintmax_t>(MAX_SOURCE_FILE_BYTES)) continue;
        if (!read_whole(file, bytes, static_cast<std::uint64_t>(MAX_SOURCE_FILE_BYTES))) {
            s.present = false;  // unreadable now: never matches a recorded entry
            s.path.clear();
            continue;
        }
        // Size is taken again from the bytes read, in case the file changed after file_size.
        s.size = bytes.size();
        s.hash = fnv(bytes);
    }
    return sources;
}

fs::path symbol_cache_dir(const char* xdg_cache_home, const char* home) {
    fs::path base;
    // A relative XDG_CACHE_HOME is ignored: with it relative and HOME "/home/u", the result is
    // "/home/u/.cache/" followed by the app id.
    if (xdg_cache_home != nullptr && *xdg_cache_home != '\0' && fs::path(xdg_cache_home).is_absolute()) {
        base = xdg_cache_home;
    } else if (home != nullptr && *home != '\0' && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".cache";
    } else {
        return {};
    }
    return (base / SLOT_APP_ID).lexically_normal();
}

fs::path symbol_cache_dir() { return symbol_cache_dir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")); }

fs::path symbol_cache_file(const fs::path& cache_dir, int pixel_size, const fs::path& source_dir) {
    std::error_code ec;
    const fs::path abs = fs::absolute(source_dir, ec);
    const std::string key = (ec ? source_dir : abs).lexically_normal().string();
    char hex[17];
    // Sixteen hex digits plus the terminator fill hex[17]; a pixel size of 110 gives
    // "symbols-110-" followed by those digits and ".bin".
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv(key)));
    return cache_dir / ("symbols-" + std::to_string(pixel_size) + "-" + hex + ".bin");
}

bool make_private_directories(const fs::path& dir) {
    if (dir.empty()) return false;
    fs::path part;
    // Builds the path one component at a time so each missing folder above dir is made with 0700.
    for (const auto& name : dir) {
        part /= name;
        std::error_code ec;
        if (fs::is_directory(part, ec)) continue;
        // A failed mkdir is accepted when the folder exists afterwards.
        if (::mkdir(part.c_str(), 0700) != 0 && !fs::is_directory(part, ec)) return false;
    }
    return true;
}

std::optional<SymbolImages> read_symbol_cache(const fs::path& file, int pixel_size, const SymbolSources& sources) {
    if (pixel_size <= 0 || pixel_size > MAX_SOURCE_SIDE) return std::nullopt;
    const std::size_t pixels = pixel_bytes(pixel_size);
    // Never more than a full set of pixels and the longest paths.
    const std::uint64_t limit = SYMBOL_COUNT * (pixels + MAX_PATH_BYTES + 64) + 64;
    std::string bytes;
    if (!read_whole(file, bytes, limit) || bytes.size() < sizeof(std::uint64_t)) return std::nullopt;
    const std::string_view body(bytes.data(), bytes.size() - sizeof(std::uint64_t));
    std::uint64_t checksum;
    std::memcpy(&checksum, bytes.data() + body.size(), sizeof checksum);
    // The checksum is checked over the whole body before any field is parsed, so later reads only
    // see bytes the writer produced.
    if (fnv(body) != checksum) return std::nullopt;

    Reader r(body);
    std::string_view magic;
    std::uint32_t version, order, size, count;
    if (!r.take(sizeof MAGIC, magic) || magic != std::string_view(MAGIC, sizeof MAGIC)) return std::nullopt;
    if (!r.get(version) || version != VERSION || !r.get(order) || order != BYTE_ORDER_MARK) return std::nullopt;
    if (!r.get(size) || size != static_cast<std::uint32_t>(pixel_size)) return std::nullopt;
    if (!r.get(count) || count != static_cast<std::uint32_t>(SYMBOL_COUNT)) return std::nullopt;

    SymbolImages images;
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::uint32_t path_len;
        std::string_view path, px;
        std::uint8_t present, solid;
        SymbolSource recorded;
        if (!r.get(path_len) || path_len > MAX_PATH_BYTES || !r.take(path_len, path)) return std::nullopt;
        if (!r.get(present) || !r.get(solid) || present > 1 || solid > 1) return std::nullopt;
        if (!r.get(recorded.size) || !r.get(recorded.hash)) return std::nullopt;
        recorded.path = path;
        recorded.present = present == 1;
        // Each entry must equal the current source exactly; a source that could not be read has an
        // empty path and refuses the whole file.
        if (recorded != sources[i] || sources[i].path.empty()) return std::nullopt;
        // A solid entry carries no pixels and leaves a null image in its slot.
        if (solid == 1) continue;
        if (!r.take(pixels, px)) return std::nullopt;
        QImage img(pixel_size, pixel_size, QImage::Format_ARGB32_Premultiplied);
        if (img.isNull()) return std::nullopt;
        const std::size_t row = static_cast<std::size_t>(pixel_size) * 4;
        // Copied row by row through scanLine, matching the rows the writer took from
        // constScanLine.
        for (int y = 0; y < pixel_size; ++y) std::memcpy(img.scanLine(y), px.data() + row * static_cast<std::size_t>(y), row);
        images[i] = std::move(img);
    }
    if (!r.at_end()) return std::nullopt;
    return images;
}

bool write_symbol_cache(const fs::path& file, int pixel_size, const SymbolSources& sources, const SymbolImages& images) {
    // Every check happens before anything touches the disk, so a refused call leaves no file
    // behind.
    if (pixel_size <= 0 || pixel_size > MAX_SOURCE_SIDE || file.empty()) return false;
    Writer w;
    w.put_bytes(MAGIC, sizeof MAGIC);
    w.put(VERSION);
    w.put(BYTE_ORDER_MARK);
    w.put(static_cast<std::uint32_t>(pixel_size));
    w.put(static_cast<std::uint32_t>(SYMBOL_COUNT));
    // Reserves about the full file so the pixel appends do not reallocate repeatedly.
    w.bytes().reserve(pixel_bytes(pixel_size) * SYMBOL_COUNT + 4096);
    const std::size_t row = static_cast<std::size_t>(pixel_size) * 4;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const SymbolSource& s = sources[i];
        const QImage& img = images[i];
        if (s.path.empty() || s.path.size() > MAX_PATH_BYTES) return false;
        const bool solid = img.isNull();
        // Only an image in exactly the format and size the reader rebuilds is written; any other
        // image refuses the whole file.
        if (!solid && (img.format() != QImage::Format_ARGB32_Premultiplied || img.width() != pixel_size ||
                       img.height() != pixel_size))
            return false;
        w.put(static_cast<std::uint32_t>(s.path.size()));
        w.put_bytes(s.path.data(), s.path.size());
        w.put(static_cast<std::uint8_t>(s.present ? 1 : 0));
        w.put(static_cast<std::uint8_t>(solid ? 1 : 0));
        w.put(s.size);
        w.put(s.hash);
        if (!solid)
            for (int y = 0; y < pixel_size; ++y) w.put_bytes(img.constScanLine(y), row);
    }
    // The checksum covers every byte written so far, which is exactly the body the reader hashes.
    w.put(fnv(w.bytes()));

    // The cache folder, and the folders above it that are missing, are the user's alone.
    if (!make_private_directories(file.parent_path())) return false;
    // A temporary file beside the cache and a rename: a reader never sees half a file.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const auto& bytes = w.bytes();
    if (out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace slot
