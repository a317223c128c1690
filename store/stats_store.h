// Stats store: the process-wide stats document and its crash-safe INI file (balance, bonus bank, lock counter, audit).
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace slot {

// Relative to the current working directory.
inline constexpr const char* INI_FILE = "quorvin_slot_stats.ini";

struct ComboStats {
    std::int64_t money_in = 0;
    std::int64_t money_out = 0;
    double actual_rtp = 0.0;
    friend bool operator==(const ComboStats&, const ComboStats&) = default;
};

// Start-up: load, create or repair the stats file. Never fails; an unreadable file leaves the
// game on the defaults and is never overwritten. So is a file that a symbolic link leads to when
// it holds text but no section of the game. A file beyond 16 MB is not read at all.
void load_or_init_ini();

// Writes the whole document: temporary file, flushed to disk, renamed over the stats file. When
// the folder takes no new file but the stats file itself is writable, the file is overwritten in
// place, flushed and read back. A failed write keeps the old file and is tried again at the next
// change.
void save_ini();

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
const StoreStatus& store_status();

std::string get_combo_key(std::string_view mode, int rtp_pct);

std::int64_t get_banked_balance();
std::int64_t get_saved_bonus_bank();
std::int64_t get_saved_spins_without_bonus();

// Doubles round half to even (balance, bonus bank) or truncate toward zero (lock counter);
// values beyond the 64-bit range are clamped to it, NaN leaves the stored value as it was.
void set_banked_balance(std::int64_t amount);
void set_banked_balance(double amount);
void set_saved_bonus_bank(std::int64_t amount);
void set_saved_bonus_bank(double amount);
void set_saved_spins_without_bonus(std::int64_t count);
void set_saved_spins_without_bonus(double count);

namespace store_detail {
// Saves that reached the disk since start-up; lets tests see that a file was (not) written.
std::uint64_t completed_save_count();

template <std::integral T>
constexpr std::int64_t clamp_to_i64(T v) {
    if (std::cmp_greater(v, std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}
}  // namespace store_detail

// int, long long, unsigned ... all land on the 64-bit setter without ambiguity.
template <std::integral T>
void set_banked_balance(T amount) { set_banked_balance(store_detail::clamp_to_i64(amount)); }
template <std::integral T>
void set_saved_bonus_bank(T amount) { set_saved_bonus_bank(store_detail::clamp_to_i64(amount)); }
template <std::integral T>
void set_saved_spins_without_bonus(T count) { set_saved_spins_without_bonus(store_detail::clamp_to_i64(count)); }
inline void set_banked_balance(float amount) { set_banked_balance(static_cast<double>(amount)); }
inline void set_saved_bonus_bank(float amount) { set_saved_bonus_bank(static_cast<double>(amount)); }
inline void set_saved_spins_without_bonus(float count) { set_saved_spins_without_bonus(static_cast<double>(count)); }

ComboStats get_stats_for_combo(std::string_view mode, int rtp_pct);
// Sums that would leave the 64-bit range stop at its end instead of wrapping.
void add_stats_for_combo(std::string_view mode, int rtp_pct, std::int64_t delta_in, std::int64_t delta_out);
void reset_stats_for_combo(std::string_view mode, int rtp_pct);
void reset_all_combos();

}  // namespace slot
