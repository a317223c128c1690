// A private PulseAudio server with a null sink (no root, no system mode, nothing shared with a
// desktop's own server), a recorder of its monitor that notes when each sample arrived, and the
// count of dropouts in a recording. For the sound output's test and its measurement program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace slot::pulse_test {

using Clock = std::chrono::steady_clock;

inline bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= p.size();) {
        const std::size_t end = std::min(p.find(':', at), p.size());
        if (access((p.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Starts a program with extra environment variables; its output goes to out_fd (or /dev/null).
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, int out_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& v : extra_env) {
        const std::string key = v.substr(0, v.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        env.push_back(v);
    }
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

inline void end_process(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

// The server lives in a folder of its own; everything of it goes when this does.
class PulseServer {
public:
    // Whether the Debian packages pulseaudio and pulseaudio-utils are installed.
    static bool available() { return on_path("pulseaudio") && on_path("parec") && on_path("pactl"); }

    explicit PulseServer(const std::filesystem::path& dir) : dir_(dir) {
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        socket_ = "unix:" + (dir_ / "native").string();
        {
            std::ofstream pa(dir_ / "default.pa");
            pa << "load-module module-null-sink sink_name=nullsink rate=44100 channels=1 format=s16le\n"
               << "load-module module-native-protocol-unix socket=" << (dir_ / "native").string() << " auth-anonymous=1\n"
               << "set-default-sink nullsink\n";
        }
        pid_ = spawn({"pulseaudio", "-n", "-F", (dir_ / "default.pa").string(), "--daemonize=no", "--exit-idle-time=-1",
                      "--use-pid-file=no", "--system=no", "--disallow-exit=yes", "--log-target=stderr"},
                     {"HOME=" + (dir_ / "home").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string()});
        // Up when it answers (bounded: a server that does not come up is reported, not waited for).
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            pid_t q = spawn({"pactl", "-s", socket_, "info"}, env());
            int status = 1;
            if (q > 0) waitpid(q, &status, 0);
            if (q > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                up_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PulseServer() {
        end_process(pid_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool up() const { return up_; }
    const std::string& socket() const { return socket_; }
    // What a client of this server needs in its environment.
    std::vector<std::string> env() const {
        return {"HOME=" + (dir_ / "home").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "PULSE_SERVER=" + socket_};
    }

private:
    std::filesystem::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
    bool up_ = false;
};

// Records the null sink's monitor through parec and notes, for every block read, when it came.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const PulseServer& server) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn({"parec", "-s", server.socket(), "-d", "nullsink.monitor", "--format=s16le", "--rate=44100",
                      "--channels=1", "--raw", "--latency-msec=2"},
                     server.env(), fds[1]);
        close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] { read_all(); });
    }
    ~MonitorRecorder() { stop(); }

    // Samples so far, and for a sample index the moment it reached us (an upper bound of when
    // the server played it).
    std::size_t size() {
        std::lock_guard lk(m_);
        return samples_.size();
    }
    std::vector<std::int16_t> samples() {
        std::lock_guard lk(m_);
        return samples_;
    }
    // The first sample at or after `from` that is not silent, and when it arrived; -1 when none yet.
    std::pair<std::int64_t, Clock::time_point> first_sound_after(std::size_t from) {
        std::lock_guard lk(m_);
        for (std::size_t i = from; i < samples_.size(); ++i) {
            if (samples_[i] == 0) continue;
            const auto block = std::upper_bound(block_ends_.begin(), block_ends_.end(), i) - block_ends_.begin();
            return {static_cast<std::int64_t>(i), block_times_[static_cast<std::size_t>(block)]};
        }
        return {-1, {}};
    }
    void stop() {
        end_process(pid_);
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    void read_all() {
        std::vector<char> buf(4096);
        std::size_t carry = 0;
        for (;;) {
            const ssize_t n = read(fd_, buf.data() + carry, buf.size() - carry);
            if (n <= 0) return;
            const auto now = Clock::now();
            const std::size_t bytes = carry + static_cast<std::size_t>(n);
            std::lock_guard lk(m_);
            for (std::size_t i = 0; i + 1 < bytes; i += 2)
                samples_.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(buf[i]) |
                                                             static_cast<unsigned char>(buf[i + 1]) << 8));
            carry = bytes % 2;
            if (carry) buf[0] = buf[bytes - 1];
            block_ends_.push_back(samples_.size());
            block_times_.push_back(now);
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex m_;
    std::vector<std::int16_t> samples_;
    std::vector<std::size_t> block_ends_;  // samples_.size() after each read
    std::vector<Clock::time_point> block_times_;
};

struct Dropouts {
    std::size_t count = 0;
    double sound_seconds = 0;  // samples that are not zero
    double per_second() const { return sound_seconds > 0 ? static_cast<double>(count) / sound_seconds : 0; }
};

// Runs of at least three exact zeros inside sound (up to 200 ms), with an abrupt edge: a sample
// beside the run beyond 500. A tone of the game never holds such a run (a sine at its pitches and
// levels passes zero within a sample, and every sound begins and ends on a ramp or a fade), so
// each is a gap the output put in.
inline Dropouts count_dropouts(const std::vector<std::int16_t>& x) {
    Dropouts d;
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < x.size();) {
        if (x[i] != 0) {
            ++nonzero;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < x.size() && x[j] == 0) ++j;
        const std::size_t len = j - i;
        if (len >= 3 && len <= 8820 && i > 0 && j < x.size() && (std::abs(int(x[i - 1])) > 500 || std::abs(int(x[j])) > 500))
            ++d.count;
        i = j;
    }
    d.sound_seconds = static_cast<double>(nonzero) / 44100.0;
    return d;
}

}  // namespace slot::pulse_test
