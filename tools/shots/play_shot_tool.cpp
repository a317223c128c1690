// Saves screenshots of the play for a person to look at: a roll-up, a win highlight, the trigger
// panel and the summary panel (offscreen): play_shots [output directory, default /tmp]. Runs in
// the current working directory, so the assets are those found there; the stats file is a scratch one.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"
#include "tools/shots/shot_app.h"

namespace {

using S = slot::Symbol;

slot::Grid base_grid() {
    slot::Grid g{};
    constexpr std::array<S, slot::COLS> cols{S::SCOREBOARD, S::BARRIER, S::RED_CARD, S::BALL_1STAR, S::COIN};
    for (auto& row : g)
        for (int c = 0; c < slot::COLS; ++c) row[static_cast<std::size_t>(c)] = cols[static_cast<std::size_t>(c)];
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    const slot::shots::ShotApp shots(argc, argv);
    // A scratch stats file: the player's own is never touched.
    const auto scratch = std::filesystem::temp_directory_path() / "play_shots_stats";
    std::filesystem::create_directories(scratch);
    std::error_code ec;
    std::filesystem::remove(scratch / slot::INI_FILE, ec);
    auto store = std::make_shared<slot::StatsStore>(scratch / slot::INI_FILE);
    store->load_or_init_ini();

    auto clock = std::make_shared<slot::VirtualClock>();
    auto grids = std::make_shared<slot::testing::ScriptedGridSource>();
    slot::PingPongSlotMachine m(slot::Platform{clock, grids, nullptr, nullptr, nullptr, nullptr, store});
    m.show();

    // A base win of two groups, the first one highlighted.
    slot::Grid win = base_grid();
    win[0][0] = win[0][1] = win[1][2] = S::BLACK_PADDLE;
    win[2][0] = win[2][1] = S::NET;
    grids->push_grid(win);
    m.play().on_spin_button_clicked();
    clock->advance(1200);
    if (!shots.save(m, "play_rollup_skip.png")) return 1;
    m.play().handle_background_click();
    m.play().on_spin_button_clicked();  // swallowed
    if (!shots.save(m, "play_win_highlight.png")) return 1;

    // A trigger, its panel, and free games with a multiplier wild.
    slot::Grid trig = base_grid();
    trig[0][0] = trig[1][1] = trig[2][3] = S::GOLD_BALL;
    grids->push_grid(trig);
    m.play().on_spin_button_clicked();
    clock->advance(1200 + 5000);
    if (!shots.save(m, "play_trigger_panel.png")) return 1;

    slot::Outcome fg;
    fg.grid = base_grid();
    fg.grid[0][0] = fg.grid[0][2] = S::BLACK_PADDLE;
    fg.grid[0][1] = S::WILD;
    for (auto& row : fg.wild_mults) row.fill(1);
    fg.wild_mults[0][1] = 3;
    grids->push_outcome(fg);
    for (int i = 0; i < 7; ++i) grids->push_grid(base_grid());
    m.play().on_press_start();
    clock->advance(2400);
    if (!shots.save(m, "play_free_game_wild.png")) return 1;
    while (!m.play().state().bonus_overlay && clock->next_due_in() >= 0) clock->advance(clock->next_due_in());
    return shots.save(m, "play_summary_panel.png") ? 0 : 1;
}
