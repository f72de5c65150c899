#pragma once

#include "core/metier/records.h"

namespace escpos {

// A copy of the ticket whose texts (point of sale, client, host, article codes
// and names, group titles, payment labels) hold no control character (line
// breaks and tabs become blanks), so that
// no text from outside can act as a printer command or break a line. The
// articles are copied too: the caller's records stay as they were.
metier::Ticket CleanTicket(const metier::Ticket& ticket);

}  // namespace escpos
