// A private working directory for a window benchmark: its own stats file, the project's art linked
// in, and the caller's directory back (and the private one gone) when it ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "store/stats_store.h"

namespace slot {

class BenchWorkdir {
public:
    explicit BenchWorkdir(const char* prefix) : old_(std::filesystem::current_path()) {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        std::error_code ec;
        std::filesystem::create_directory_symlink(std::filesystem::path(SLOT_SOURCE_DIR) / "assets", "assets", ec);
        load_or_init_ini();
    }
    ~BenchWorkdir() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    BenchWorkdir(const BenchWorkdir&) = delete;
    BenchWorkdir& operator=(const BenchWorkdir&) = delete;

    bool ok() const { return !dir_.empty(); }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

}  // namespace slot
