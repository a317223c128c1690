// Entry point: stats file, then the main window until it is closed; bells, sound service and
// symbol images are made on threads of their own meanwhile.
#include <QApplication>
#include <QScreen>
#include <chrono>
#include <memory>
#include <thread>

#include "app/single_instance.h"
#include "app/startup_trace.h"
#include "app/user_data_dir.h"
#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"
#include "store/game_history.h"
#include "store/stats_store.h"
#include "ui/image_loader.h"
#include "ui/logging.h"
#include "ui/pingpong_slot_machine.h"

int main(int argc, char** argv) {
    slot::startup::mark("main");
    // Every layer's log lines go to Qt's logging categories ("slot.sound", ...) from here on.
    slot::ScopedQtLogSink log_sink;
    // A start from the desktop menu works in the user's data folder, so that the stats file does
    // not land in the home folder; from a shell the working directory is the game's folder.
    if (slot::wants_user_data_dir(argc, argv)) slot::enter_user_data_dir(SLOT_APP_ID);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(SLOT_APP_ID));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // One copy per data folder: a second start hands over to the first and touches no file.
    slot::FolderClaim claim(std::filesystem::current_path());
    if (claim.outcome() != slot::FolderClaim::Outcome::first) return slot::leave_to_first_copy(claim);
    slot::startup::mark("toolkit");
    // The image library (with its hundred-odd libraries, opened only now: while the toolkit loads
    // its own plugins the two would queue for the dynamic loader) and the symbols at the
    // screen's pixel density, on threads of their own while the rest starts.
    const QScreen* screen = QGuiApplication::primaryScreen();
    slot::begin_symbol_image_load(slot::find_asset_dir(),
                                  slot::symbol_pixel_size(screen ? screen->devicePixelRatio() : 1.0));

    // The bells and the audio device take a good tenth of a second; nothing sounds before the
    // first spin, so both are made beside the rest of the start. Every cue is silent until the
    // service is installed, and it is installed only after the bells exist.
    std::thread sound_opener([] {
        slot::init_bells();
        slot::startup::mark("bells");
        slot::set_sound_service(slot::open_sdl_sound_service());
        slot::startup::mark("sound");
    });

    // The stats file stays in the working directory.
    auto store = std::make_shared<slot::StatsStore>(slot::INI_FILE);
    store->load_or_init_ini();
    slot::startup::mark("stats_file");
    // The history lives beside the stats file; one that cannot be opened only turns itself off.
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::shared_ptr<slot::GameHistory> history = slot::GameHistory::open(slot::HISTORY_FILE, now_ms);
    slot::startup::mark("history");

    int rc = 0;
    {
        slot::Platform platform;
        platform.store = store;
        platform.history = history;
        slot::PingPongSlotMachine machine(std::move(platform));
        claim.on_raise(&machine, [&machine](const QString& token) { slot::bring_to_front(machine, token); });
        slot::startup::mark("window_built");
        slot::startup::exit_after_first_frame(&machine, [&machine] { return !machine.symbol_images_pending(); });
        machine.show();
        slot::startup::mark("shown");
        rc = QApplication::exec();
    }
    sound_opener.join();
    slot::shutdown_sound();
    return rc;
}
