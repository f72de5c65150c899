#pragma once

#include <chrono>
#include <functional>

#include "screens/panier/state.h"

namespace ecran::panier {

// How long a notice stays in the notice label after the last one arrived.
inline constexpr std::chrono::seconds kNoticeDelay{30};

// Starts the monitor task, once for the process (later calls do nothing): it
// takes the pad's keys, the basket-changed signals and the notices, and clears
// the notice label 30 seconds after the last notice. It hands every piece of
// widget work to the GUI thread and never waits for it, so that a sender on the
// GUI thread is released at once. Gives whether this call started it.
bool StartChannelMonitoring(const Channels& chans);

// Tests end the monitor before the process ends: closes the three channels it
// takes and waits for it. The till never stops it.
void StopChannelMonitoringForTest(const Channels& chans);

// The clock of the notice timer. Tests install one they move by hand, then call
// WakeMonitorForTest after each move so that the monitor looks at it again.
using MonitorClock = std::function<std::chrono::steady_clock::time_point()>;
void SetMonitorClockForTest(MonitorClock clock);
void WakeMonitorForTest();

// The pad key's effect on the focused entry's text: "C" empties it; a digit or
// "." replaces the selected text when there is one, else is appended at the
// end; nothing for "E". Exposed for the monitor's GUI work.
void ApplyPadKey(const std::string& key);

}  // namespace ecran::panier
