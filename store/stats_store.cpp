#include "store/stats_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "base/log.h"
#include "engine/money.h"
#include "engine/number_text.h"
#include "store/ini_document.h"

namespace slot {
namespace {

// The real file is about 1.6 kB; anything this large is not ours, and rewriting it on every
// change would stall the game.
constexpr off_t MAX_FILE_BYTES = 16 * 1024 * 1024;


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
ReadStatus read_stats_file(const std::string& path, const std::string& name, std::string& out, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return ReadStatus::Missing;
        why = name + " cannot be read: " + error_text(err) + ".";
        return ReadStatus::Unreadable;
    }
    const bool link = S_ISLNK(st.st_mode);
    // O_NONBLOCK so that a FIFO of that name cannot hang the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (link && err == ENOENT) why = name + " is a link to a file that does not exist.";
        else if (err == EISDIR) why = name + " is a folder, not a file.";
        else why = name + " cannot be read: " + error_text(err) + ".";
        return ReadStatus::Unreadable;
    }
    ReadStatus status = ReadStatus::Ok;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        why = name + " cannot be read: " + error_text(err) + ".";
        status = ReadStatus::Unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        why = name + " is a folder, not a file.";
        status = ReadStatus::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        why = name + " is not a regular file.";
        status = ReadStatus::Unreadable;
    } else if (st.st_size > MAX_FILE_BYTES) {
        why = name + " is larger than 16 MB, too large to be a stats file.";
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
                why = name + " cannot be read: " + error_text(err) + ".";
                status = ReadStatus::Unreadable;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > static_cast<std::size_t>(MAX_FILE_BYTES)) {
                why = name + " is larger than 16 MB, too large to be a stats file.";
                status = ReadStatus::Unreadable;
                break;
            }
        }
        // A NUL byte means this is not a text file.
        if (status == ReadStatus::Ok && out.find('\0') != std::string::npos) {
            why = name + " is not a text file.";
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
std::string resolve_target(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    char* real = ::realpath(file.c_str(), nullptr);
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
        const bool restored = write_all_at(fd, *old, 0) && ::ftruncate(fd, static_cast<off_t>(old->size())) == 0 &&
                              ::fsync(fd) == 0;
        // The save's own error goes to the player; this one only to the log: the file may now
        // hold a mix of old and new bytes, which the next start's lenient reader copes with.
        if (!restored)
            log::warning("store", path + ": the old content could not be put back after a failed save: " +
                                      error_text(errno ? errno : EIO));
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

template <typename F>
void for_each_combo(F&& f) {
    for (std::string_view mode : ini::COMBO_MODES)
        for (int rtp = ini::COMBO_RTP_FIRST; rtp <= ini::COMBO_RTP_LAST; ++rtp) f(mode, rtp);
}

}  // namespace

// Temporary files left by a game that was killed in the middle of a save. Only those whose
// process is gone: another copy of the game may be saving right now.
void StatsStore::remove_stale_temp_files() {
    const std::filesystem::path folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string_view prefix = name_;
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
        ::unlink((folder / std::string(name)).c_str());
    }
    ::closedir(dir);
}

StatsStore::StatsStore(std::filesystem::path file) : file_(std::move(file)), name_(file_.filename().string()) {}

void StatsStore::require_loaded() const {
    if (!loaded_) throw std::logic_error("stats store: " + name_ + " used before load_or_init_ini()");
}

ini::Section& StatsStore::section_for_write(std::string_view name) {
    require_loaded();
    return doc_.get_or_add(name);
}

std::int64_t StatsStore::read_general(std::string_view key, std::int64_t fallback) const {
    require_loaded();
    const ini::Section* general = doc_.find("GENERAL");
    const std::string* text = general ? general->find(key) : nullptr;
    if (text == nullptr) return fallback;
    const auto value = ini::parse_integer(*text);
    if (!value) return fallback;
    return *value < 0 ? 0 : *value;
}

void StatsStore::write_general(std::string_view key, std::int64_t value) {
    section_for_write("GENERAL").set(key, integer_text(value));
    save_ini();
}

void StatsStore::write_combo(std::string_view mode, int rtp_pct, std::int64_t in, std::int64_t out) {
    ini::Section& s = section_for_write(ini::combo_key(mode, rtp_pct));
    s.set("money_in", integer_text(in));
    s.set("money_out", integer_text(out));
}

// The file cannot be ours to write: play on in memory and say why.
void StatsStore::blocked(std::string reason) {
    writes_blocked_ = true;
    status_.saving = false;
    status_.reason = std::move(reason);
}

void StatsStore::load_or_init_ini() {
    doc_ = ini::Document{};
    loaded_ = true;
    writes_blocked_ = false;
    backup_pending_ = false;
    original_.clear();
    loaded_text_.reset();
    batch_dirty_ = false;
    saves_done_ = 0;
    status_ = StoreStatus{};
    remove_stale_temp_files();

    const std::string path = file_.string();
    std::string text;
    std::string why;
    switch (read_stats_file(path, name_, text, why)) {
        case ReadStatus::Missing:
            doc_ = ini::default_document();
            save_ini();
            return;
        case ReadStatus::Unreadable:
            doc_ = ini::default_document();
            blocked(std::move(why));
            return;
        case ReadStatus::Ok:
            break;
    }
    ini::ParseResult parsed = ini::parse(text, RESUME_SECTION);
    // People link their stats file elsewhere, and the link is followed; but a link that leads to
    // some other text (a typo in the link, a file moved) must not have that text replaced.
    if (is_symlink(path.c_str()) && !has_known_section(parsed.doc) &&
        text.find_first_not_of(" \t\r\n\v\f") != std::string::npos) {
        doc_ = ini::default_document();
        blocked(name_ + " is a link to a file that is not a stats file.");
        return;
    }
    doc_ = std::move(parsed.doc);
    status_.numbers_capped = has_capped_number(doc_);
    if (parsed.irregular || status_.numbers_capped) {
        backup_pending_ = true;
        original_ = text;
    }
    loaded_text_ = std::move(text);
    if (ini::repair(doc_)) save_ini();
}

void StatsStore::save_ini() {
    require_loaded();
    if (batch_depth_ > 0) {
        batch_dirty_ = true;
        return;
    }
    write_now();
}

void StatsStore::write_now() {
    if (writes_blocked_) return;
    const std::string target = resolve_target(file_.string());
    if (target.empty()) {
        status_.saving = false;
        status_.reason = name_ + " is a link to a file that does not exist.";
        return;
    }
    const std::string bytes = ini::serialize(doc_);
    if (backup_pending_ && bytes != original_) {
        // No backup, no save: the player's original must not go missing.
        if (const int err = write_file_atomically(target + ".bak", original_); err != 0) {
            status_.saving = false;
            status_.reason = name_ + ".bak, the copy of the file as it was, cannot be written: " +
                             error_text(err) + ".";
            return;
        }
        backup_pending_ = false;
        original_.clear();
        original_.shrink_to_fit();
    }
    if (const int err = write_file_atomically(target, bytes); err != 0) {
        status_.saving = false;
        status_.reason = name_ + " cannot be written: " + error_text(err) + ".";
        return;
    }
    ++saves_done_;
    status_.saving = true;
    status_.reason.clear();
    if (save_observer_) save_observer_(saves_done_);
}

StatsStore::Batch::Batch(StatsStore& store) : store_(store) {
    store_.require_loaded();
    ++store_.batch_depth_;
}

StatsStore::Batch::~Batch() {
    if (--store_.batch_depth_ > 0 || !store_.batch_dirty_) return;
    store_.batch_dirty_ = false;
    store_.write_now();
}

std::string get_combo_key(std::string_view mode, int rtp_pct) { return ini::combo_key(mode, rtp_pct); }

std::int64_t StatsStore::get_banked_balance() const { return read_general("banked_amount", 5000); }
std::int64_t StatsStore::get_saved_bonus_bank() const { return read_general("bonus_bank", 0); }
std::int64_t StatsStore::get_saved_spins_without_bonus() const { return read_general("bonus_spins_count", 0); }

void StatsStore::set_banked_balance(std::int64_t amount) { write_general("banked_amount", amount); }
void StatsStore::set_saved_bonus_bank(std::int64_t amount) { write_general("bonus_bank", amount); }
void StatsStore::set_saved_spins_without_bonus(std::int64_t count) {
    write_general("bonus_spins_count", count < 0 ? 0 : count);
}

ComboStats StatsStore::get_stats_for_combo(std::string_view mode, int rtp_pct) const {
    require_loaded();
    ComboStats stats;
    const ini::Section* s = doc_.find(ini::combo_key(mode, rtp_pct));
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

void StatsStore::add_stats_for_combo(std::string_view mode, int rtp_pct, std::int64_t delta_in, std::int64_t delta_out) {
    const ComboStats now = get_stats_for_combo(mode, rtp_pct);
    write_combo(mode, rtp_pct, saturating_add(now.money_in, delta_in), saturating_add(now.money_out, delta_out));
    save_ini();
}

void StatsStore::reset_stats_for_combo(std::string_view mode, int rtp_pct) {
    write_combo(mode, rtp_pct, 0, 0);
    save_ini();
}

void StatsStore::reset_all_combos() {
    require_loaded();
    for_each_combo([this](std::string_view mode, int rtp) { write_combo(mode, rtp, 0, 0); });
    save_ini();
}

namespace {

bool is_record_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
    return true;
}

// Printable ASCII, no blank at either end: the reader trims values and ends lines at CR or LF.
bool is_record_value(std::string_view value) {
    for (char c : value)
        if (c < 0x20 || c > 0x7E) return false;
    return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

}  // namespace

bool StatsStore::set_resume_record(const ResumeKeys& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!is_record_key(keys[i].first) || !is_record_value(keys[i].second)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (keys[j].first == keys[i].first) return false;
    }
    require_loaded();
    // The same record again changes nothing, so it costs no save.
    const auto first = std::find_if(doc_.sections.begin(), doc_.sections.end(),
                                    [](const ini::Section& s) { return s.name == RESUME_SECTION; });
    if (first != doc_.sections.end() && first + 1 == doc_.sections.end() && first->keys == keys) return true;
    // Always the last section, so that the rest of the file reads as it does without a record.
    std::erase_if(doc_.sections, [](const ini::Section& s) { return s.name == RESUME_SECTION; });
    doc_.sections.push_back(ini::Section{std::string(RESUME_SECTION), keys});
    save_ini();
    return true;
}

std::optional<ResumeKeys> StatsStore::resume_record() const {
    require_loaded();
    const ini::Section* s = doc_.find(RESUME_SECTION);
    if (s == nullptr) return std::nullopt;
    return s->keys;
}

std::vector<ResumeKeys> StatsStore::resume_records() const {
    require_loaded();
    std::vector<ResumeKeys> all;
    for (const ini::Section& s : doc_.sections)
        if (s.name == RESUME_SECTION) all.push_back(s.keys);
    return all;
}

void StatsStore::clear_resume_record() {
    require_loaded();
    if (std::erase_if(doc_.sections, [](const ini::Section& s) { return s.name == RESUME_SECTION; }) == 0) return;
    save_ini();
}

bool StatsStore::keep_backup_of_loaded_file() {
    require_loaded();
    if (!loaded_text_ || writes_blocked_) return false;
    const std::string target = resolve_target(file_.string());
    if (target.empty()) return false;
    if (write_file_atomically(target + ".bak", *loaded_text_) == 0) {
        backup_pending_ = false;
        original_.clear();
        return true;
    }
    // The existing rule then holds: no save replaces the file before its copy is written.
    backup_pending_ = true;
    original_ = *loaded_text_;
    return false;
}

}  // namespace slot
