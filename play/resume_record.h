// What the play keeps beside the money while a game is in progress, so that a close or a crash
// can be settled or resumed at the next start. The record follows from the play state alone
// (resume_record_of): every save of a play step writes it, or removes it when nothing is in
// progress, together with the money it belongs to. A record that fails any check here is not
// trusted; what it still tells is settled so that the file agrees with its audit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/combo.h"
#include "engine/types.h"
#include "play/play_state.h"
#include "store/game_history.h"

namespace slot {

// The layout of the record's keys; a record of another layout is not trusted.
inline constexpr int RESUME_RECORD_VERSION = 2;

struct ResumeRecord {
    enum class Kind {
        spin,        // a paid or bought spin: its stake taken, its grid drawn, not settled
        win,         // a win in the audit that the balance does not hold yet (roll-up, payout)
        trigger,     // the trigger panel is due or shown
        free_games,  // free games under way; `drawn` is the one in play, if any
        summary,     // the summary panel: the bonus total is in the audit, not yet collected
    };
    Kind kind = Kind::spin;
    Combo combo;  // the mode and target RTP current when saved: the game goes on at them
    int bet = 0;
    // The money saved with the record; a file whose money differs does not reconcile.
    std::int64_t balance = 0;
    std::int64_t bonus_bank = 0;
    // spin and free_games: the grid in play; trigger: the grid that triggered.
    std::optional<Outcome> drawn;
    int free_games = 0;      // trigger: the award; free_games: games left, the one in play included
                             // (0: only the summary is still to come)
    std::int64_t amount = 0; // win: credits still to add; trigger: scatter pay; summary: total payout
    bool bonus = false;      // win: the payout of a bonus rather than a spin's win

    // The game as its history entry needs it; none once the history has it (a win counting up).
    std::optional<GameKind> game;
    Combo game_combo;                      // where the game's stake went in
    std::int64_t price = 0;                // a bought bonus's price
    std::optional<HistoryScreen> trigger;  // a bonus's trigger grid, its scatters and scatter pay
    std::vector<HistoryScreen> played;     // the free games already played, in order

    bool bought() const { return game == GameKind::bought_bonus; }
    // What the game's player paid for it.
    std::int64_t stake() const { return bought() ? price : bet; }

    friend bool operator==(const ResumeRecord& a, const ResumeRecord& b);
};

// What the machine holds beside the play state while a game is in progress.
struct PlayInProgress {
    // The spin whose grid is last_grid, from its draw until its settlement is handed on: to the
    // trigger panel, to a win's roll-up, or to the count of free games left.
    struct Spin {
        int bonus_spins = 0;
        std::int64_t scatter_pay = 0;
        std::int64_t win = 0;
        bool settled = false;
    };
    std::optional<Spin> spin;
    // What a running roll-up adds to the balance that the stored balance does not hold yet.
    std::int64_t rollup_unsaved = 0;
    // The game gathered so far for the history; null once it is listed.
    const GameRecord* game = nullptr;
};

// The record of the game in progress, or none when nothing is.
std::optional<ResumeRecord> resume_record_of(const PlayState& state, const PlayInProgress& in_progress);

using RecordKeys = std::vector<std::pair<std::string, std::string>>;

// The record as named key/value pairs, the first its version and the last a checksum of the others.
RecordKeys to_keys(const ResumeRecord& record);
// Sets the last key ("check") to the checksum of the keys before it.
void sign(RecordKeys& keys);
// Nothing when the version differs, a key is missing, repeated, unknown, out of range or altered.
std::optional<ResumeRecord> from_keys(const RecordKeys& keys);

// What a record that is not trusted still tells, read key by key as far as each can be read
// (a record of an earlier layout included). Nothing when not even its kind can be read.
struct RecordClaims {
    ResumeRecord::Kind kind = ResumeRecord::Kind::spin;
    Combo game_combo;                      // where the stake went in
    std::int64_t stake = 0;                // the bet, or a bought bonus's price; 0 when unreadable
    bool bought = false;
    std::int64_t amount = 0;               // as in ResumeRecord; 0 when unreadable
    bool bonus = false;
    std::optional<std::int64_t> balance;   // the money it was saved with, when readable
    std::optional<std::int64_t> bonus_bank;
};
std::optional<RecordClaims> read_claims(const RecordKeys& keys);

// What was settled of a record that is not trusted, for the player.
struct Settled {
    enum class Kind {
        nothing_read,       // not even its kind could be read
        spin_called_off,    // a spin; `amount` its stake (0: unreadable)
        bonus_called_off,   // a trigger or free games, the bonus bank cleared; `amount` the stake
        payout_paid,        // a win or a bonus payout paid into the balance; `amount` (0: unreadable)
    };
    Kind kind = Kind::nothing_read;
    std::int64_t amount = 0;
    bool bought = false;  // the stake was a bought bonus's price
    bool bonus = false;   // payout_paid: a bonus payout rather than a spin's win
    friend bool operator==(const Settled&, const Settled&) = default;
};

// How a record that is not trusted is settled. What the audit already counts decides: a stake
// whose game never reached its payout (a spin, a trigger, free games) is returned and taken out
// of money in again, and the bonus bank of that bonus cleared; a payout that money out already
// holds (a win, a summary) is paid into the balance.
struct Settlement {
    std::int64_t pay = 0;      // into the balance; money out holds it already
    std::int64_t refund = 0;   // into the balance and out of money in of `combo`
    Combo combo;
    bool clear_bank = false;
    Settled settled;           // what was settled, for the player
};
Settlement settlement_of(const std::optional<RecordClaims>& claims);

}  // namespace slot
