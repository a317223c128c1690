// Closing the game while jingle, tune, tally and bell play ends the process at once and cleanly.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeResult {
    int exit_code = -1;
    bool saw_closing = false;
    double ms_from_closing_to_exit = 0;
    std::string out, err;
};

// leak_scan false turns off LeakSanitizer's end-of-process scan (in sanitizer builds), which by
// itself takes a good part of the half second, and ThreadSanitizer's second of waiting at exit for
// threads still running: it is the tool's time, not the game's.
ProbeResult run_probe(const char* mode, bool leak_scan) {
    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
    posix_spawn_file_actions_addclose(&fa, err_pipe[0]);

    std::vector<std::string> env_text;
    std::string asan = "ASAN_OPTIONS=", tsan = "TSAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("SDL_AUDIODRIVER=", 0) == 0) continue;
        if (var.rfind("ASAN_OPTIONS=", 0) == 0) asan = var + ":";
        else if (var.rfind("TSAN_OPTIONS=", 0) == 0) tsan = var + ":";
        else env_text.push_back(var);
    }
    env_text.emplace_back("SDL_AUDIODRIVER=dummy");
    env_text.push_back(asan + (leak_scan ? "detect_leaks=1" : "detect_leaks=0"));
    env_text.push_back(tsan + (leak_scan ? "atexit_sleep_ms=1000" : "atexit_sleep_ms=0"));
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string path = SOUND_EXIT_PROBE;
    std::string arg = mode;
    char* argv[] = {path.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ProbeResult r;
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << path;
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }

    using clock = std::chrono::steady_clock;
    clock::time_point closing_at{};
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        if (poll(fds, 2, 20000) <= 0) break;  // only a guard against a hung probe
        for (auto& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(f.fd, buf, sizeof buf);
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open_fds;
                continue;
            }
            auto& sink = f.fd == out_pipe[0] ? r.out : r.err;
            sink.append(buf, static_cast<std::size_t>(n));
            if (!r.saw_closing && r.out.find("closing\n") != std::string::npos) {
                r.saw_closing = true;
                closing_at = clock::now();
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto ended_at = clock::now();
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.ms_from_closing_to_exit = std::chrono::duration<double, std::milli>(ended_at - closing_at).count();
    return r;
}

// "shutdown" is what the game does; "plain" (no shutdown_sound) shows that even a forgotten call
// leaves no player touching freed state.
TEST(SoundExit, EndsCleanlyWhilePlayersPlay) {
    for (const char* mode : {"shutdown", "plain"}) {
        SCOPED_TRACE(mode);
        const auto r = run_probe(mode, true);
        ASSERT_TRUE(r.saw_closing) << "exit " << r.exit_code << "\n" << r.err;
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");  // sanitizer reports land here
    }
}

TEST(SoundExit, EndsAtOnceWhilePlayersPlay) {
    for (const char* mode : {"shutdown", "plain"}) {
        SCOPED_TRACE(mode);
        const auto r = run_probe(mode, false);
        ASSERT_TRUE(r.saw_closing) << "exit " << r.exit_code << "\n" << r.err;
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_LT(r.ms_from_closing_to_exit, 500.0);
        std::printf("%s: %.1f ms from closing to exit\n", mode, r.ms_from_closing_to_exit);
    }
}

}  // namespace
