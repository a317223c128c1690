// Platform seams of the play: one-shot timers, grid draws, message boxes, clipboard, browser, sound cues.
// The game binds them to the window toolkit (ui/qt_platform.h); tests bind them to doubles of
// their own (tests/support/), so the rules of the play run without a window and without real time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "engine/combo.h"
#include "engine/reels.h"
#include "engine/types.h"
#include "play/screen.h"

namespace slot {

// Handle of a one-shot timer; 0 is never handed out.
using TimerId = std::uint64_t;

// One-shot timers on the user-interface thread. A callback runs once, after at least delay_ms,
// on the thread that owns the scheduler; callbacks due at the same moment run in the order in
// which they were scheduled. Cancelling a timer that has fired, was cancelled or never existed
// does nothing.
class Scheduler {
public:
    using Callback = std::function<void()>;
    virtual ~Scheduler() = default;
    virtual TimerId schedule(int delay_ms, Callback callback) = 0;
    virtual void cancel(TimerId id) = 0;
    // Milliseconds on the scheduler's own monotonic clock (for timing measurements, not for rules).
    virtual std::int64_t now_ms() const = 0;
};

// Where grids and the symbols of spinning reels come from.
class GridSource {
public:
    virtual ~GridSource() = default;
    // One grid with its wild multipliers, drawn from the pools.
    virtual Outcome draw_outcome(const ReelPools& pools, bool is_bonus, Combo combo) = 0;
    // A uniform choice from REGULAR_SYMBOLS: a cell of a spinning reel or of the first grid.
    virtual Symbol draw_regular_symbol() = 0;
};

// The machine's own draw: generate_grid_outcome with the calling thread's random source.
class EngineGridSource final : public GridSource {
public:
    Outcome draw_outcome(const ReelPools& pools, bool is_bonus, Combo combo) override;
    Symbol draw_regular_symbol() override;
};

// Modal message boxes over a window of the game; they are told what to ask or tell as meanings
// (play/screen.h), and put it in words themselves.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // True when the user answers yes.
    virtual bool ask_yes_no(const Question& question) = 0;
    virtual void show_info(const Notice& notice) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Clears the clipboard and puts the text on it.
    virtual void set_text(const std::string& text) = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    // Opens the URL in a new browser tab; false when no browser could be started.
    virtual bool open_url(const std::string& url) = 0;
};

class StatsStore;
class GameHistory;

// The sound cues the play gives. The game's own plays them (sound/cues.h); tests record them.
class SoundCues {
public:
    virtual ~SoundCues() = default;
    virtual void bell_1() = 0;
    virtual void bell_2() = 0;
    virtual void bell_trigger() = 0;
    virtual void start_spin_tune(bool is_bonus) = 0;
    virtual void stop_spin_tune() = 0;
    virtual void win_tally(int tier, double duration_ms) = 0;
    virtual void bonus_20x_jingle() = 0;
    // Sets AUDIO_STOP_EVENT: ends a running win tally.
    virtual void stop_audio() = 0;
    // The sound level the cues' gate reads (0 is off); told at start and on every change.
    virtual void set_level(int /*level*/) {}
};

// The cues of sound/cues.h, each behind its own gate (service present, sound level above 0).
class SystemSoundCues final : public SoundCues {
public:
    void bell_1() override;
    void bell_2() override;
    void bell_trigger() override;
    void start_spin_tune(bool is_bonus) override;
    void stop_spin_tune() override;
    void win_tally(int tier, double duration_ms) override;
    void bonus_20x_jingle() override;
    void stop_audio() override;
    void set_level(int level) override;
};

// Everything the play and the game's windows need from their surroundings. The play needs every
// member but the clipboard and the browser (the tool windows' own) and the history, which is
// optional; the window binds what is left empty to the toolkit and the machine's own draw and cues.
struct Platform {
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<GridSource> grids;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Browser> browser;
    std::shared_ptr<SoundCues> sounds;
    // The stats file the play keeps its money in (no default: whoever starts the game names it).
    std::shared_ptr<StatsStore> store = nullptr;
    // Where finished games are listed (none: no history is kept).
    std::shared_ptr<GameHistory> history = nullptr;
};

}  // namespace slot
