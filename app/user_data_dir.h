// Where a start from the desktop menu keeps the stats file. Started from a shell the game works
// in the shell's working directory; the menu entry passes USER_DATA_DIR_OPTION so that a menu
// start works in the user's data folder instead of dropping the file into the home folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace slot {

inline constexpr std::string_view USER_DATA_DIR_OPTION = "--user-data-dir";

// $XDG_DATA_HOME/<app id>, or $HOME/.local/share/<app id> when XDG_DATA_HOME is unset, empty or
// not an absolute path (the XDG base directory rule). Empty when neither gives an absolute path.
std::filesystem::path user_data_dir(const char* xdg_data_home, const char* home, std::string_view app_id);

// Makes the folder of user_data_dir() from the environment (missing parts with mode 0700) and
// makes it the working directory. False, with the working directory unchanged, when it cannot.
bool enter_user_data_dir(std::string_view app_id);

}  // namespace slot
