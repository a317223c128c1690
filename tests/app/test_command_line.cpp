// The game's command line: what it starts, what it prints and refuses, and that a refusal or an
// answer leaves no window and no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace slot {
namespace {

namespace fs = std::filesystem;
using Action = GameCommandLine::Action;

TEST(GameCommandLine, ReadsWhatItKnowsAndRefusesTheRest) {
    // Each row gives the arguments after the program name and what the parse must return; error is
    // empty in every row that does not refuse.
    const struct {
        std::vector<std::string_view> args;
        Action action;
        bool user_data_dir;
        const char* error;
    } cases[] = {
        {{}, Action::run, false, ""},
        {{"--user-data-dir"}, Action::run, true, ""},
        {{"--help"}, Action::help, false, ""},
        {{"-h"}, Action::help, false, ""},
        {{"--bogus", "--version", "-h"}, Action::help, false, ""},  // help wins over everything
        {{"--version"}, Action::version, false, ""},
        {{"--user-data-dir", "--version", "stray"}, Action::version, false, ""},
        {{"--bogus"}, Action::refuse, false, "unknown option '--bogus' (see --help)"},
        {{"-v"}, Action::refuse, false, "unknown option '-v' (see --help)"},
        {{"--user-data-dir", "quorvin_slot_stats.ini"}, Action::refuse, false,
         "unexpected argument 'quorvin_slot_stats.ini' (see --help)"},
        {{"-"}, Action::refuse, false, "unexpected argument '-' (see --help)"},
        {{"user-data-dir"}, Action::refuse, false, "unexpected argument 'user-data-dir' (see --help)"},
        {{"--user-data-dir=/tmp"}, Action::refuse, false, "--user-data-dir takes no value"},
        // The toolkit's own options pass, with their values (a session manager restarts a program
        // with -session).
        {{"-session", "1a2b3c", "--user-data-dir"}, Action::run, true, ""},
        {{"-platform", "xcb", "--display", ":1", "-style=Fusion", "-reverse"}, Action::run, false, ""},
        {{"-platform"}, Action::refuse, false, "-platform needs a value"},
        {{"-platforms", "xcb"}, Action::refuse, false, "unknown option '-platforms' (see --help)"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The trace names a failing row by its arguments joined with trailing blanks, so the row
        // {"-platform"} shows as "-platform ".
        for (auto a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const GameCommandLine line = parse_game_command_line(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.user_data_dir, c.user_data_dir);
        EXPECT_EQ(line.error, c.error);
    }
}

// code is empty when the command line lets the game go on to start, as the run case below checks;
// otherwise it is the exit status.
struct Answer {
    std::optional<int> code;
    std::string out, err;
};

Answer answer(std::vector<const char*> argv) {
    // The program name is put in front so the array looks like what main receives, with the real
    // arguments from index 1 on.
    argv.insert(argv.begin(), "pingpong_slot");
    std::ostringstream out, err;
    // The call fills parsed, but this helper keeps only the status and the two streams' text.
    GameCommandLine parsed;
    const auto code = answer_game_command_line(static_cast<int>(argv.size()), argv.data(), out, err, parsed);
    return {code, out.str(), err.str()};
}

// Answers go to out with GAME_EXIT_OK, a refusal goes to err alone as one line with
// GAME_EXIT_USAGE, and a plain start prints nothing at all.
TEST(GameCommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
    const Answer help = answer({"--help"});
    EXPECT_EQ(help.code, GAME_EXIT_OK);
    EXPECT_TRUE(help.out.starts_with("Usage: pingpong_slot [--user-data-dir]\n")) << help.out;
    EXPECT_TRUE(help.err.empty());

    const Answer version = answer({"--version"});
    EXPECT_EQ(version.code, GAME_EXIT_OK);
    EXPECT_EQ(version.out, std::string("pingpong_slot ") + SLOT_VERSION + "\n");

    const Answer bad = answer({"--bogus"});
    EXPECT_EQ(bad.code, GAME_EXIT_USAGE);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(bad.err, "pingpong_slot: unknown option '--bogus' (see --help)\n") << "one line";

    const Answer run = answer({"--user-data-dir"});
    EXPECT_FALSE(run.code.has_value()) << "the game starts";
    EXPECT_TRUE(run.out.empty() && run.err.empty());
}

#ifdef SLOT_GAME_BINARY
// The real program, with no display to open and private data and cache folders: --help, --version
// and a refusal end before the toolkit starts (which would fail without a display) and leave the
// working directory and the user's folders untouched.
TEST(GameBinary, AnswersWithoutAWindowOrAFile) {
    // mkdtemp replaces the XXXXXX in place, so after the call tmpl holds the path of the folder it
    // created.
    char tmpl[] = "/tmp/slot_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directory(dir / "cwd");
    // A file that cannot be opened reads as an empty string, because the failed stream yields no
    // characters.
    const auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // out_starts is only a prefix, because the help text goes on past its first line.
    const struct {
        const char* args;
        int code;
        const char* out_starts;
        const char* err;
    } cases[] = {
        {"--help", 0, "Usage: pingpong_slot", ""},
        {"-h --user-data-dir", 0, "Usage: pingpong_slot", ""},
        {"--version", 0, "pingpong_slot " SLOT_VERSION "\n", ""},
        {"--nonsense", 2, "", "pingpong_slot: unknown option '--nonsense' (see --help)\n"},
        {"--user-data-dir extra", 2, "", "pingpong_slot: unexpected argument 'extra' (see --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The shell runs the binary inside the empty cwd folder with both display variables
        // removed. HOME and the XDG folders point under dir at paths that do not exist yet, so any
        // folder the program creates shows up in the checks below. With xcb and no display, the
        // toolkit could not start, so a clean exit shows the answer came before it.
        const std::string cmd = "cd '" + (dir / "cwd").string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
                                " QT_QPA_PLATFORM=xcb HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" +
                                (dir / "data").string() + "' XDG_CACHE_HOME='" + (dir / "cache").string() + "' '" +
                                SLOT_GAME_BINARY + "' " + c.args + " >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        // A run killed by a signal has no exit status to compare, so the test stops here rather
        // than reading WEXITSTATUS.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_TRUE(slurp(dir / "out").starts_with(c.out_starts));
        EXPECT_EQ(slurp(dir / "err"), c.err);
        EXPECT_TRUE(fs::is_empty(dir / "cwd")) << "no stats file, no history";
        // The folders are tested for existence, not emptiness, because none of them was created
        // before the run.
        for (const char* made : {"home", "data", "cache"}) EXPECT_FALSE(fs::exists(dir / made)) << made;
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace slot
