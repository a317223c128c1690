// One animation frame's worth of drawing: all 20 reel cells re-drawn (offscreen), with the game's
// own symbol art. A frame may come every 8 ms at the fastest speed.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/ui/bench_workdir.h"
#include "engine/random.h"
#include "engine/symbols.h"
#include "play/platform.h"
#include "play/screen.h"
#include "tests/support/virtual_clock.h"
#include "store/stats_store.h"
#include "ui/pingpong_slot_machine.h"

namespace {

slot::PingPongSlotMachine* g_machine = nullptr;

// A frame as the reel animation draws it: random regular symbols, the stopped ones highlighted
// when they are scatters, one multiplier wild.
void draw_frame(slot::PingPongSlotMachine& m, slot::Rng& rng) {
    for (int r = 0; r < slot::ROWS; ++r)
        for (int c = 0; c < slot::COLS; ++c) {
            const slot::Symbol s = rng.choice(slot::REGULAR_SYMBOLS);
            m.view().render_cell(r, c, s, 1, false);
        }
    m.view().render_cell(1, 2, slot::Symbol::WILD, 5, false);
    m.view().render_cell(0, 0, slot::Symbol::GOLD_BALL, 1, true);
}

void BM_RenderTwentyCells(benchmark::State& state) {
    slot::Rng rng(7);
    for (auto _ : state) draw_frame(*g_machine, rng);
}
BENCHMARK(BM_RenderTwentyCells)->Unit(benchmark::kMicrosecond);

// The same, then the grid painted into the window's backing store at once, as the event loop
// would do before the next frame.
void BM_RedrawTwentyCellsPainted(benchmark::State& state) {
    slot::Rng rng(7);
    for (auto _ : state) {
        draw_frame(*g_machine, rng);
        g_machine->findChild<QFrame*>(QStringLiteral("grid_frame"))->repaint();
    }
}
BENCHMARK(BM_RedrawTwentyCellsPainted)->Unit(benchmark::kMicrosecond);

// A full dashboard refresh, which a roll-up makes every 35 ms: the dashboard of the play state,
// then the window's words, colours and widgets for it.
void BM_UpdateStats(benchmark::State& state) {
    double v = 0;
    slot::PlayState s = g_machine->play().state();
    for (auto _ : state) {
        s.display_credits = 5000 + v;
        s.display_win = v;
        v += 1.37;
        g_machine->view().show_dashboard(slot::dashboard_of(s));
    }
}
BENCHMARK(BM_UpdateStats)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    slot::BenchWorkdir workdir("slot_bench_ui");
    if (!workdir.ok()) return 1;

    int rc = 0;
    {
        slot::PingPongSlotMachine machine(slot::Platform{std::make_shared<slot::VirtualClock>(), nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, workdir.store()});
        machine.show();
        QApplication::processEvents();
        g_machine = &machine;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) rc = 1;
        else benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_machine = nullptr;
    }
    return rc;
}
