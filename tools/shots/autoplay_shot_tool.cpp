// Saves screenshots of the extras for a person to look at (offscreen): the autoplay dialog as it
// first opens and with every condition on, the right-click menu, and the main window with the
// extras' hint on the status line and a running autoplay's SPIN text (set by hand here: the play
// does not run autoplay yet). autoplay_shots [output directory, default /tmp]. Runs in the current
// working directory, so the assets are those found there; the stats file is a scratch one.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <filesystem>
#include <memory>

#include "play/autoplay.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "ui/autoplay_dialog.h"
#include "ui/texts.h"
#include "ui/pingpong_slot_machine.h"
#include "tools/shots/shot_app.h"

int main(int argc, char** argv) {
    const slot::shots::ShotApp shots(argc, argv);
    const auto scratch = std::filesystem::temp_directory_path() / "autoplay_shots_stats";
    std::filesystem::create_directories(scratch);
    const auto assets = std::filesystem::absolute("assets");
    std::filesystem::current_path(scratch);
    std::error_code ec;
    std::filesystem::remove("assets", ec);
    std::filesystem::create_directory_symlink(assets, "assets", ec);
    auto store = std::make_shared<slot::StatsStore>(scratch / slot::INI_FILE);
    std::filesystem::remove(store->file(), ec);
    store->load_or_init_ini();

    bool ok = true;
    {
        slot::AutoplayDialog d(nullptr, slot::AutoplaySettings{});
        d.show();
        ok = shots.save(d, "autoplay_dialog.png") && ok;
    }
    {
        slot::AutoplaySettings s;
        s.spins = 100;
        s.stop_on_bonus = true;
        s.stop_on_win = {true, 12'500};
        s.stop_below_balance = {true, 1'000};
        s.stop_on_loss = {false, 2'000};
        slot::AutoplayDialog d(nullptr, s);
        d.show();
        ok = shots.save(d, "autoplay_dialog_conditions.png") && ok;
    }

    auto clock = std::make_shared<slot::VirtualClock>();
    slot::PingPongSlotMachine m(slot::Platform{clock, nullptr, nullptr, nullptr, nullptr, nullptr, store});
    m.show();
    m.show_status_text(slot::texts::extras_hint());
    ok = shots.save(m, "extras_hint.png") && ok;

    QMenu* menu = m.make_game_menu();
    menu->popup(m.mapToGlobal(QPoint(400, 300)));
    menu->setActiveAction(menu->actions()[1]);
    ok = shots.save(*menu, "game_menu.png") && ok;
    menu->hide();

    slot::Autoplay autoplay;
    slot::AutoplaySettings s;
    s.spins = 25;
    autoplay.start(s, m.play().state().credits, m.play().state().bet_amount);
    autoplay.after_spin(0, m.play().state().credits, false, m.play().state().bet_amount);
    autoplay.after_spin(0, m.play().state().credits, false, m.play().state().bet_amount);
    m.findChild<QPushButton*>(QStringLiteral("btn_spin"))->setText(slot::texts::autoplay_button(autoplay.remaining()));
    m.show_status_text(slot::texts::autoplay_stop({slot::AutoplayStopReason::win_reached, 12'500, 10'000}));
    ok = shots.save(m, "autoplay_running.png") && ok;
    return ok ? 0 : 1;
}
