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

#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/rounding.h"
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
    StoreStatus status;
};

StoreState& state() {
    static StoreState s;
    return s;
}

const std::string FILE_NAME(INI_FILE);

// The player reads these; strerror would answer in the desktop's language and wording.
std::string error_text(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "permission denied";
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EFBIG: return "the file would be larger than the system allows";
        case EROFS: return "the disk is read-only";
        case EIO: return "the disk reported an error";
        case ENOENT: return "the file or its folder does not exist";
        case EISDIR: return "a folder is in the way";
        default: return "system error " + integer_text(err);
    }
}

enum class ReadStatus { Missing, Ok, Unreadable };

// Reads the stats file; when it cannot be read, `why` says so for the player.
ReadStatus read_stats_file(std::string& out, std::string& why) {
    struct stat st {};
    if (::lstat(INI_FILE, &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return ReadStatus::Missing;
        why = FILE_NAME + " cannot be read: " + error_text(err) + ".";
        return ReadStatus::Unreadable;
    }
    const bool link = S_ISLNK(st.st_mode);
    // O_NONBLOCK so that a FIFO of that name cannot hang the start-up.
    const int fd = ::open(INI_FILE, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (link && err == ENOENT) why = FILE_NAME + " is a link to a file that does not exist.";
        else if (err == EISDIR) why = FILE_NAME + " is a folder, not a file.";
        else why = FILE_NAME + " cannot be read: " + error_text(err) + ".";
        return ReadStatus::Unreadable;
    }
    ReadStatus status = ReadStatus::Ok;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        why = FILE_NAME + " cannot be read: " + error_text(err) + ".";
        status = ReadStatus::Unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        why = FILE_NAME + " is a folder, not a file.";
        status = ReadStatus::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        why = FILE_NAME + " is not a regular file.";
        status = ReadStatus::Unreadable;
    } else if (st.st_size > MAX_FILE_BYTES) {
        why = FILE_NAME + " is larger than 16 MB, too large to be a stats file.";
        status = ReadStatus::Unreadable;
    } else {
        out.clear();
        out.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                const int err = errno;
                if (err == EINTR) continue;
                why = FILE_NAME + " cannot be read: " + error_text(err) + ".";
                status = ReadStatus::Unreadable;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > static_cast<std::size_t>(MAX_FILE_BYTES)) {
                why = FILE_NAME + " is larger than 16 MB, too large to be a stats file.";
                status = ReadStatus::Unreadable;
                break;
            }
        }
        // A NUL byte means this is not a text file.
        if (status == ReadStatus::Ok && out.find('\0') != std::string::npos) {
            why = FILE_NAME + " is not a text file.";
            status = ReadStatus::Unreadable;
        }
    }
    ::close(fd);
    return status;
}

bool is_symlink(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// A section that the game itself writes: GENERAL or one of the 36 combos.
bool has_known_section(const ini::Document& doc) {
    for (const ini::Section& s : doc.sections) {
        if (s.name == "GENERAL") return true;
        for (std::string_view mode : ini::COMBO_MODES) {
            if (!s.name.starts_with(mode)) continue;
            for (int rtp = ini::COMBO_RTP_FIRST; rtp <= ini::COMBO_RTP_LAST; ++rtp)
                if (s.name == ini::combo_key(mode, rtp)) return true;
        }
    }
    return false;
}

// Values of the keys that the game reads, whose numbers went past the 64-bit range.
bool has_capped_number(const ini::Document& doc) {
    const auto capped = [](const ini::Section* s, std::string_view key) {
        const std::string* text = s ? s->find(key) : nullptr;
        if (text == nullptr) return false;
        const auto n = ini::read_integer(*text);
        return n && n->capped;
    };
    const ini::Section* general = doc.find("GENERAL");
    if (capped(general, "banked_amount") || capped(general, "bonus_bank") || capped(general, "bonus_spins_count"))
        return true;
    for (std::string_view mode : ini::COMBO_MODES)
        for (int rtp = ini::COMBO_RTP_FIRST; rtp <= ini::COMBO_RTP_LAST; ++rtp) {
            const ini::Section* s = doc.find(ini::combo_key(mode, rtp));
            if (capped(s, "money_in") || capped(s, "money_out")) return true;
        }
    return false;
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
    return path + "." + integer_text(::getpid()) + ".tmp";
}

bool write_all_at(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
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

// Whole content of an open file from its start; nullopt when reading fails.
std::optional<std::string> read_all_at(int fd, std::size_t expected) {
    std::string out(expected + 1, '\0');  // one more, so that a longer file shows
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

// The careful in-place write, for a writable file in a folder that takes no new file: there is
// no way to replace the file whole, so reserve the room first, overwrite, cut to length, flush
// and read back. If anything fails part-way, the old bytes are put back as far as possible.
// Returns 0 or the error.
int write_file_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    struct stat st {};
    std::optional<std::string> old;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = EISDIR;
    if (err == 0) {
        old = read_all_at(fd, static_cast<std::size_t>(st.st_size));
        if (!old) err = errno ? errno : EIO;
    }
    if (err == 0 && static_cast<off_t>(bytes.size()) > st.st_size) {
        // A full disk fails here, before a single old byte is gone. File systems that cannot
        // reserve room say so, and then the write itself finds out.
        const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL) err = r;
    }
    bool touched = false;
    if (err == 0) {
        touched = true;
        if (!write_all_at(fd, bytes, 0) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
            ::fsync(fd) != 0)
            err = errno ? errno : EIO;
    }
    if (err == 0) {
        const auto back = read_all_at(fd, bytes.size());
        if (!back || *back != bytes) err = EIO;
    }
    if (err != 0 && touched && old) {
        (void)write_all_at(fd, *old, 0);
        (void)::ftruncate(fd, static_cast<off_t>(old->size()));
        (void)::fsync(fd);
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Temporary file beside the target, flushed, renamed over it: at every instant the target holds
// either its old complete content or the new one. Returns 0 or the error.
int write_file_atomically(const std::string& path, std::string_view bytes) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        // A file the player made read-only stays as it is; a rename would bypass that.
        if (!S_ISREG(old.st_mode)) return EISDIR;
        if (::access(path.c_str(), W_OK) != 0) return errno;
    }
    const std::string tmp = temp_path_for(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        // The folder takes no new file, the file itself may be written: the only way to keep
        // the player's progress.
        if (exists && (err == EACCES || err == EPERM)) return write_file_in_place(path, bytes);
        return err;
    }
    int err = 0;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    if (err == 0 && (!write_all(fd, bytes) || ::fsync(fd) != 0)) err = errno ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return err;
    }
    // No flush of the directory: the data is on disk before the rename, so after a power cut the
    // name holds the old or the new document either way, and the next save's flush carries the
    // rename along. A second flush per save would double its cost on the user-interface thread.
    return 0;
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
    if (value) general.set(key, integer_text(*value));
    save_ini();
}

constexpr double TWO_POW_63 = 9223372036854775808.0;

std::optional<std::int64_t> clamp_double(double x) {
    if (std::isnan(x)) return std::nullopt;
    if (x >= TWO_POW_63) return INT64_MAX;
    if (x <= -TWO_POW_63) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

// An amount rounded to whole credits (ties to even, saturating); NaN is not a number to store.
std::optional<std::int64_t> rounded_credits(double x) {
    if (std::isnan(x)) return std::nullopt;
    return round_half_even(x);
}

template <typename F>
void for_each_combo(F&& f) {
    for (std::string_view mode : ini::COMBO_MODES)
        for (int rtp = ini::COMBO_RTP_FIRST; rtp <= ini::COMBO_RTP_LAST; ++rtp) f(mode, rtp);
}

void write_combo(std::string_view mode, int rtp_pct, std::int64_t in, std::int64_t out) {
    ini::Section& s = section_for_write(ini::combo_key(mode, rtp_pct));
    s.set("money_in", integer_text(in));
    s.set("money_out", integer_text(out));
}

// The file cannot be ours to write: play on in memory and say why.
void blocked(std::string reason) {
    StoreState& st = state();
    st.writes_blocked = true;
    st.status.saving = false;
    st.status.reason = std::move(reason);
}

}  // namespace

void load_or_init_ini() {
    StoreState& st = state();
    st = StoreState{};
    st.loaded = true;
    remove_stale_temp_files();

    std::string text;
    std::string why;
    switch (read_stats_file(text, why)) {
        case ReadStatus::Missing:
            st.doc = ini::default_document();
            save_ini();
            return;
        case ReadStatus::Unreadable:
            st.doc = ini::default_document();
            blocked(std::move(why));
            return;
        case ReadStatus::Ok:
            break;
    }
    ini::ParseResult parsed = ini::parse(text);
    // People link their stats file elsewhere, and the link is followed; but a link that leads to
    // some other text (a typo in the link, a file moved) must not have that text replaced.
    if (is_symlink(INI_FILE) && !has_known_section(parsed.doc) &&
        text.find_first_not_of(" \t\r\n\v\f") != std::string::npos) {
        st.doc = ini::default_document();
        blocked(FILE_NAME + " is a link to a file that is not a stats file.");
        return;
    }
    st.doc = std::move(parsed.doc);
    st.status.numbers_capped = has_capped_number(st.doc);
    if (parsed.irregular || st.status.numbers_capped) {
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
    if (target.empty()) {
        st.status.saving = false;
        st.status.reason = FILE_NAME + " is a link to a file that does not exist.";
        return;
    }
    const std::string bytes = ini::serialize(st.doc);
    if (st.backup_pending && bytes != st.original) {
        // No backup, no save: the player's original must not go missing.
        if (const int err = write_file_atomically(target + ".bak", st.original); err != 0) {
            st.status.saving = false;
            st.status.reason = FILE_NAME + ".bak, the copy of the file as it was, cannot be written: " +
                               error_text(err) + ".";
            return;
        }
        st.backup_pending = false;
        st.original.clear();
        st.original.shrink_to_fit();
    }
    if (const int err = write_file_atomically(target, bytes); err != 0) {
        st.status.saving = false;
        st.status.reason = FILE_NAME + " cannot be written: " + error_text(err) + ".";
        return;
    }
    ++st.saves_done;
    st.status.saving = true;
    st.status.reason.clear();
}

const StoreStatus& store_status() {
    ensure_loaded();
    return state().status;
}

std::uint64_t store_detail::completed_save_count() { return state().saves_done; }

std::string get_combo_key(std::string_view mode, int rtp_pct) { return ini::combo_key(mode, rtp_pct); }

std::int64_t get_banked_balance() { return read_general("banked_amount", 5000); }
std::int64_t get_saved_bonus_bank() { return read_general("bonus_bank", 0); }
std::int64_t get_saved_spins_without_bonus() { return read_general("bonus_spins_count", 0); }

void set_banked_balance(std::int64_t amount) { write_general("banked_amount", amount); }
void set_banked_balance(double amount) { write_general("banked_amount", rounded_credits(amount)); }
void set_saved_bonus_bank(std::int64_t amount) { write_general("bonus_bank", amount); }
void set_saved_bonus_bank(double amount) { write_general("bonus_bank", rounded_credits(amount)); }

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
