// Timing of the play in the real program: a few hundred paid spins at speed 6 (8 ms frames, 16 ms
// in free games, a bought bonus whenever the lock allows) in the main window with the toolkit's own timers and painting (offscreen), the
// stats file written three times at every spin start. Reports how late the timers ran against
// their schedule, how long the three saves took, and how long a paid spin took from SPIN to its
// settlement against the nominal 96 ms.
//   bench_play_timing [--spins=N] [google benchmark flags]
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ui/bench_workdir.h"
#include "engine/random.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"
#include "ui/qt_platform.h"

namespace {

int g_spins = 300;

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The toolkit's timers, each callback timed against the moment it was due.
class TimingScheduler final : public slot::Scheduler {
public:
    explicit TimingScheduler(QObject* context) : inner_(context) {}
    slot::TimerId schedule(int delay_ms, Callback cb) override {
        const double due = wall_ms() + std::max(0, delay_ms);
        return inner_.schedule(delay_ms, [this, delay_ms, due, cb = std::move(cb)] {
            const double late = wall_ms() - due;
            if (delay_ms == 8 || delay_ms == 16) frame_late.push_back(late);
            else other_late.push_back(late);
            if (cb) cb();
        });
    }
    void cancel(slot::TimerId id) override { inner_.cancel(id); }
    std::int64_t now_ms() const override { return inner_.now_ms(); }

    std::vector<double> frame_late;  // reel animation frames
    std::vector<double> other_late;  // highlight steps, automatic starts, roll-up ticks, waits

private:
    slot::QtScheduler inner_;
};

// Watches the main window's play: times the saves and the settlement of each paid spin.
class Timing final : public slot::PlayView {
public:
    void on_stats_written(const slot::StatsWrite& w) override {
        if (spin_started_at_ < 0) return;
        // The three writes of a paid spin start: lock counter, balance, audit in.
        if (w.kind == slot::StatsWrite::Kind::audit && w.delta_in > 0) save_ms.push_back(wall_ms() - spin_started_at_);
    }
    void show_dashboard(const slot::Dashboard&) override {
        if (on_change) on_change();
    }
    void show_bonus_panel(const slot::BonusPanel&) override {
        if (on_change) on_change();
    }
    void set_status(const slot::StatusMessage&) override {
        if (spin_started_at_ >= 0 && play->state().free_spins_left == 0) {
            spin_ms.push_back(wall_ms() - spin_started_at_);
            spin_started_at_ = -1;
        }
    }
    void show_top_row(const slot::MachineSettings&) override {}
    void show_subtitle(const slot::AuditLine&) override {}
    void render_cell(int, int, slot::Symbol, int, bool) override {}
    void apply_theme(int) override {}
    void destroy_bonus_panel() override {}

    void paid_spin() {
        spin_started_at_ = wall_ms();
        play->on_spin_button_clicked();
        if (!play->state().is_spinning) spin_started_at_ = -1;  // refused (never, with the balance topped up)
    }

    slot::PlayController* play = nullptr;
    std::function<void()> on_change;  // the machine showed something new
    std::vector<double> save_ms;  // from SPIN to the third write
    std::vector<double> spin_ms;  // from SPIN to the settlement's text

private:
    double spin_started_at_ = -1;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void BM_SpeedSixSpins(benchmark::State& state) {
    for (auto _ : state) {
        QObject timer_context;
        auto sched = std::make_shared<TimingScheduler>(&timer_context);
        Timing t;
        // The stats file in the working directory (a private one, made by main).
        auto store = std::make_shared<slot::StatsStore>(slot::INI_FILE);
        store->load_or_init_ini();
        slot::PingPongSlotMachine m(slot::Platform{sched, nullptr, nullptr, nullptr, nullptr, nullptr, store}, &t);
        slot::PlayController& play = m.play();
        t.play = &play;
        m.show();
        QApplication::processEvents();
        while (play.state().settings.speed() != 5) play.toggle_speed();

        // The player, acting whenever the machine shows something new, from the event loop as a
        // click would: claims every roll-up at once, starts the bonus and collects it, and spins
        // again as soon as SPIN is available.
        int paid = 0, bonuses = 0;
        bool act_posted = false;
        std::function<void()> act = [&] {
            act_posted = false;
            const slot::PlayState& s = play.state();
            if (s.is_rolling_up) {
                play.handle_background_click();
                play.on_spin_button_clicked();  // the swallowed release
            } else if (s.bonus_overlay && s.bonus_overlay->kind == slot::BonusPanel::Kind::trigger) {
                ++bonuses;
                play.on_press_start();
            } else if (s.bonus_overlay) {
                play.on_collect();
            } else if (!s.is_spinning && s.free_spins_left == 0) {
                if (paid == g_spins) {
                    QCoreApplication::quit();
                    return;
                }
                if (s.credits < s.bet_amount) play.top_up_credits();
                if (play.screen().dashboard.buy_bonus.enabled) {
                    play.buy_bonus_feature();  // every 80 spins: free games at 16 ms frames too
                    return;
                }
                ++paid;
                t.paid_spin();
            }
        };
        t.on_change = [&] {
            if (act_posted) return;
            act_posted = true;
            QMetaObject::invokeMethod(&timer_context, [&] { act(); }, Qt::QueuedConnection);
        };
        QElapsedTimer wall;
        wall.start();
        t.on_change();
        QApplication::exec();
        t.on_change = nullptr;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        m.close();

        state.counters["spins"] = paid;
        state.counters["bonuses"] = bonuses;
        state.counters["frames"] = static_cast<double>(sched->frame_late.size());
        state.counters["frame_late_mean_ms"] = mean(sched->frame_late);
        state.counters["frame_late_p50_ms"] = percentile(sched->frame_late, 0.50);
        state.counters["frame_late_p99_ms"] = percentile(sched->frame_late, 0.99);
        state.counters["frame_late_max_ms"] = percentile(sched->frame_late, 1.0);
        // A frame more than one interval late is one a player could see stutter.
        const auto stutters = std::count_if(sched->frame_late.begin(), sched->frame_late.end(), [](double l) { return l > 8.0; });
        state.counters["frames_over_8ms_late"] = static_cast<double>(stutters);
        state.counters["other_late_p99_ms"] = percentile(sched->other_late, 0.99);
        state.counters["saves_mean_ms"] = mean(t.save_ms);
        state.counters["saves_max_ms"] = percentile(t.save_ms, 1.0);
        state.counters["spin_mean_ms"] = mean(t.spin_ms);
        state.counters["spin_p99_ms"] = percentile(t.spin_ms, 0.99);
        state.counters["spin_max_ms"] = percentile(t.spin_ms, 1.0);
        std::printf(
            "%d paid spins, %d bonuses, %zu frames in %.1f s\n"
            "frame lateness (ms): mean %.3f  p50 %.3f  p90 %.3f  p99 %.3f  max %.3f  (%ld over 8 ms)\n"
            "other timers lateness (ms): mean %.3f  p99 %.3f  max %.3f\n"
            "three saves at spin start (ms): mean %.3f  p99 %.3f  max %.3f\n"
            "SPIN to settlement, nominal 96 ms: mean %.2f  p50 %.2f  p99 %.2f  max %.2f\n",
            paid, bonuses, sched->frame_late.size(), seconds, mean(sched->frame_late),
            percentile(sched->frame_late, 0.5), percentile(sched->frame_late, 0.9), percentile(sched->frame_late, 0.99),
            percentile(sched->frame_late, 1.0), static_cast<long>(stutters), mean(sched->other_late), percentile(sched->other_late, 0.99),
            percentile(sched->other_late, 1.0), mean(t.save_ms), percentile(t.save_ms, 0.99),
            percentile(t.save_ms, 1.0), mean(t.spin_ms), percentile(t.spin_ms, 0.5), percentile(t.spin_ms, 0.99),
            percentile(t.spin_ms, 1.0));
    }
}
BENCHMARK(BM_SpeedSixSpins)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--spins=", 8) == 0) g_spins = std::max(1, std::atoi(argv[i] + 8));
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    QApplication app(n, args.data());
    QApplication::setStyle(QStringLiteral("Fusion"));

    // A private working directory: its own stats file (saved for real at every change).
    slot::BenchWorkdir workdir("slot_bench_play");
    if (!workdir.ok()) return 1;

    benchmark::Initialize(&n, args.data());
    int rc = 0;
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) rc = 1;
    else benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return rc;
}
