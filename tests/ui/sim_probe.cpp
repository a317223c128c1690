// The simulator window in a process of its own, offscreen, in the current working directory:
//   sim_probe exit             main window and a simulator running an endless run; the main window
//                              is closed as soon as the first progress text shows. The process
//                              must end at once with the event loop's exit code (0).
//   sim_probe latency [spins] [threads]
//                              plays the main window (spins on its own timers, speed 5) while a
//                              simulator runs [spins] per combo (default 1,000,000; 0 for none) and
//                              prints the run's wall time and how late the UI thread's timers fired.
//   sim_probe shot [dir]       a small run, then a picture of the simulator window in dir (/tmp).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/cues.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"
#include "tests/ui/window_widgets.h"
#include "ui/simulator_window.h"

namespace {

slot::SimulatorWindow* simulator_of(slot::PingPongSlotMachine& machine) {
    for (QWidget* w : machine.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* s = dynamic_cast<slot::SimulatorWindow*>(w)) return s;
    }
    return nullptr;
}

int run_exit_probe(slot::PingPongSlotMachine& machine) {
    machine.open_simulation_dialog();
    slot::SimulatorWindow* sim = simulator_of(machine);
    if (sim == nullptr) return 3;
    sim->set_selected_spins(1'000'000'000'000LL);  // would run for days
    sim->run_simulation();
    auto* poll = new QTimer(&machine);
    QObject::connect(poll, &QTimer::timeout, &machine, [&machine, sim, poll] {
        if (!slot::testing::widgets(*sim).lbl_sim_status->text().startsWith(QStringLiteral("Simulating"))) return;
        poll->stop();
        std::fprintf(stderr, "closing the main window during the run\n");
        machine.close();
    });
    poll->start(5);
    return -1;
}

struct Lateness {
    std::vector<qint64> late_ms;
    void print(const char* what) {
        if (late_ms.empty()) return;
        std::sort(late_ms.begin(), late_ms.end());
        const auto at = [&](double q) { return late_ms[static_cast<std::size_t>(q * static_cast<double>(late_ms.size() - 1))]; };
        std::printf("%s: %zu timer firings, late by median %lld ms, p99 %lld ms, max %lld ms\n", what,
                    late_ms.size(), static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                    static_cast<long long>(late_ms.back()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const std::string mode = argc > 1 ? argv[1] : "";

    // The stats file of the working directory, as the game keeps it.
    slot::Platform platform;
    platform.store = std::make_shared<slot::StatsStore>(slot::INI_FILE);
    platform.store->load_or_init_ini();
    int rc = 0;
    {
        slot::PingPongSlotMachine machine(platform);
        machine.move(40, 30);
        machine.show();
        QApplication::processEvents();

        Lateness lateness;
        QElapsedTimer run_clock;
        if (mode == "exit") {
            // After the application object is gone: its run's worker has been stopped and joined.
            std::atexit([] {
                std::fprintf(stderr, "simulation workers at exit: %d\n", slot::simulator_workers_running());
            });
            if (const int early = run_exit_probe(machine); early >= 0) return early;
        } else if (mode == "latency") {
            const long long spins = argc > 2 ? std::atoll(argv[2]) : 1'000'000;
            // 16 ms animation frames (speed 5): the tightest schedule the game has; no sound.
            while (machine.play().state().settings.speed() != 4) machine.play().toggle_speed();
            while (machine.play().state().settings.sound() != 0) machine.play().toggle_sound();
            slot::set_sound_level(0);
            // A 16 ms one-shot chain stands for the animation; each firing notes how late it came.
            QElapsedTimer clock;
            clock.start();
            auto due = std::make_shared<qint64>(16);
            auto tick = std::make_shared<std::function<void()>>();
            *tick = [&, due, tick] {
                lateness.late_ms.push_back(clock.elapsed() - *due);
                *due = clock.elapsed() + 16;
                QTimer::singleShot(16, Qt::PreciseTimer, &machine, *tick);
            };
            QTimer::singleShot(16, Qt::PreciseTimer, &machine, *tick);
            // And the game itself: a new paid spin whenever the last one has ended.
            auto* player = new QTimer(&machine);
            QObject::connect(player, &QTimer::timeout, &machine, [&machine] {
                slot::PlayController& play = machine.play();
                const slot::PlayState& s = play.state();
                if (s.bonus_overlay) {
                    play.on_press_start();
                    play.on_collect();
                } else if (s.is_rolling_up) {
                    play.handle_background_click();
                } else if (!s.is_spinning && s.free_spins_left == 0) {
                    if (s.credits < s.bet_amount) play.top_up_credits();
                    play.on_spin_button_clicked();
                }
            });
            player->start(50);
            const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
            if (spins > 0) {
                slot::SimulatorServices services;
                services.threads = threads;
                auto* sim = new slot::SimulatorWindow(&machine, services);
                sim->show();
                sim->set_selected_spins(spins);
                run_clock.start();
                sim->run_simulation();
                auto* poll = new QTimer(&machine);
                QObject::connect(poll, &QTimer::timeout, &machine, [&, sim, poll] {
                    if (sim->is_running()) return;
                    poll->stop();
                    std::printf("run of %lld spins per combo: %.2f s wall, %d worker thread(s)\n", spins,
                                static_cast<double>(run_clock.elapsed()) / 1000.0,
                                threads > 0 ? threads : slot::sim_window_threads());
                    QApplication::quit();
                });
                poll->start(10);
            } else {
                QTimer::singleShot(5000, &machine, [] { QApplication::quit(); });
            }
        } else if (mode == "shot") {
            const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
            machine.open_simulation_dialog();
            slot::SimulatorWindow* sim = simulator_of(machine);
            sim->set_selected_spins(20000);
            sim->run_simulation();
            const slot::testing::SimulatorWidgets ui = slot::testing::widgets(*sim);
            ui.control_strip->grab().save(QDir(out).filePath(QStringLiteral("sim_window_strip_running.png")));
            auto* poll = new QTimer(&machine);
            QObject::connect(poll, &QTimer::timeout, &machine, [&, sim, ui, poll, out] {
                if (sim->is_running()) return;
                poll->stop();
                const QString path = QDir(out).filePath(QStringLiteral("sim_window.png"));
                QScrollBar* vb = ui.tree->verticalScrollBar();
                std::printf("view bar %d..%d page %d value %d; window bar %d..%d page %d value %d\n", vb->minimum(),
                            vb->maximum(), vb->pageStep(), vb->value(), ui.scrollbar->minimum(),
                            ui.scrollbar->maximum(), ui.scrollbar->pageStep(), ui.scrollbar->value());
                sim->grab().save(path);
                ui.tree->scrollToTop();
                QApplication::processEvents();
                sim->grab().save(QDir(out).filePath(QStringLiteral("sim_window_top.png")));
                // The longest progress notice, to see that it shows whole.
                ui.lbl_sim_status->set_text(QStringLiteral("Simulating VOLATILE @ 88% (13/36)..."));
                QApplication::processEvents();
                ui.control_strip->grab().save(QDir(out).filePath(QStringLiteral("sim_window_strip.png")));
                std::printf("%s %dx%d\n", qPrintable(path), sim->width(), sim->height());
                QApplication::quit();
            });
            poll->start(10);
        } else {
            std::fprintf(stderr, "usage: sim_probe exit | latency [spins] [threads] | shot [dir]\n");
            return 2;
        }
        rc = QApplication::exec();
        lateness.print("UI timers (16 ms)");
    }
    slot::shutdown_sound();
    return rc;
}
