// Saves screenshots of the history window for a person to look at (offscreen): the list, a
// selected paid spin, and a selected bonus with one of its free games.
// history_shots [output directory, default /tmp]. The games of a scripted session go through a
// real history database in a scratch folder; the symbol images are the project's.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/ui/history_script.h"
#include "ui/history_window.h"
#include "ui/image_loader.h"
#include "tools/shots/shot_app.h"

int main(int argc, char** argv) {
    const slot::shots::ShotApp shots(argc, argv);

    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / "history_shots";
    fs::remove_all(scratch);
    fs::create_directories(scratch);

    constexpr std::int64_t start = 1'765'000'000'000;
    auto history = std::shared_ptr<slot::GameHistory>(slot::GameHistory::open(scratch / slot::HISTORY_FILE, start));
    const auto session = slot::test::scripted_session(start);
    for (const slot::GameRecord& g : session) history->record(g);
    {
        // One more bonus, whose fourth free game retriggers: two scatters, five more games.
        slot::GameRecord g = session[4];
        slot::HistoryScreen& retrigger = g.free_games[3];
        retrigger.grid[0][1] = retrigger.grid[3][3] = slot::Symbol::GOLD_BALL;
        retrigger.win_cells.push_back({0, 1});
        retrigger.win_cells.push_back({3, 3});
        retrigger.awarded_games = 5;
        retrigger.scatter_pay = 31;
        retrigger.win += 31;
        g.win += 31;
        for (int i = 0; i < 5; ++i) g.free_games.push_back(slot::test::filler_screen(300 + static_cast<std::uint32_t>(i)));
        g.ended_ms += 200'000;
        g.balance_after += g.win;
        history->record(g);
    }
    if (!history->is_on()) std::fprintf(stderr, "%s\n", history->notice().c_str());

    // Made for the cells at the screen's pixel ratio, as the game's own opening does.
    const int side = static_cast<int>(std::lround(slot::HISTORY_IMAGE_SIZE * qApp->devicePixelRatio()));
    std::array<QPixmap, slot::SYMBOL_COUNT> images;
    const auto loaded = slot::load_symbol_images(fs::path(SLOT_SOURCE_DIR) / slot::ASSET_DIR, side);
    for (std::size_t i = 0; i < loaded.size(); ++i) images[i] = QPixmap::fromImage(loaded[i]);

    slot::HistoryWindow w(nullptr, history, images, [] { return start + 2'530'000; });
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    bool ok = shots.save(w, "history_list.png");

    w.select_game(5);  // a paid spin with a win and a base-game wild
    ok = shots.save(w, "history_paid_spin.png") && ok;

    w.select_game(4);  // the triggered bonus, its free game with two multiplier wilds
    w.select_screen(3);
    ok = shots.save(w, "history_bonus_free_game.png") && ok;
    w.select_line(0);  // one of its win groups picked
    ok = shots.save(w, "history_win_line.png") && ok;

    w.select_game(0);  // the bonus with a retrigger
    w.select_screen(4);
    ok = shots.save(w, "history_retrigger.png") && ok;

    w.select_game(2);  // the bought bonus
    w.select_screen(6);
    ok = shots.save(w, "history_bought_bonus.png") && ok;
    w.close();

    // A history that could not open: the notice under the session line, no games.
    auto off = std::shared_ptr<slot::GameHistory>(slot::GameHistory::open(scratch / "missing" / slot::HISTORY_FILE, start));
    for (const slot::GameRecord& g : slot::test::scripted_session(start)) off->record(g);
    slot::HistoryWindow w_off(nullptr, off, images, [] { return start + 2'530'000; });
    w_off.setAttribute(Qt::WA_DeleteOnClose, false);
    w_off.show();
    ok = shots.save(w_off, "history_off.png") && ok;
    return ok ? 0 : 1;
}
