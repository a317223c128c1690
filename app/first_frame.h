// Work that the first frame does not need waits until the window has shown it.
#pragma once

#include <functional>

class QWidget;

namespace slot {

// Calls `then` once, on the user-interface thread, on the turn of the event loop after `window`
// first painted (the frame is on its way to the screen then), or after `fallback_ms` when no
// frame comes (a window that is never exposed). Nothing when the window is gone first.
void after_first_frame(QWidget* window, std::function<void()> then, int fallback_ms = 2000);

}  // namespace slot
