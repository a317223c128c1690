// What every screenshot program starts with: the toolkit offscreen (unless QT_QPA_PLATFORM says
// otherwise) in the Fusion style, and the folder the pictures go to (the first argument, /tmp when
// none is given).
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include "tests/support/grab_to_file.h"

namespace slot::shots {

class ShotApp {
public:
    // argc stays the toolkit's: it must live as long as the program.
    ShotApp(int& argc, char** argv)
        : offscreen_(offscreen_unless_told()),
          app_(argc, argv),
          out_(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    const QString& out() const { return out_; }
    // A grab of the widget saved in the folder as name, its path printed; false when it cannot be.
    bool save(QWidget& w, const char* name) const { return testing::grab_to_file(w, out_, name); }

private:
    // Before the toolkit starts: the programs need no display.
    static bool offscreen_unless_told() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }

    bool offscreen_;
    QApplication app_;
    QString out_;
};

}  // namespace slot::shots
