// The game's command line, read before the toolkit starts: --help and --version print and end the
// program without a window or a file; anything the game does not know is refused.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace slot {

inline constexpr int GAME_EXIT_OK = 0;
inline constexpr int GAME_EXIT_USAGE = 2;

struct GameCommandLine {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    bool user_data_dir = false;  // --user-data-dir: work in the user's data folder (the menu entry)
    std::string error;           // for refuse: one line, without the program name
};

// The arguments after the program name. --help (or -h) wins over everything else on the line,
// then --version. The toolkit's own options (-platform NAME, -display NAME, -style NAME,
// -session ID, ...) are let through with their values, for the toolkit to read.
GameCommandLine parse_game_command_line(std::span<const std::string_view> args);

std::string_view game_usage();
std::string game_version_text();  // "pingpong_slot <version>"

// Reads the command line and answers --help, --version and a bad argument on `out` or `err`:
// the exit code when the program ends here, nothing when the game is to start.
std::optional<int> answer_game_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                            GameCommandLine& parsed);

}  // namespace slot
