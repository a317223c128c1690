// A whole machine on the bench: stats file in a private directory, virtual clock, scripted grids,
// recorded dialogs, sound cues and view, and helpers that build the grids the tests need.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/combo.h"
#include "engine/symbols.h"
#include "engine/ways.h"
#include "play/resume_record.h"
#include "tests/support/doubles.h"
#include "tests/play/recording_view.h"

namespace slot::testing {

using S = Symbol;

// Nothing pays: no reel-1 symbol stands on reel 2, and there is no wild or scatter.
inline Grid no_win_grid() {
    Grid g{};
    constexpr std::array<Symbol, COLS> cols{S::SCOREBOARD, S::BARRIER, S::RED_CARD, S::BALL_1STAR, S::BALL_2STAR};
    for (auto& row : g)
        for (int c = 0; c < COLS; ++c) row[static_cast<std::size_t>(c)] = cols[static_cast<std::size_t>(c)];
    return g;
}

// BLACK_PADDLE on reels 1..length of the given row: one way of that length.
inline Grid paddle_line(int length, int row = 0) {
    Grid g = no_win_grid();
    for (int c = 0; c < length; ++c) g[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = S::BLACK_PADDLE;
    return g;
}

inline Grid with_scatters(Grid g, std::initializer_list<Cell> cells) {
    for (const Cell& c : cells) g[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = S::GOLD_BALL;
    return g;
}

inline Outcome outcome(const Grid& g, const WildMults& m = ALL_ONES_MULTS) { return Outcome{g, m}; }

// What the machine will pay for a grid at a combo (the start settings unless told).
inline std::int64_t pay_of(const Grid& g, bool is_bonus, int bet = 50, const WildMults& m = ALL_ONES_MULTS, Combo combo = {}) {
    return static_cast<std::int64_t>(
        evaluate_1024_ways_core(g, m, is_bonus, combo, bet).total_payout);
}

// A game in progress as a close or a crash leaves it in the stats file: free games of a bonus won
// at the start settings, with left of them to play (0: only its summary is still to come).
inline ResumeRecord free_games_record(int left, std::int64_t bank = 0, std::int64_t balance = 5000) {
    ResumeRecord r;
    r.kind = ResumeRecord::Kind::free_games;
    r.combo = Combo{};
    r.bet = START_BET;
    r.balance = balance;
    r.bonus_bank = bank;
    r.free_games = left;
    r.game = GameKind::bonus;
    r.game_combo = r.combo;
    return r;
}

// A win a close interrupted while it counted up on a balance of `from`: the next start counts it
// up again from the stored balance, by the roll-up of a settled win.
inline ResumeRecord win_record(std::int64_t from, std::int64_t amount) {
    ResumeRecord r;
    r.kind = ResumeRecord::Kind::win;
    r.bet = START_BET;
    r.balance = from;
    r.amount = amount;
    r.game_combo = r.combo;
    return r;
}

class Rig {
public:
    // ini: the stats file to start from ("" for a new one).
    explicit Rig(const std::string& ini = "") {
        if (ini.empty()) dir.load_fresh();
        else dir.load(ini);
        make();
    }
    // A stats file holding the record of a game in progress (saved with its money), taken up
    // again at the start; lock is the lock counter the file holds.
    explicit Rig(const ResumeRecord& record, std::int64_t lock = 0) {
        dir.load_fresh();
        dir.store->set_banked_balance(record.balance);
        dir.store->set_saved_bonus_bank(record.bonus_bank);
        dir.store->set_saved_spins_without_bonus(lock);
        dir.store->set_resume_record(to_keys(record));
        dir.store = std::make_shared<StatsStore>(dir.file());
        dir.store->load_or_init_ini();
        make();
    }

    // Drops the machine without closing it, as a kill or a crash drops it, and starts a new one
    // on what the file holds, with a fresh view. Returns whether it resumed a game.
    bool restart(std::shared_ptr<GameHistory> history = nullptr) {
        m.reset();
        dir.store = std::make_shared<StatsStore>(dir.file());
        dir.store->load_or_init_ini();
        v = RecordingView{};
        m = std::make_unique<PlayController>(
            v, Platform{clock, grids, dialogs, nullptr, nullptr, sounds, dir.store, std::move(history)});
        return m->start();
    }

    // Runs the clock from one due time to the next until the condition holds; fails the test when
    // nothing is pending any more or max_ms have passed.
    template <class Pred>
    bool run_until(Pred done, std::int64_t max_ms = 600'000) {
        const std::int64_t limit = clock->now_ms() + max_ms;
        while (!done()) {
            const std::int64_t next = clock->next_due_in();
            if (next < 0 || clock->now_ms() + next > limit) {
                ADD_FAILURE() << "condition not reached (now " << clock->now_ms() << " ms)";
                return false;
            }
            clock->advance(next);
        }
        return true;
    }

    // The settings as the player sets them, by pressing their buttons.
    void set_speed(int index) {
        while (m->state().settings.speed() != index) m->toggle_speed();
    }
    void set_mode(int mode) {
        while (m->state().settings.mode() != mode) m->toggle_volatility();
    }
    void set_rtp(int rtp) {
        while (m->state().settings.rtp() < rtp) m->increase_rtp();
        while (m->state().settings.rtp() > rtp) m->decrease_rtp();
    }
    void set_bet(int bet) {
        while (m->state().bet_amount < bet) m->increase_bet();
        while (m->state().bet_amount > bet) m->decrease_bet();
    }
    // Forgets what the view and the cues recorded so far: what follows is the test's own.
    void forget_seen() {
        v = RecordingView{};
        sounds->cues.clear();
        sounds->tally_durations.clear();
        grids->draw_calls.clear();
    }

    const PlayState& state() const { return m->state(); }

    std::string status() const { return v.statuses.empty() ? std::string() : v.statuses.back(); }
    std::string combo() const {
        return get_combo_key(m->state().settings.mode_name(), m->state().settings.rtp());
    }

    StatsDir dir;  // first: the working directory is set before the machine exists
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<ScriptedGridSource> grids;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<RecordingSoundCues> sounds;
    RecordingView v;  // before the machine, which shows on it
    std::unique_ptr<PlayController> m;

private:
    void make() {
        clock = std::make_shared<VirtualClock>();
        grids = std::make_shared<ScriptedGridSource>();
        dialogs = std::make_shared<RecordingDialogs>();
        sounds = std::make_shared<RecordingSoundCues>();
        m = std::make_unique<PlayController>(v, Platform{clock, grids, dialogs, nullptr, nullptr, sounds, dir.store});
        m->start();
    }
};

inline std::string general_ini(std::int64_t balance, std::int64_t bank, std::int64_t lock) {
    return "[GENERAL]\nbanked_amount = " + std::to_string(balance) + "\nbonus_bank = " + std::to_string(bank) +
           "\nbonus_spins_count = " + std::to_string(lock) + "\n";
}

}  // namespace slot::testing
