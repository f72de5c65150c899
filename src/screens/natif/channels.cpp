#include "screens/natif/channels.h"

namespace natif {

namespace {
// Made once, at program start, and never destroyed: tasks may still hold them
// while the process ends.
support::Chan<std::string>& numPad = *new support::Chan<std::string>();
support::Chan<metier::ScreenSignal>& panier = *new support::Chan<metier::ScreenSignal>();
support::Chan<metier::ScreenSignal>& total = *new support::Chan<metier::ScreenSignal>();
support::Chan<std::string>& message = *new support::Chan<std::string>();
}  // namespace

support::Chan<std::string>& numPadChan() {
    return numPad;
}
support::Chan<metier::ScreenSignal>& panierChan() {
    return panier;
}
support::Chan<metier::ScreenSignal>& totalChan() {
    return total;
}
support::Chan<std::string>& messageChan() {
    return message;
}

}  // namespace natif
