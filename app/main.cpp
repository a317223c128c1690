// Entry point: stats file, bells, sound service, then the main window until it is closed.
#include <QApplication>

#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    slot::load_or_init_ini();
    slot::init_bells();
    slot::set_sound_service(slot::open_sdl_sound_service());

    int rc = 0;
    {
        slot::PingPongSlotMachine machine;
        machine.show();
        rc = QApplication::exec();
    }
    slot::shutdown_sound();
    return rc;
}
