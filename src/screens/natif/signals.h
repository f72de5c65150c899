#pragma once

#include <memory>

#include "shell/application/event.h"

namespace natif {

// From this call on, SIGTERM (a desktop session's log-out) and SIGINT quit the
// till the way "Quitter" does once confirmed: a quit event on the state
// machine's channel, no question asked, the open basket left parked. The
// handler only writes to a pipe; a task of its own reads it and sends the event.
void QuitOnSignals(std::shared_ptr<application::EventChan> ec);

}  // namespace natif
