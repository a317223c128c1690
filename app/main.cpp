// Entry point: the command line, the stats file, then the main window until it is closed. The
// symbol images are made on threads of their own meanwhile; the bells and the sound service once
// the window has shown its first frame.
#include <QApplication>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/command_line.h"
#include "app/first_frame.h"
#include "app/single_instance.h"
#include "app/sound_output.h"
#include "app/startup_trace.h"
#include "app/user_data_dir.h"
#include "base/log.h"
#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"
#include "store/game_history.h"
#include "store/stats_store.h"
#include "ui/emoji_ink.h"
#include "ui/image_loader.h"
#include "ui/logging.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/symbol_cache.h"

int main(int argc, char** argv) {
    slot::startup::mark("main");
    // --help, --version and a bad argument end here, before any window or file.
    slot::GameCommandLine command_line;
    if (const auto exit_code = slot::answer_game_command_line(argc, argv, std::cout, std::cerr, command_line))
        return *exit_code;
    // Every layer's log lines go to Qt's logging categories ("slot.sound", ...) from here on.
    slot::ScopedQtLogSink log_sink;
    // A start from the desktop menu works in the user's data folder, so that the stats file does
    // not land in the home folder; from a shell the working directory is the game's folder.
    if (command_line.user_data_dir) slot::enter_user_data_dir(SLOT_APP_ID);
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
    // The emoji's measurements of an earlier start, so the window is laid out without drawing
    // each emoji first; new ones are kept after the first frame.
    const std::filesystem::path emoji_ink_file = slot::emoji_ink_file(slot::symbol_cache_dir());
    slot::load_emoji_ink(emoji_ink_file);

    // The bells and the audio device take a good tenth of a second, and nothing sounds before the
    // first spin: both are made after the first frame, so that they never compete with it for a
    // core. Every cue is silent until the service is installed, which happens after the bells.
    // Joined when main ends, however it ends.
    std::jthread sound_opener;
    const auto open_sound = [] {
        try {
            slot::init_bells();
            slot::startup::mark("bells");
            slot::set_sound_service(slot::open_sound_output(slot::program_module_path(slot::SOUND_OUTPUT_MODULE)));
            slot::startup::mark("sound");
        } catch (...) {
            slot::log::warning("sound", std::string("no sound: ") + std::string(slot::log::current_exception_text()));
        }
    };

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
        slot::after_first_frame(&machine, [&sound_opener, open_sound, &emoji_ink_file] {
            // The icon's files are decoded when it is set: a moment after the first frame is soon
            // enough for the task bar (the desktop shows the entry's icon meanwhile).
            QApplication::setWindowIcon(slot::window_icon());
            slot::save_emoji_ink(emoji_ink_file);  // a failure only means measuring again next time
            try {
                sound_opener = std::jthread(open_sound);
            } catch (...) {
                slot::log::warning("sound", std::string("no sound: ") + std::string(slot::log::current_exception_text()));
            }
        });
        rc = QApplication::exec();
    }
    if (sound_opener.joinable()) sound_opener.join();
    slot::shutdown_sound();
    return rc;
}
