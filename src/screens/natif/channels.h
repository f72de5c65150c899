#pragma once

#include <string>

#include "core/metier/records.h"
#include "support/chan.h"

// The four screen channels that tie the basket screen's tasks to the sale core,
// all without buffer: a send waits until the receiver takes it.
namespace natif {

// Key texts of the numeric pad.
support::Chan<std::string>& numPadChan();
// The basket changed.
support::Chan<metier::ScreenSignal>& panierChan();
// Recompute the totals.
support::Chan<metier::ScreenSignal>& totalChan();
// Short notices for the basket screen.
support::Chan<std::string>& messageChan();

}  // namespace natif
