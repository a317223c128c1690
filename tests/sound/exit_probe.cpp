// Starts the jingle, the spin tune, a tally and the bell roll on the real service, then ends the
// process while they play: "shutdown" calls shutdown_sound() first, "plain" just returns from main.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"

int main(int argc, char** argv) {
    using namespace slot;
    const bool shutdown = argc > 1 && std::strcmp(argv[1], "shutdown") == 0;
    init_bells();
    auto service = open_sdl_sound_service();
    if (!service) return 3;
    set_sound_service(service);
    service.reset();  // the cues' slot is the only owner, as in the game

    play_bonus_20x_jingle();
    start_spin_tune(true);
    play_win_tally_sound_for_duration(3, 60000);
    snd_bell_trigger();
    // Let the player take every run and place its first sound.
    if (!sync_sound_player(std::chrono::seconds(10))) return 6;
    for (int i = 0; i < 400 && get_sound_service()->sounding() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (get_sound_service()->sounding() < 4) return 5;
    if (sound_runs_playing() != 3) return 4;  // the bell's run ends once its image has started

    std::puts("closing");
    std::fflush(stdout);
    if (shutdown) shutdown_sound();
    return 0;
}
