// The game being played, gathered step by step for the game history: a paid spin, or a bonus with
// every free game (triggered by a paid spin or bought). When the game ends it is handed to the
// sink in one piece, so the history holds whole games only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/combo.h"
#include "engine/types.h"
#include "store/game_history.h"

namespace slot {

// The screen a settled spin leaves: its grid, multipliers, the cells of every win group (and the
// scatters when they award games) and what it paid.
HistoryScreen screen_of(const Grid& grid, const WildMults& mults, const EvalResult& eval, std::int64_t win);

class GameLog {
public:
    using Sink = std::function<void(const GameRecord&)>;
    // wall_clock_ms stamps each game as it ends (Unix milliseconds).
    GameLog(Sink sink, std::function<std::int64_t()> wall_clock_ms);

    // A paid spin's money is in; the game is that spin, or the bonus it triggers.
    void paid_spin_started(Combo combo, int bet);
    void bonus_bought(Combo combo, int bet, std::int64_t price);
    // A game taken up again after the program was closed or stopped in it, as its record kept it
    // (its grids so far included). Its stake was paid in an earlier run.
    void resumed(GameRecord game);
    // The paid or bought spin settled. Without a trigger the game ends here with the balance after
    // its win; with one, the screen is the bonus's trigger grid and the bonus goes on.
    void spin_settled(const HistoryScreen& screen, bool triggered, std::int64_t balance_after);
    void free_game_settled(const HistoryScreen& screen);
    // The bonus total is collected; the game ends with it.
    void bonus_collected(std::int64_t total_payout, std::int64_t balance_after);

    bool in_game() const { return current_.has_value(); }
    bool in_bought_bonus() const { return current_ && current_->kind == GameKind::bought_bonus; }
    // The game gathered so far; null when none is in progress.
    const GameRecord* current() const { return current_ ? &*current_ : nullptr; }

private:
    void finish(std::int64_t win, std::int64_t balance_after);
    Sink sink_;
    std::function<std::int64_t()> clock_;
    std::optional<GameRecord> current_;
};

}  // namespace slot
