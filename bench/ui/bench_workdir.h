// A private working directory for a window benchmark (the window finds its art there): its own
// stats file, the project's art linked in, and the caller's directory back (and the private one gone) when it ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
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
        store_ = std::make_shared<StatsStore>(dir_ / INI_FILE);
        store_->load_or_init_ini();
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
    // The stats file of the directory.
    const std::shared_ptr<StatsStore>& store() const { return store_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
    std::shared_ptr<StatsStore> store_;
};

}  // namespace slot
