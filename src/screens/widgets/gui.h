#pragma once

#include <functional>

namespace ecran::widgets {

// True on the thread that runs the application's event loop (the GUI thread).
bool IsGuiThread();

// Runs the work on the GUI thread: at once when called there, otherwise posted
// to it (queued) without waiting for it. Gives false when the work was dropped
// because there is no application (before it exists or after it has gone).
bool RunOnGui(std::function<void()> work);

}  // namespace ecran::widgets
