// The yardstick for the game's start-up: a bare Qt Widgets window of a given size that prints
// when its first frame is on the screen and exits at once, or with --stay (for mapbench, which
// closes the window itself) stays until it is closed. Links nothing but Qt Widgets.
//   bare_window [WIDTH HEIGHT] [--stay]
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <ctime>
#include <unistd.h>

namespace {

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void mark(const char* phase) {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("phase %s %lld %lld\n", phase, monotonic_ns(), static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
}

class Bare : public QWidget {
public:
    explicit Bare(bool stay) : stay_(stay) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (painted_ || stay_) return;
        painted_ = true;
        // The frame reaches the screen when this paint returns: exit on the next turn of the loop.
        QTimer::singleShot(0, [] {
            mark("first_frame");
            std::fflush(stdout);
            ::_exit(0);
        });
    }

private:
    bool stay_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    mark("main");
    const int w = argc > 2 ? std::atoi(argv[1]) : 640;
    const int h = argc > 2 ? std::atoi(argv[2]) : 480;
    const bool stay = argc > 1 && std::string_view(argv[argc - 1]) == "--stay";
    QApplication app(argc, argv);
    mark("toolkit");
    Bare window(stay);
    window.setFixedSize(w, h);
    window.show();
    mark("shown");
    return QApplication::exec();
}
