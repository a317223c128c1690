#include "sound/cues.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "sound/bell.h"
#include "sound/sound_service.h"

namespace slot {

namespace {

enum class RunKind { image, tune, tally, jingle };

// One cue's run, as the player drives it: everything it needs is captured at the cue's call.
struct Run {
    RunKind kind = RunKind::image;
    const char* name = "";
    std::shared_ptr<SoundService> service;
    std::uint64_t shutdown_token = 0;
    ToneStop stop;                    // the tune's or the tally's signal as it was at the start
    std::vector<std::uint8_t> image;  // a bell
    std::span<const Tone> notes;      // the tune (pass after pass) or the jingle (once)
    std::span<const int> pitches;     // the tally
    std::optional<double> next_ms;    // where the next sound goes on the timeline; set at the first step
    double end_ms = 0;                // the tally's end time
    std::size_t index = 0;            // entries placed so far
    bool failure_logged = false;
    bool clock_failure_logged = false;
};

std::atomic<std::uint64_t> shutdowns{0};  // a run ends when this changes
std::atomic<int> level{2};                // set by the machine from its sound setting

bool ended_by_stop(const Run& r) { return r.stop.stopped() || shutdowns.load() != r.shutdown_token; }

// One line per run, however often its service fails, so a device gone bad does not flood the log.
void note_failure(Run& r, std::string_view cause) {
    if (r.failure_logged) return;
    r.failure_logged = true;
    log::warning("sound", std::string(r.name) + ": a sound could not be played (" + std::string(cause) +
                              "); the run goes on with its next one");
}

// Places what of the run is due; the timeline moment to look again, or nothing when it has ended.
std::optional<double> advance(Run& r) {
    if (ended_by_stop(r)) return std::nullopt;
    if (r.kind == RunKind::image) {
        try {
            if (r.service->start_wav(r.image) == SoundService::Result::failed) note_failure(r, "the image was refused");
        } catch (...) {
            note_failure(r, log::current_exception_text());
        }
        return std::nullopt;
    }
    double now = 0;
    try {
        now = r.service->timeline_ms();
    } catch (...) {
        log::warning("sound", std::string(r.name) + ": the sound service's clock failed (" +
                                  std::string(log::current_exception_text()) + "); the run ends");
        return std::nullopt;
    }
    if (!r.next_ms) r.next_ms = now;  // the first sound goes at once
    const double lead = r.service->placement_lead_ms();
    for (;;) {
        if (ended_by_stop(r)) return std::nullopt;
        Tone entry{};
        int pause_ms = 0;
        switch (r.kind) {
            case RunKind::tune:
                entry = r.notes[r.index % r.notes.size()];
                pause_ms = SPIN_TUNE_PAUSE_MS;
                break;
            case RunKind::tally:
                if (*r.next_ms >= r.end_ms) return std::nullopt;
                entry = {r.pitches[r.index % r.pitches.size()], TALLY_BEEP_MS};
                pause_ms = TALLY_PAUSE_MS;
                break;
            case RunKind::jingle:
                if (r.index >= r.notes.size()) return std::nullopt;
                entry = r.notes[r.index];
                pause_ms = JINGLE_PAUSE_MS;
                break;
            case RunKind::image:
                return std::nullopt;
        }
        // Placed this far ahead, so that a player woken late still places it in time; the service
        // asks the stop again when the tone is due, so no stopped run sounds a further tone.
        if (*r.next_ms - lead > now) return *r.next_ms - lead;
        if (entry.hz > 0 || r.kind != RunKind::jingle) {
            try {
                const auto placed = r.service->place_tone(entry.hz, entry.ms, *r.next_ms, r.stop);
                if (placed.result == SoundService::Result::closed) return std::nullopt;
                if (placed.result == SoundService::Result::failed) note_failure(r, "the tone was refused");
            } catch (...) {
                note_failure(r, log::current_exception_text());
            }
        }
        // A failed tone still takes its time: the run keeps its rhythm.
        *r.next_ms += entry.ms + pause_ms;
        ++r.index;
    }
}

// The one player thread. Cues hand it runs through a queue; it places each run's sounds on the
// service's timeline a little ahead of their time and sleeps until the next is due. It never
// waits for a sound to play: the service's audio thread plays them.
class Player {
public:
    void submit(Run run) {
        std::lock_guard lk(m_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::jthread([this](std::stop_token st) {
                    try {
                        main(st);
                    } catch (...) {
                        log::critical("sound", "the sound player stopped (" + std::string(log::current_exception_text()) +
                                                   "); the game goes on silent");
                    }
                });
            } catch (...) {
                log::warning("sound", std::string("no player thread for ") + run.name + " (" +
                                          std::string(log::current_exception_text()) + "); it stays silent");
                return;
            }
        }
        queue_.push_back(std::move(run));
        cv_.notify_all();
    }

    void shut_down() {
        std::jthread t;
        {
            std::lock_guard lk(m_);
            queue_.clear();
            t = std::move(thread_);
            t.request_stop();
            cv_.notify_all();
        }
        if (t.joinable()) t.join();
        std::lock_guard lk(m_);
        active_ = 0;
        done_cv_.notify_all();
    }

    int runs() {
        std::lock_guard lk(m_);
        return static_cast<int>(queue_.size() + active_);
    }

    bool wait_for_no_runs(std::chrono::milliseconds timeout) {
        std::unique_lock lk(m_);
        return done_cv_.wait_for(lk, timeout, [&] { return queue_.empty() && active_ == 0; });
    }

    bool sync(std::chrono::milliseconds timeout) {
        std::unique_lock lk(m_);
        if (!thread_.joinable()) return true;
        const std::uint64_t ticket = ++sync_asked_;
        cv_.notify_all();
        return done_cv_.wait_for(lk, timeout, [&] { return sync_done_ >= ticket || !thread_.joinable(); });
    }

private:
    void main(std::stop_token st) {
        std::vector<Run> runs;
        std::unique_lock lk(m_);
        while (!st.stop_requested()) {
            while (!queue_.empty()) {
                runs.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            const std::uint64_t asked = sync_asked_;
            active_ = runs.size();
            lk.unlock();

            // Every run places what is due; the soonest of their next moments sets the sleep.
            std::optional<std::chrono::microseconds> sleep;
            bool until_woken = false;
            for (auto it = runs.begin(); it != runs.end();) {
                const std::optional<double> next = advance(*it);
                if (!next) {
                    it = runs.erase(it);
                    continue;
                }
                std::optional<std::chrono::microseconds> wait;
                try {
                    wait = it->service->real_time_until(*next);
                } catch (...) {
                    // Asked again every 10 ms while it fails: told once per run.
                    if (!it->clock_failure_logged) {
                        it->clock_failure_logged = true;
                        log::warning("sound", std::string(it->name) + ": the sound service's clock failed (" +
                                                  std::string(log::current_exception_text()) + "); looking again in 10 ms");
                    }
                    wait = std::chrono::milliseconds(10);
                }
                if (!wait) until_woken = true;
                else if (!sleep || *wait < *sleep) sleep = wait;
                ++it;
            }

            lk.lock();
            active_ = runs.size();
            sync_done_ = asked;
            done_cv_.notify_all();
            const auto woken = [&] { return !queue_.empty() || st.stop_requested() || sync_asked_ != asked; };
            if (sleep) cv_.wait_for(lk, *sleep, woken);
            else if (until_woken || runs.empty()) cv_.wait(lk, woken);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;       // work for the player: a run, a sync, the stop
    std::condition_variable done_cv_;  // the player has looked at everything / runs have ended
    std::deque<Run> queue_;
    std::size_t active_ = 0;  // runs the player holds
    std::uint64_t sync_asked_ = 0;
    std::uint64_t sync_done_ = 0;
    std::jthread thread_;
};

// Never destroyed: the player may still be running while the process ends.
Player& player() {
    static auto* p = new Player();
    return *p;
}

// The gate of every cue: sound not off, a service, not shut down. The service gets the level's
// loudness here too, as it may have been installed after the level was set.
std::optional<Run> gate(RunKind kind, const char* name) {
    const int lv = level.load();
    if (lv == 0) return std::nullopt;
    const std::uint64_t token = shutdowns.load();
    auto service = get_sound_service();
    if (!service) return std::nullopt;
    service->set_gain(sound_level_gain(lv));
    Run run;
    run.kind = kind;
    run.name = name;
    run.service = std::move(service);
    run.shutdown_token = token;
    return run;
}

}  // namespace

std::span<const int> tally_pitches(int tier) {
    if (tier >= 3) return TALLY_PITCHES_HIGH;
    if (tier == 2) return TALLY_PITCHES_MID;
    return TALLY_PITCHES_LOW;
}

double sound_level_gain(int lv) {
    if (lv <= 1) return 0.25118864315095801;  // -12 dB
    if (lv == 2) return 0.50118723362727224;  // -6 dB
    return 1.0;
}

void play_wav_async(const std::vector<std::uint8_t>& wav_data) {
    auto run = gate(RunKind::image, "bell");
    if (!run) return;
    run->image = wav_data;
    player().submit(std::move(*run));
}

void snd_bell_1() { play_wav_async(WAV_BELL_SINGLE); }
void snd_bell_2() { play_wav_async(WAV_BELL_SINGLE); }
void snd_bell_trigger() { play_wav_async(WAV_BELL_200); }

void start_spin_tune(bool is_bonus) {
    auto run = gate(RunKind::tune, "spin tune");
    if (!run) return;
    SPIN_TUNE_STOP_EVENT.clear();
    run->stop = {&SPIN_TUNE_STOP_EVENT, SPIN_TUNE_STOP_EVENT.stops()};
    run->notes = is_bonus ? std::span<const Tone>(SPIN_TUNE_BONUS) : std::span<const Tone>(SPIN_TUNE_BASE);
    player().submit(std::move(*run));
}

void stop_spin_tune() { SPIN_TUNE_STOP_EVENT.set(); }

void play_win_tally_sound_for_duration(int tier, double duration_ms) {
    auto run = gate(RunKind::tally, "win tally");
    if (!run) return;
    AUDIO_STOP_EVENT.clear();
    run->stop = {&AUDIO_STOP_EVENT, AUDIO_STOP_EVENT.stops()};
    // The end time is taken at the call, on the sound's own timeline (the audio device's clock)
    // where the beeps are placed: the count of beeps then follows from the duration alone.
    double now = 0;
    try {
        now = run->service->timeline_ms();
    } catch (...) {
        log::warning("sound", "win tally: the sound service's clock failed (" +
                                  std::string(log::current_exception_text()) + "); it stays silent");
        return;
    }
    // A duration that is not a number counts as none rather than as endless.
    run->end_ms = now + (std::isnan(duration_ms) ? 0.0 : duration_ms);
    run->pitches = tally_pitches(tier);
    player().submit(std::move(*run));
}

void play_bonus_20x_jingle() {
    auto run = gate(RunKind::jingle, "jingle");
    if (!run) return;
    run->notes = JINGLE_NOTES;  // only the end of the process cuts it
    player().submit(std::move(*run));
}

void shutdown_sound() {
    shutdowns.fetch_add(1);
    player().shut_down();
    if (auto service = get_sound_service()) {
        try {
            service->close();
        } catch (...) {
            log::warning("sound", "closing the sound output failed (" + std::string(log::current_exception_text()) + ")");
        }
    }
    set_sound_service(nullptr);
}

void set_sound_level(int lv) {
    level.store(lv);
    // A new loudness applies at once, also to what is sounding; off leaves it as it was.
    if (lv == 0) return;
    if (auto service = get_sound_service()) service->set_gain(sound_level_gain(lv));
}
int sound_level() { return level.load(); }

int sound_runs_playing() { return player().runs(); }
bool wait_for_sound_runs(std::chrono::milliseconds timeout) { return player().wait_for_no_runs(timeout); }
bool sync_sound_player(std::chrono::milliseconds timeout) { return player().sync(timeout); }

}  // namespace slot
