#include "store/stats_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "store/ini_document.h"

namespace slot {
namespace {

// The real file is about 1.6 kB; anything this large is not ours, and rewriting it on every
// change would stall the game.
constexpr off_t MAX_FILE_BYTES = 16 * 1024 * 1024;

struct StoreState {
    ini::Document doc;
    bool loaded = false;
    // The file exists but could not be read: never overwrite it, play on in memory.
    bool writes_blocked = false;
    // The file broke the grammar: keep its exact bytes as ".bak" before the first save changes it.
    bool backup_pending = false;
    std::string original;
    std::uint64_t saves_done = 0;
};

StoreState& state() {
    static StoreState s;
    return s;
}

enum class ReadStatus { Missing, Ok, Unreadable };

ReadStatus read_stats_file(std::string& out) {
    struct stat st {};
    if (::lstat(INI_FILE, &st) != 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
    // O_NONBLOCK so that a FIFO of that name cannot hang the start-up.
    const int fd = ::open(INI_FILE, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadStatus::Unreadable;
    ReadStatus status = ReadStatus::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_BYTES) {
        status = ReadStatus::Unreadable;
    } else {
        out.clear();
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                status = ReadStatus::Unreadable;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > static_cast<std::size_t>(MAX_FILE_BYTES)) {
                status = ReadStatus::Unreadable;
                break;
            }
        }
        // A NUL byte means this is not a text file.
        if (status == ReadStatus::Ok && out.find('\0') != std::string::npos) status = ReadStatus::Unreadable;
    }
    ::close(fd);
    return status;
}

// Where the stats file really lives: through a symbolic link the link stays and its target is
// replaced. Empty when the link leads nowhere.
std::string resolve_target() {
    struct stat st {};
    if (::lstat(INI_FILE, &st) != 0 || !S_ISLNK(st.st_mode)) return INI_FILE;
    char* real = ::realpath(INI_FILE, nullptr);
    if (real == nullptr) return {};
    std::string path(real);
    std::free(real);
    return path;
}

std::string temp_path_for(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".tmp";
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Temporary file beside the target, flushed, renamed over it: at every instant the target holds
// either its old complete content or the new one.
bool write_file_atomically(const std::string& path, std::string_view bytes) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        // A file the player made read-only stays as it is; a rename would bypass that.
        if (!S_ISREG(old.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
    }
    const std::string tmp = temp_path_for(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    if (exists) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // No flush of the directory: the data is on disk before the rename, so after a power cut the
    // name holds the old or the new document either way, and the next save's flush carries the
    // rename along. A second flush per save would double its cost on the user-interface thread.
    return true;
}

// Temporary files left by a game that was killed in the middle of a save. Only those whose
// process is gone: another copy of the game may be saving right now.
void remove_stale_temp_files() {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return;
    const std::string_view prefix = std::string_view(INI_FILE);
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name.size() <= prefix.size() + 5 || name.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = name.substr(prefix.size());
        if (rest.front() != '.' || rest.substr(rest.size() - 4) != ".tmp") continue;
        const std::string_view digits = rest.substr(1, rest.size() - 5);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long pid = std::stol(std::string(digits));
        if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink(std::string(name).c_str());
    }
    ::closedir(dir);
}

void ensure_loaded() {
    if (!state().loaded) load_or_init_ini();
}

ini::Section& section_for_write(std::string_view name) {
    ensure_loaded();
    return state().doc.get_or_add(name);
}

std::int64_t read_general(std::string_view key, std::int64_t fallback) {
    ensure_loaded();
    const ini::Section* general = state().doc.find("GENERAL");
    const std::string* text = general ? general->find(key) : nullptr;
    if (text == nullptr) return fallback;
    const auto value = ini::parse_integer(*text);
    if (!value) return fallback;
    return *value < 0 ? 0 : *value;
}

void write_general(std::string_view key, std::optional<std::int64_t> value) {
    ini::Section& general = section_for_write("GENERAL");
    // NaN has no integer: the stored text stays, the save still happens.
    if (value) general.set(key, std::to_string(*value));
    save_ini();
}

constexpr double TWO_POW_63 = 9223372036854775808.0;

std::optional<std::int64_t> clamp_double(double x) {
    if (std::isnan(x)) return std::nullopt;
    if (x >= TWO_POW_63) return INT64_MAX;
    if (x <= -TWO_POW_63) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

double round_half_even(double x) {
    const double r = std::round(x);  // ties away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

template <typename F>
void for_each_combo(F&& f) {
    for (std::string_view mode : ini::COMBO_MODES)
        for (int rtp = ini::COMBO_RTP_FIRST; rtp <= ini::COMBO_RTP_LAST; ++rtp) f(mode, rtp);
}

void write_combo(std::string_view mode, int rtp_pct, std::int64_t in, std::int64_t out) {
    ini::Section& s = section_for_write(ini::combo_key(mode, rtp_pct));
    s.set("money_in", std::to_string(in));
    s.set("money_out", std::to_string(out));
}

}  // namespace

void load_or_init_ini() {
    StoreState& st = state();
    st = StoreState{};
    st.loaded = true;
    remove_stale_temp_files();

    std::string text;
    switch (read_stats_file(text)) {
        case ReadStatus::Missing:
            st.doc = ini::default_document();
            save_ini();
            return;
        case ReadStatus::Unreadable:
            st.doc = ini::default_document();
            st.writes_blocked = true;
            return;
        case ReadStatus::Ok:
            break;
    }
    ini::ParseResult parsed = ini::parse(text);
    st.doc = std::move(parsed.doc);
    if (parsed.irregular) {
        st.backup_pending = true;
        st.original = std::move(text);
    }
    if (ini::repair(st.doc)) save_ini();
}

void save_ini() {
    ensure_loaded();
    StoreState& st = state();
    if (st.writes_blocked) return;
    const std::string target = resolve_target();
    if (target.empty()) return;
    const std::string bytes = ini::serialize(st.doc);
    if (st.backup_pending && bytes != st.original) {
        // No backup, no save: the player's original must not go missing.
        if (!write_file_atomically(target + ".bak", st.original)) return;
        st.backup_pending = false;
        st.original.clear();
        st.original.shrink_to_fit();
    }
    if (write_file_atomically(target, bytes)) ++st.saves_done;
}

std::uint64_t store_detail::completed_save_count() { return state().saves_done; }

std::string get_combo_key(std::string_view mode, int rtp_pct) { return ini::combo_key(mode, rtp_pct); }

std::int64_t get_banked_balance() { return read_general("banked_amount", 5000); }
std::int64_t get_saved_bonus_bank() { return read_general("bonus_bank", 0); }
std::int64_t get_saved_spins_without_bonus() { return read_general("bonus_spins_count", 0); }

void set_banked_balance(std::int64_t amount) { write_general("banked_amount", amount); }
void set_banked_balance(double amount) { write_general("banked_amount", clamp_double(round_half_even(amount))); }
void set_saved_bonus_bank(std::int64_t amount) { write_general("bonus_bank", amount); }
void set_saved_bonus_bank(double amount) { write_general("bonus_bank", clamp_double(round_half_even(amount))); }

void set_saved_spins_without_bonus(std::int64_t count) {
    write_general("bonus_spins_count", count < 0 ? 0 : count);
}

void set_saved_spins_without_bonus(double count) {
    auto value = clamp_double(std::trunc(count));
    if (value && *value < 0) value = 0;
    write_general("bonus_spins_count", value);
}

ComboStats get_stats_for_combo(std::string_view mode, int rtp_pct) {
    ensure_loaded();
    ComboStats stats;
    const ini::Section* s = state().doc.find(ini::combo_key(mode, rtp_pct));
    if (s == nullptr) return stats;
    const std::string* in_text = s->find("money_in");
    const std::string* out_text = s->find("money_out");
    const auto in = in_text ? ini::parse_integer(*in_text) : std::optional<std::int64_t>(0);
    const auto out = out_text ? ini::parse_integer(*out_text) : std::optional<std::int64_t>(0);
    if (!in || !out) return stats;
    stats.money_in = *in;
    stats.money_out = *out;
    if (stats.money_in > 0)
        stats.actual_rtp = static_cast<double>(stats.money_out) / static_cast<double>(stats.money_in) * 100.0;
    return stats;
}

void add_stats_for_combo(std::string_view mode, int rtp_pct, std::int64_t delta_in, std::int64_t delta_out) {
    const ComboStats now = get_stats_for_combo(mode, rtp_pct);
    write_combo(mode, rtp_pct, saturating_add(now.money_in, delta_in), saturating_add(now.money_out, delta_out));
    save_ini();
}

void reset_stats_for_combo(std::string_view mode, int rtp_pct) {
    write_combo(mode, rtp_pct, 0, 0);
    save_ini();
}

void reset_all_combos() {
    ensure_loaded();
    for_each_combo([](std::string_view mode, int rtp) { write_combo(mode, rtp, 0, 0); });
    save_ini();
}

}  // namespace slot
