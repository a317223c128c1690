// What the play keeps beside the money while a game is in progress, so that a close or a crash
// can be settled or resumed at the next start. It is saved in the same write as the money it
// belongs to and removed by the write that finishes the game; a record that fails any check here
// is damaged and never trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/combo.h"
#include "engine/types.h"

namespace slot {

struct ResumeRecord {
    enum class Kind {
        spin,        // a paid or bought spin: money in taken, grid drawn, not settled
        win,         // a win in the audit that the balance does not hold yet (roll-up, payout)
        trigger,     // the trigger panel is due or shown
        free_games,  // free games under way; `drawn` is the one in play, if any
        summary,     // the summary panel: the bonus total is in the audit, not yet collected
    };
    Kind kind = Kind::spin;
    Combo combo;
    int bet = 0;
    // The money saved with the record; a file whose money differs does not reconcile.
    std::int64_t balance = 0;
    std::int64_t bonus_bank = 0;
    std::optional<Outcome> drawn;
    bool bought = false;     // the game is a bought bonus (from its forced spin to its payout)
    int free_games = 0;      // trigger: the award; free_games: games left, the one in play included
                             // (0: only the summary is still to come)
    std::int64_t amount = 0; // win: credits still to add; trigger: scatter pay; summary: total payout
    bool bonus = false;      // win: the payout of a bonus rather than a spin's win

    friend bool operator==(const ResumeRecord& a, const ResumeRecord& b);
};

using RecordKeys = std::vector<std::pair<std::string, std::string>>;

// The record as key/value pairs in a fixed order, the last one a checksum of the others.
RecordKeys to_keys(const ResumeRecord& record);
// Sets the last key ("check") to the checksum of the keys before it.
void sign(RecordKeys& keys);
// Nothing when any key is missing, unknown, out of range or altered.
std::optional<ResumeRecord> from_keys(const RecordKeys& keys);

// The status line at a start that resumes the record ("RESUMING INTERRUPTED BONUS: 12 FREE GAMES LEFT").
std::string resume_status_text(const ResumeRecord& record);

// Told when a record was found but not trusted.
inline constexpr const char* RESUME_DAMAGED_TITLE = "Interrupted Game";
std::string resume_damaged_text(const std::string& file_name);

}  // namespace slot
