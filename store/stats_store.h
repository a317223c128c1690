// Stats store: one stats document and its crash-safe INI file (balance, bonus bank, lock counter,
// audit, and the record of a game in progress).
#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/ini_document.h"

namespace slot {

// The file the game keeps in its working directory.
inline constexpr const char* INI_FILE = "quorvin_slot_stats.ini";

struct ComboStats {
    std::int64_t money_in = 0;
    std::int64_t money_out = 0;
    double actual_rtp = 0.0;
    friend bool operator==(const ComboStats&, const ComboStats&) = default;
};

// What the window needs to tell the player about the stats file. The store shows nothing itself.
struct StoreStatus {
    // False while changes live in memory only: the file could not be read at start-up, or the
    // last save failed.
    bool saving = true;
    // Why not, as one sentence for the player (empty while saving).
    std::string reason;
    // Numbers in the file beyond the 64-bit range were read as the range's end. The file as it
    // was is kept as ".bak" before the first save changes it.
    bool numbers_capped = false;
};

std::string get_combo_key(std::string_view mode, int rtp_pct);

// The keys of the record of a game in progress, in their order.
using ResumeKeys = std::vector<std::pair<std::string, std::string>>;

// The name of the stats file's section that holds the record of a game in progress.
inline constexpr std::string_view RESUME_SECTION = "resume";

// One stats file and its document. Messages for the player name the file by its file name.
// Loading is one explicit step: whoever makes a store calls load_or_init_ini() once, before
// anything else. From then on the getters read the document and never touch the file. Reading or
// writing before loading is a programming error (a write would replace the player's file with a
// nearly empty document), refused in every build with std::logic_error.
class StatsStore {
public:
    // A relative path is taken against the working directory at each access.
    explicit StatsStore(std::filesystem::path file);
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Start-up: load, create or repair the stats file. Never fails; an unreadable file leaves the
    // game on the defaults and is never overwritten. So is a file that a symbolic link leads to
    // when it holds text but no section of the game. A file beyond 16 MB is not read at all.
    void load_or_init_ini();

    // Writes the whole document: temporary file, flushed to disk, renamed over the stats file.
    // When the folder takes no new file but the stats file itself is writable, the file is
    // overwritten in place, flushed and read back. A failed write keeps the old file and is tried
    // again at the next change. Inside a batch it only marks the document for the batch's save.
    void save_ini();

    const StoreStatus& store_status() const { return status_; }

    // Saves that reached the disk since start-up; lets tests see that a file was (not) written.
    std::uint64_t completed_save_count() const { return saves_done_; }
    // Called after every save that reached the disk, with completed_save_count(): lets a test
    // stop the program exactly between two saves.
    void set_save_observer(std::function<void(std::uint64_t)> observer) { save_observer_ = std::move(observer); }

    // Several writes that reach the disk as one save. While a batch is open the setters change
    // the document only; when the outermost batch closes, the document is saved once if any
    // write asked for a save. A batch opened inside another folds into the outer one.
    class [[nodiscard]] Batch {
    public:
        explicit Batch(StatsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        StatsStore& store_;
    };
    Batch batch() { return Batch(*this); }
    bool in_batch() const { return batch_depth_ > 0; }

    std::int64_t get_banked_balance() const;
    std::int64_t get_saved_bonus_bank() const;
    std::int64_t get_saved_spins_without_bonus() const;

    void set_banked_balance(std::int64_t amount);
    void set_saved_bonus_bank(std::int64_t amount);
    // A negative count is stored as 0.
    void set_saved_spins_without_bonus(std::int64_t count);

    ComboStats get_stats_for_combo(std::string_view mode, int rtp_pct) const;
    // Sums that would leave the 64-bit range stop at its end instead of wrapping.
    void add_stats_for_combo(std::string_view mode, int rtp_pct, std::int64_t delta_in, std::int64_t delta_out);
    void reset_stats_for_combo(std::string_view mode, int rtp_pct);
    void reset_all_combos();

    // The record of a game in progress: a section of its own at the end of the file, present
    // only while there is one, saved with the money (batch both). Keys are lower-case letters,
    // digits, '_' and '.'; values are printable ASCII without blanks at either end. A record that
    // would not read back as given is refused (false) and nothing changes.
    bool set_resume_record(const ResumeKeys& keys);
    // The record as the file holds it (the first, when a hand edit left more than one); nullopt
    // when there is none. Setting the record the file already holds saves nothing.
    std::optional<ResumeKeys> resume_record() const;
    // Every record section in the file's order, each with its key lines as written (a key given
    // twice stays twice): normally none or one.
    std::vector<ResumeKeys> resume_records() const;
    // Removes the record, every copy of it (and saves) when there is one.
    void clear_resume_record();

    // Keeps the file as it was when it was loaded as "<file>.bak", now (before the play discards
    // a record it does not trust). True when the .bak holds those bytes. When the copy cannot be
    // written, no later save replaces the file until it can (status says why). False as well
    // when there was no readable file to keep.
    bool keep_backup_of_loaded_file();

private:
    friend class Batch;
    void require_loaded() const;
    ini::Section& section_for_write(std::string_view name);
    std::int64_t read_general(std::string_view key, std::int64_t fallback) const;
    void write_general(std::string_view key, std::int64_t value);
    void write_combo(std::string_view mode, int rtp_pct, std::int64_t in, std::int64_t out);
    void blocked(std::string reason);
    void write_now();
    void remove_stale_temp_files();

    std::filesystem::path file_;
    // The file name alone, as messages name it.
    std::string name_;
    ini::Document doc_;
    bool loaded_ = false;
    // The file exists but could not be read: never overwrite it, play on in memory.
    bool writes_blocked_ = false;
    // The file broke the grammar: keep its exact bytes as ".bak" before the first save changes it.
    bool backup_pending_ = false;
    std::string original_;
    // The file's bytes at load, for keep_backup_of_loaded_file; nullopt when none was read.
    std::optional<std::string> loaded_text_;
    int batch_depth_ = 0;
    bool batch_dirty_ = false;
    std::uint64_t saves_done_ = 0;
    std::function<void(std::uint64_t)> save_observer_;
    StoreStatus status_;
};

}  // namespace slot
