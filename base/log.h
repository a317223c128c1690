#pragma once
// The one log of the Qt-free layers (engine, store, sound, play). They write here; the program
// hands the lines to Qt's logging categories, tests to a recorder. Safe from any thread.
#include <string_view>

namespace slot::log {

enum class Level { debug, info, warning, critical };

// Where the lines go. write() may be called from any thread at once, so a sink guards its own
// state.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(Level level, std::string_view area, std::string_view message) = 0;
};

// Installs a sink and returns the one it replaces; nullptr goes back to standard error. The sink
// must outlive its use (the program's lives as long as main, a test's as long as the test).
Sink* set_sink(Sink* sink);

// `area` names the part that writes ("sound", "store", "play", "engine", ...): the program maps it
// to the logging category "slot.<area>".
void write(Level level, std::string_view area, std::string_view message);

inline void debug(std::string_view area, std::string_view message) { write(Level::debug, area, message); }
inline void info(std::string_view area, std::string_view message) { write(Level::info, area, message); }
inline void warning(std::string_view area, std::string_view message) { write(Level::warning, area, message); }
inline void critical(std::string_view area, std::string_view message) { write(Level::critical, area, message); }

// For a catch (...) that goes on: the current exception's what(), or "unknown exception".
// Call only inside a catch block.
std::string_view current_exception_text() noexcept;

}  // namespace slot::log
