/*
 * Checks an output path before any work starts and writes a byte string to it afterwards. Each
 * returns an empty string on success, otherwise a message that ends with the system's text for the
 * errno seen. The check only reads status and access rights. The write opens, writes, flushes and
 * closes in that order and reports the earliest step that failed.
 */
#include "slot_sim/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace slot {

namespace {

std::string reason(int err) { return std::generic_category().message(err); }

}  // namespace

std::string output_path_problem(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return "an empty file name";
    std::error_code ec;
    const fs::path p(path);
    const fs::file_status st = fs::status(p, ec);
    if (fs::is_directory(st)) return path + " is a folder";
    // A bare name such as "plot.png" has no parent path, so its folder is taken to be the current
    // one.
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (!fs::is_directory(fs::status(dir, ec))) return "cannot write " + path + ": its folder " + dir.string() + " does not exist";
    // An existing file needs write permission itself; a file not yet there needs write and search
    // rights on its folder to be created.
    if (fs::exists(st)) {
        if (::access(path.c_str(), W_OK) != 0) return "cannot write " + path + ": " + reason(errno);
    } else if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return "cannot write " + path + ": " + reason(errno);
    }
    return {};
}

std::string write_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path + ": " + reason(errno);
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // errno is read right after each step, before the next call can overwrite it.
    const int write_err = written == bytes.size() ? 0 : errno;
    const int flush_err = std::fflush(f) == 0 ? 0 : errno;
    const int close_err = std::fclose(f) == 0 ? 0 : errno;
    // The first failing step's errno wins: write, then flush, then close.
    const int err = write_err ? write_err : flush_err ? flush_err : close_err;
    // A short write or a failed flush or close can leave errno at zero, and EIO is reported then.
    if (written != bytes.size() || flush_err || close_err) return "cannot write " + path + ": " + reason(err ? err : EIO);
    return {};
}

}  // namespace slot
