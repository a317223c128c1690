// Runs the game's start-up probe and the bare window side by side, in turns, and prints the
// start-up phases as times from exec (median, min, max over the runs).
//   startup_bench [--runs N] [--assets DIR] PROBE BARE_WINDOW
// Each child prints "phase NAME MONOTONIC_NS" lines (and the probe "size W H"); this program takes
// the clock just before it starts a child, so every phase is measured from exec. The children run
// in a private temporary folder, so no stats file is left behind; with --assets that folder gets
// an "assets" link to DIR.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Run {
    std::vector<std::pair<std::string, double>> phases;  // name, ms from exec, in print order
    std::vector<double> cpu;                             // processor ms of the process by then
    int width = 0;
    int height = 0;
    bool ok = false;
    double at(const std::string& name) const {
        for (const auto& [n, ms] : phases)
            if (n == name) return ms;
        return -1;
    }
};

Run run_child(const std::vector<std::string>& argv) {
    Run run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const long long t0 = monotonic_ns();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        return run;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        char name[128];
        long long ns = 0, cpu_ns = 0;
        int w = 0, h = 0;
        if (std::sscanf(line.c_str(), "phase %127s %lld %lld", name, &ns, &cpu_ns) >= 2) {
            run.phases.emplace_back(name, static_cast<double>(ns - t0) / 1e6);
            run.cpu.push_back(static_cast<double>(cpu_ns) / 1e6);
        } else if (std::sscanf(line.c_str(), "size %d %d", &w, &h) == 2) {
            run.width = w;
            run.height = h;
        }
    }
    return run;
}

struct Stats {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> values, cpu;
    void add(const Run& run) {
        for (std::size_t i = 0; i < run.phases.size(); ++i) {
            const std::string& name = run.phases[i].first;
            if (!values.count(name)) order.push_back(name);
            values[name].push_back(run.phases[i].second);
            cpu[name].push_back(run.cpu[i]);
        }
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall time from exec, and the processor time the process (all its threads) had used by then,
// which a busy machine does not inflate the way it does the wall time.
void print(const char* title, const Stats& s) {
    std::printf("%s\n  %-22s %9s %9s %9s %12s\n", title, "phase (ms from exec)", "median", "min", "max", "cpu median");
    for (const auto& name : s.order) {
        const auto& v = s.values.at(name);
        std::printf("  %-22s %9.1f %9.1f %9.1f %12.1f\n", name.c_str(), median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()), median(s.cpu.at(name)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::string assets;
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--assets" && i + 1 < argc) {
            assets = std::filesystem::absolute(argv[++i]).string();
        } else {
            pos.push_back(std::filesystem::absolute(a).string());
        }
    }
    if (pos.size() != 2) {
        std::fprintf(stderr, "usage: startup_bench [--runs N] [--assets DIR] PROBE BARE_WINDOW\n");
        return 2;
    }
    char tmpl[] = "/tmp/slot_startup_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const std::filesystem::path dir = tmpl;
    std::error_code ec;
    if (!assets.empty()) std::filesystem::create_directory_symlink(assets, dir / "assets", ec);
    std::filesystem::current_path(dir);

    // One run of each first, not counted: it fills the caches and gives the window size.
    const Run first = run_child({pos[0]});
    run_child({pos[1]});
    if (!first.ok || first.width <= 0) {
        std::fprintf(stderr, "the probe did not report its window\n");
        std::filesystem::remove_all(dir, ec);
        return 1;
    }
    const std::vector<std::string> bare = {pos[1], std::to_string(first.width), std::to_string(first.height)};
    Stats game, yard;
    std::vector<double> ratios, complete_ratios;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const Run g = run_child({pos[0]});
        const Run b = run_child(bare);
        const double bare_frame = b.at("first_frame");
        if (!g.ok || !b.ok || g.at("first_frame") <= 0 || bare_frame <= 0) {
            ++failed;
            continue;
        }
        game.add(g);
        yard.add(b);
        ratios.push_back(g.at("first_frame") / bare_frame);
        if (g.at("complete_frame") > 0) complete_ratios.push_back(g.at("complete_frame") / bare_frame);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir, ec);
    if (ratios.empty()) {
        std::fprintf(stderr, "no run completed\n");
        return 1;
    }
    std::printf("window %dx%d, %zu runs in turns%s\n", first.width, first.height, ratios.size(),
                failed ? " (some failed)" : "");
    print("game:", game);
    print("bare window of the same size:", yard);
    const auto ratio_line = [](const char* what, const std::vector<double>& r) {
        if (r.empty()) return;
        std::printf("%s / bare window's first frame, pair by pair: median %.2f, min %.2f, max %.2f\n", what, median(r),
                    *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
    };
    ratio_line("game's first frame", ratios);
    ratio_line("game's first frame with the symbols", complete_ratios);
    return failed ? 1 : 0;
}
