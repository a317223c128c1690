/*
 * Turns the arguments after the program name into a GameCommandLine and answers the ones that end
 * the program. parse_game_command_line first scans the whole line for help, then for version. Only
 * then does it walk the arguments in order, accepting the user-data-dir switch and letting the
 * toolkit's options through with their values. It turns the first argument it does not know into a
 * refusal. answer_game_command_line gathers argv into that list, calls the parser, prints the
 * usage, the version or the error, and returns an exit code, or nothing when the game is to start.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/user_data_dir.h"

namespace slot {

namespace {

// SLOT_APP_ID and SLOT_VERSION are joined to the text as adjacent literals, so they must be
// defined as string literals.
constexpr std::string_view USAGE =
    "Usage: pingpong_slot [--user-data-dir]\n"
    "Quorvin's Marlstone Table Tennis Slot: a slot machine with a table-tennis theme, played with the\n"
    "mouse for credits only. Started from a shell it keeps its stats file and game history in the\n"
    "working directory.\n"
    "\n"
    "  --user-data-dir  work in $XDG_DATA_HOME/" SLOT_APP_ID " (by default\n"
    "                   ~/.local/share/" SLOT_APP_ID "), made when missing; the\n"
    "                   desktop menu entry starts the game with it\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The toolkit's own options (-platform NAME, -display NAME, -session ID, ...) are passed on to Qt.\n"
    "Exit status: 0 when the window is closed or after --help and --version, 2 for a bad argument\n"
    "(the game does not start).\n";

// Qt's own options (QGuiApplication, QApplication, the X11 platform), in the single-dash form; Qt
// also takes them with two dashes. Ones with a value take it as the next argument, and the style
// options also after '='.
constexpr std::array<std::string_view, 12> TOOLKIT_OPTIONS_WITH_VALUE = {
    "-platform",       "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle",   "-session",            "-display",       "-geometry", "-style",         "-stylesheet"};
// These take no value, so the loop only skips them.
constexpr std::array<std::string_view, 2> TOOLKIT_SWITCHES = {"-reverse", "-widgetcount"};

bool is_one_of(std::string_view name, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// "--platform" as "-platform"; anything else as it is.
std::string_view single_dash(std::string_view arg) {
    // Only one dash is dropped, so "---platform" becomes "--platform", matches no table and is
    // refused as unknown.
    return arg.starts_with("--") ? arg.substr(1) : arg;
}

std::string quoted(std::string_view arg) { return "'" + std::string(arg) + "'"; }

}  // namespace

std::string_view game_usage() { return USAGE; }

std::string game_version_text() { return std::string("pingpong_slot ") + SLOT_VERSION; }

GameCommandLine parse_game_command_line(std::span<const std::string_view> args) {
    GameCommandLine line;
    // Checked before the loop, so "--bogus --help" still prints the usage instead of refusing.
    if (std::any_of(args.begin(), args.end(), [](std::string_view a) { return a == "--help" || a == "-h"; })) {
        line.action = GameCommandLine::Action::help;
        return line;
    }
    if (std::find(args.begin(), args.end(), std::string_view("--version")) != args.end()) {
        line.action = GameCommandLine::Action::version;
        return line;
    }
    // A refused line asks for nothing else.
    const auto refuse = [](std::string error) {
        GameCommandLine refused;
        refused.action = GameCommandLine::Action::refuse;
        refused.error = std::move(error);
        return refused;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == USER_DATA_DIR_OPTION) {
            line.user_data_dir = true;
            continue;
        }
        // Without this, "--user-data-dir=x" would fall through and be reported as an unknown
        // option.
        if (arg.starts_with(std::string(USER_DATA_DIR_OPTION) + "="))
            return refuse(std::string(USER_DATA_DIR_OPTION) + " takes no value");
        // Anything not starting with a dash, and a lone "-", counts as a positional argument, and
        // the game takes none.
        if (!arg.starts_with("-") || arg == "-") return refuse("unexpected argument " + quoted(arg) + " (see --help)");
        const std::string_view name = single_dash(arg);
        if (is_one_of(name, TOOLKIT_SWITCHES)) continue;
        // "-style=Fusion" passes as one argument, but "-style=" matches no table and is refused as
        // unknown.
        if ((name.starts_with("-style=") || name.starts_with("-stylesheet=")) && !name.ends_with("=")) continue;
        if (is_one_of(name, TOOLKIT_OPTIONS_WITH_VALUE)) {
            // A trailing "-display" is refused; otherwise the next argument is skipped as its
            // value even when it starts with a dash.
            if (i + 1 >= args.size()) return refuse(std::string(arg) + " needs a value");
            ++i;
            continue;
        }
        return refuse("unknown option " + quoted(arg) + " (see --help)");
    }
    return line;
}

std::optional<int> answer_game_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                            GameCommandLine& parsed) {
    std::vector<std::string_view> args;
    // A null entry becomes an empty string, which the parser refuses as an unexpected argument.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    parsed = parse_game_command_line(args);
    switch (parsed.action) {
        case GameCommandLine::Action::run: return std::nullopt;
        case GameCommandLine::Action::help: out << USAGE << std::flush; return GAME_EXIT_OK;
        case GameCommandLine::Action::version: out << game_version_text() << '\n' << std::flush; return GAME_EXIT_OK;
        case GameCommandLine::Action::refuse: err << "pingpong_slot: " << parsed.error << '\n'; return GAME_EXIT_USAGE;
    }
    // Reached only when action holds a value outside the enum.
    return std::nullopt;
}

}  // namespace slot
