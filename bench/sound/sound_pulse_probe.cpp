// Measures the sound output through a private PulseAudio server with a null sink, the way a
// desktop plays it: dropouts per second of sound while a scene of the game plays, and the time
// from a press (the spin tune's cue) to its first sample arriving from the sink's monitor.
//   sound_pulse_probe [--frames N] [--seconds S] [--presses K] [--busy B]
// N: SDL buffer frames (default: the game's); S: seconds of scene (30); K: presses (40);
// B: busy processes started beside it for the measurement (0). Prints one line of results.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sound/bell.h"
#include "sound/cues.h"
#include "sound/sound_service.h"
#include "tests/sound/pulse_server.h"

namespace {

using namespace slot::pulse_test;
using std::chrono::milliseconds;

std::shared_ptr<slot::SoundService> open_output(int frames) { return slot::open_sdl_sound_service(frames); }
void wait_runs() { slot::wait_for_sound_runs(std::chrono::seconds(5)); }

void sleep_ms(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Spins of a free game at full speed, as the game plays them, one after the other: the tune with
// landing bells, the reels stop, a tally under the roll; every third a jingle.
void play_scene(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int spin = 0; Clock::now() < end; ++spin) {
        slot::AUDIO_STOP_EVENT.set();
        slot::start_spin_tune(spin % 2 == 1);
        sleep_ms(300);
        slot::snd_bell_1();
        sleep_ms(300);
        slot::snd_bell_2();
        sleep_ms(400);
        if (spin % 3 == 2) slot::snd_bell_trigger();
        sleep_ms(300);
        slot::stop_spin_tune();
        slot::play_win_tally_sound_for_duration(spin % 3 + 1, 800);
        if (spin % 3 == 0) slot::play_bonus_20x_jingle();
        sleep_ms(900);
    }
    slot::stop_spin_tune();
    slot::AUDIO_STOP_EVENT.set();
    wait_runs();
    sleep_ms(7000);  // a jingle may still be sounding
}

}  // namespace

int main(int argc, char** argv) {
    int frames = slot::SOUND_BUFFER_FRAMES, seconds = 30, presses = 40, busy = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--frames") frames = v;
        else if (a == "--seconds") seconds = v;
        else if (a == "--presses") presses = v;
        else if (a == "--busy") busy = v;
    }
    if (!PulseServer::available()) {
        std::fprintf(stderr, "needs pulseaudio and pulseaudio-utils\n");
        return 2;
    }
    char dir_template[] = "/tmp/slot_pulse_XXXXXX";
    if (!mkdtemp(dir_template)) return 2;
    PulseServer server(dir_template);
    if (!server.up()) {
        std::fprintf(stderr, "the PulseAudio server did not come up\n");
        return 2;
    }
    for (const auto& v : server.env()) putenv(strdup(v.c_str()));
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);

    std::vector<pid_t> load;
    for (int i = 0; i < busy; ++i) load.push_back(spawn({"yes"}, {}));

    slot::init_bells();
    auto service = open_output(frames);
    if (!service) {
        std::fprintf(stderr, "no audio output through the server\n");
        return 2;
    }
    slot::set_sound_service(service);
    slot::set_sound_level(2);
    const std::string load_before = load_average();

    // Dropouts while the scene plays.
    Dropouts drop;
    {
        MonitorRecorder rec(server);
        sleep_ms(300);
        play_scene(seconds);
        rec.stop();
        drop = count_dropouts(rec.samples());
        if (const char* keep = std::getenv("SLOT_KEEP_PULSE_RECORDING")) {
            const auto s = rec.samples();
            std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(s.data()),
                                                       static_cast<std::streamsize>(s.size() * 2));
        }
    }

    // Press to sound: the cue's call to its first sample coming out of the sink's monitor.
    std::vector<double> latency;
    {
        MonitorRecorder rec(server);
        sleep_ms(300);
        std::mt19937 rng(5);
        for (int k = 0; k < presses; ++k) {
            sleep_ms(static_cast<int>(rng() % 50));
            const std::size_t from = rec.size();
            const auto t0 = Clock::now();
            slot::start_spin_tune(false);
            std::pair<std::int64_t, Clock::time_point> first{-1, {}};
            while (first.first < 0 && Clock::now() - t0 < std::chrono::seconds(2)) {
                sleep_ms(1);
                first = rec.first_sound_after(from);
            }
            slot::stop_spin_tune();
            if (first.first >= 0) latency.push_back(std::chrono::duration<double, std::milli>(first.second - t0).count());
            wait_runs();
            sleep_ms(250);  // the stopped tune's last tone has ended and reached the monitor
        }
    }
    slot::shutdown_sound();
    for (auto& p : load) end_process(p);

    std::sort(latency.begin(), latency.end());
    auto pct = [&](double q) {
        return latency.empty() ? 0.0 : latency[static_cast<std::size_t>(q * static_cast<double>(latency.size() - 1) + 0.5)];
    };
    std::printf("frames %d  busy %d  dropouts %zu in %.1f s of sound = %.3f/s  press-to-sound median %.1f ms p90 %.1f ms max %.1f ms (%zu presses)  load before %s after %s\n",
                frames, busy, drop.count, drop.sound_seconds, drop.per_second(), pct(0.5), pct(0.9), pct(1.0),
                latency.size(), load_before.c_str(), load_average().c_str());
    return 0;
}
