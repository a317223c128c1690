/*
 * Builds each game's history record from the steps the play reports. paid_spin_started,
 * bonus_bought or resumed opens current_. spin_settled and free_game_settled add screens to it.
 * The game ends at a settled spin without a trigger, or at bonus_collected. finish then stamps the
 * clock, hands the record to the sink and clears current_. A settle step reported with no game
 * open is ignored.
 */
#include "play/game_log.h"

#include <utility>

#include "engine/rounding.h"

namespace slot {

HistoryScreen screen_of(const Grid& grid, const WildMults& mults, const EvalResult& eval, std::int64_t win) {
    HistoryScreen s;
    s.grid = grid;
    s.mults = mults;
    for (auto& row : s.mults)
        for (int& m : row) m = m < 1 ? 1 : m;
    for (const WinGroup& g : eval.win_groups) {
        s.win_cells.insert(s.win_cells.end(), g.cells.begin(), g.cells.end());
        s.lines.push_back({g.symbol, g.length, g.ways, g.wild_mult, round_half_even(g.subtotal), g.cells});
    }
    // Scatter cells join the highlighted cells only when they award games.
    if (eval.awarded_spins > 0)
        s.win_cells.insert(s.win_cells.end(), eval.scatter_cells.begin(), eval.scatter_cells.end());
    s.awarded_games = eval.awarded_spins;
    s.scatter_pay = round_half_even(eval.scatter_pay);
    s.win = win;
    return s;
}

GameLog::GameLog(Sink sink, std::function<std::int64_t()> wall_clock_ms)
    : sink_(std::move(sink)), clock_(std::move(wall_clock_ms)) {}

void GameLog::paid_spin_started(Combo combo, int bet) {
    GameRecord g;
    g.mode = std::string(combo.mode_name());
    g.rtp_pct = combo.rtp();
    g.kind = GameKind::paid_spin;
    g.bet = bet;
    current_ = std::move(g);
}

void GameLog::bonus_bought(Combo combo, int bet, std::int64_t price) {
    // Reuses the paid start, then marks the kind and the price.
    paid_spin_started(combo, bet);
    current_->kind = GameKind::bought_bonus;
    current_->price = price;
}

void GameLog::resumed(GameRecord game) {
    game.resumed = true;
    current_ = std::move(game);
}

void GameLog::spin_settled(const HistoryScreen& screen, bool triggered, std::int64_t balance_after) {
    if (!current_) return;
    current_->grid = screen;
    if (triggered) {
        // A bought bonus keeps its kind. Returning here leaves the game open for its free games.
        if (current_->kind == GameKind::paid_spin) current_->kind = GameKind::bonus;
        return;
    }
    finish(screen.win, balance_after);
}

void GameLog::free_game_settled(const HistoryScreen& screen) {
    if (current_) current_->free_games.push_back(screen);
}

void GameLog::bonus_collected(std::int64_t total_payout, std::int64_t balance_after) {
    finish(total_payout, balance_after);
}

void GameLog::finish(std::int64_t win, std::int64_t balance_after) {
    if (!current_) return;
    // current_ is cleared before the sink runs, so in_game() is false during the sink call.
    GameRecord g = std::move(*current_);
    current_.reset();
    g.win = win;
    g.balance_after = balance_after;
    g.ended_ms = clock_ ? clock_() : 0;
    if (sink_) sink_(g);
}

}  // namespace slot
