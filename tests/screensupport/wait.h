#pragma once

#include <chrono>
#include <functional>

namespace screensupport {

// Processes the GUI's events until the condition holds or the deadline passes;
// gives whether it held. Never a fixed sleep: it returns as soon as it holds.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// Processes the pending events, including deferred deletions.
void ProcessEvents();

}  // namespace screensupport
