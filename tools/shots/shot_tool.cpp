// Saves screenshots of the main window in the three brightness themes (offscreen), for looking at
// the layout: ui_shots [output directory, default /tmp]. Runs in the current working directory,
// so the stats file and the assets are those found there.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "play/play_controller.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"
#include "tools/shots/shot_app.h"

int main(int argc, char** argv) {
    const slot::shots::ShotApp shots(argc, argv);
    const QString& out = shots.out();
    slot::Platform platform;
    platform.store = std::make_shared<slot::StatsStore>(slot::INI_FILE);
    platform.store->load_or_init_ini();
    slot::PingPongSlotMachine machine(platform);
    machine.show();
    QApplication::processEvents();
    const char* names[] = {"LOW", "MED", "HIGH"};
    for (int b = 0; b < 3; ++b) {
        while (machine.play().state().settings.theme() != b) machine.play().toggle_brightness();
        QApplication::processEvents();
        const QString path = QDir(out).filePath(QStringLiteral("slot_theme_%1.png").arg(QLatin1String(names[b])));
        if (!machine.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s %dx%d\n", qPrintable(path), machine.width(), machine.height());
        if (b == 1) {
            // Close-ups of the text rows at twice the size, to check every glyph.
            const QPixmap full = machine.grab();
            const int w = full.width();
            full.copy(0, 0, w / 2, 80).scaled(w, 160).save(QDir(out).filePath(QStringLiteral("slot_zoom_top_left.png")));
            full.copy(w / 2, 0, w / 2, 80).scaled(w, 160).save(QDir(out).filePath(QStringLiteral("slot_zoom_top_right.png")));
            full.copy(0, full.height() - 120, w / 2, 120).scaled(w, 240).save(QDir(out).filePath(QStringLiteral("slot_zoom_bottom_left.png")));
            full.copy(w / 2, full.height() - 120, w / 2, 120).scaled(w, 240).save(QDir(out).filePath(QStringLiteral("slot_zoom_bottom_right.png")));
        }
    }
    return 0;
}
