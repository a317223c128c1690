/*
 * Works out a per-user data folder for an app id, then creates that folder and makes it the
 * working directory. user_data_dir only reads its arguments, while enter_user_data_dir passes it
 * the environment and does the file system work.
 */
#include "app/user_data_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace slot {

namespace fs = std::filesystem;

fs::path user_data_dir(const char* xdg_data_home, const char* home, std::string_view app_id) {
    if (app_id.empty()) return {};
    if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute())
        return fs::path(xdg_data_home) / std::string(app_id);
    if (home != nullptr && fs::path(home).is_absolute())
        return fs::path(home) / ".local" / "share" / std::string(app_id);
    return {};
}

bool enter_user_data_dir(std::string_view app_id) {
    // Normalizing removes "." and ".." parts before the folders are created one by one.
    const fs::path dir = user_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), app_id).lexically_normal();
    if (dir.empty()) return false;
    // Parts that are missing are made private to the user, as the XDG rules ask.
    fs::path part;
    // For "/h/.local/share/app", part grows from "/" to "/h", then "/h/.local", and so on.
    for (const auto& name : dir) {
        part /= name;
        std::error_code ec;
        // If mkdir fails, a folder that now exists anyway, such as one made by another process,
        // still counts as success.
        if (!fs::exists(part, ec) && ::mkdir(part.c_str(), 0700) != 0 && !fs::is_directory(part, ec)) return false;
    }
    std::error_code ec;
    fs::current_path(dir, ec);
    return !ec;
}

}  // namespace slot
