// slot_play: what the play shows, as a narrow interface of meanings. The main window implements
// it with its widgets, tests with a recorder; the play never sees a widget, a word or a colour.
#pragma once

#include <cstdint>
#include <string>

#include "engine/types.h"
#include "play/machine_settings.h"
#include "play/play_state.h"
#include "play/screen.h"

namespace slot {

struct GameRecord;

// One write of the play to the stats store, reported after the store has saved it.
struct StatsWrite {
    enum class Kind { lock_counter, balance, bonus_bank, audit, reset_combo, reset_all };
    Kind kind = Kind::balance;
    std::int64_t value = 0;  // lock counter, balance or bank as written
    std::string combo;       // audit and reset_combo: the combo's section name
    std::int64_t delta_in = 0;
    std::int64_t delta_out = 0;
    friend bool operator==(const StatsWrite&, const StatsWrite&) = default;
};

class PlayView {
public:
    virtual ~PlayView() = default;
    // One refresh: every managed control (stat boxes, bet, buy, top-up, SPIN and the top row).
    virtual void show_dashboard(const Dashboard& dashboard) = 0;
    // A setting of the top row changed: the top row only (as a refresh shows it).
    virtual void show_top_row(const MachineSettings& settings) = 0;
    virtual void show_subtitle(const AuditLine& audit) = 0;
    virtual void set_status(const StatusMessage& message) = 0;
    virtual void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) = 0;
    // Colours the window from the brightness theme and re-draws the cells.
    virtual void apply_theme(int theme) = 0;
    // Places the panel over the main container / destroys the one shown.
    virtual void show_bonus_panel(const BonusPanel& panel) = 0;
    virtual void destroy_bonus_panel() = 0;
    // Called after each write to the stats store, in the order of the writes.
    virtual void on_stats_written(const StatsWrite&) {}
    // A game has ended and was handed to the history (a window showing the history follows it).
    virtual void on_game_recorded(const GameRecord&) {}
};

}  // namespace slot
