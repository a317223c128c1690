// The game's main window for the screen reader test (atspi_screen_reader.py): a real window on
// whatever display the test gives it, real timers, a stats file in the folder given as argument,
// and a scripted first paid spin: two Black Paddles on reels 1 and 2 of the top row (38 credits at
// bet 50). It prints that grid's titles, row by row, on one line before the window shows, so the
// test compares the table it reads with the game's own titles.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/symbols.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: a11y_probe STATS_DIR\n");
        return 2;
    }
    using S = slot::Symbol;
    slot::Grid grid{};
    const S cols[slot::COLS] = {S::SCOREBOARD, S::BARRIER, S::RED_CARD, S::BALL_1STAR, S::BALL_2STAR};
    for (auto& row : grid)
        for (int c = 0; c < slot::COLS; ++c) row[static_cast<std::size_t>(c)] = cols[c];
    grid[0][0] = grid[0][1] = S::BLACK_PADDLE;

    std::string titles;
    for (const auto& row : grid)
        for (S s : row) titles += (titles.empty() ? "" : "|") + std::string(slot::symbol_title(s));
    std::printf("GRID %s\n", titles.c_str());
    std::fflush(stdout);

    auto grids = std::make_shared<slot::testing::ScriptedGridSource>();
    grids->push_grid(grid);
    auto store = std::make_shared<slot::StatsStore>(std::string(argv[1]) + "/" + slot::INI_FILE);
    store->load_or_init_ini();
    slot::Platform platform;
    platform.grids = grids;
    platform.sounds = std::make_shared<slot::testing::RecordingSoundCues>();
    platform.store = store;
    slot::PingPongSlotMachine machine(std::move(platform));
    // The fastest reels: the test waits for a whole spin.
    while (machine.play().state().settings.speed() != static_cast<int>(slot::SPEED_OPTIONS.size()) - 1)
        machine.play().toggle_speed();
    machine.show();
    return QApplication::exec();
}
