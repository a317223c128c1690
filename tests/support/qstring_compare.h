// The game's texts are QStrings, the tests' expectations often std::strings: comparing the two
// and printing a QString when a check fails.
#pragma once

#include <QString>
#include <ostream>
#include <string>

inline bool operator==(const QString& a, const std::string& b) { return a == QString::fromStdString(b); }
inline bool operator==(const std::string& a, const QString& b) { return QString::fromStdString(a) == b; }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
