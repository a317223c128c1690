// Screenshot tools: a widget's grab saved as dir/name, its path printed for whoever looks next.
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

}  // namespace slot::testing
