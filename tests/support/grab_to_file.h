// Screenshots: a widget's grab saved as dir/name, its path printed for whoever looks next; in
// tests, only when asked for.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace slot::testing {

inline bool grab_to_file(QWidget& w, const QString& dir, const char* name) {
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// In tests: with SLOT_SHOT_DIR set, keeps a picture of the widget there for a person to look at.
inline void save_shot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("SLOT_SHOT_DIR");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

}  // namespace slot::testing
