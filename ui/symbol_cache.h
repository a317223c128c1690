// The symbol images kept decoded and resized in the user's cache folder, one file per pixel size,
// so that a start after the first reads them in one go and never opens the decoder module.
//
// Each entry records its source file (absolute path, size and a hash of its bytes) and is used
// only while the source is still the same; anything odd about the file (wrong header, wrong
// checksum, truncated, another size or source) makes the caller decode and write it anew.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/types.h"

namespace slot {

using SymbolImages = std::array<QImage, SYMBOL_COUNT>;

// What a symbol's source file is at this moment.
struct SymbolSource {
    std::string path;  // absolute
    bool present = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;  // of the file's bytes; 0 for a file too large to be decoded
    bool operator==(const SymbolSource&) const = default;
};
using SymbolSources = std::array<SymbolSource, SYMBOL_COUNT>;

// "{dir}/{symbol id}.png" for every symbol, read and hashed now.
SymbolSources read_symbol_sources(const std::filesystem::path& dir);

// $XDG_CACHE_HOME/<app id>, or $HOME/.cache/<app id> when XDG_CACHE_HOME is unset, empty or not
// absolute. Empty when neither gives an absolute path (no cache then).
std::filesystem::path symbol_cache_dir(const char* xdg_cache_home, const char* home);
std::filesystem::path symbol_cache_dir();  // from the environment

// The cache file in `cache_dir` for the images of `source_dir` at a pixel size:
// symbols-<size>-<hash of the folder's absolute path>.bin, so that the images of two folders (the
// installed ones, a project folder's) each keep a file of their own.
std::filesystem::path symbol_cache_file(const std::filesystem::path& cache_dir, int pixel_size,
                                        const std::filesystem::path& source_dir);

// Makes `dir` with every missing folder above it, each with mode 0700 (the XDG rule for the
// user's cache and data folders); folders already there keep their mode. False when it cannot.
bool make_private_directories(const std::filesystem::path& dir);

// The images from `file` when it is whole and every entry matches `sources`; nothing otherwise.
// A solid entry gives a null image (the caller puts its tile there).
std::optional<SymbolImages> read_symbol_cache(const std::filesystem::path& file, int pixel_size,
                                              const SymbolSources& sources);

// Writes `images` for `sources` to `file` through a temporary file and a rename, making the folder
// (mode 0700) when it is missing. A null image is recorded as solid. False when it could not be written
// (the game then simply decodes again next time).
bool write_symbol_cache(const std::filesystem::path& file, int pixel_size, const SymbolSources& sources,
                        const SymbolImages& images);

}  // namespace slot
