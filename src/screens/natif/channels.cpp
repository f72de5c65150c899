#include "screens/natif/channels.h"

namespace natif {

namespace {
// Made once, at program start, and never destroyed: tasks may still hold them
// while the process ends.
support::Chan<std::string>& numPad = *new support::Chan<std::string>();
support::Chan<Signal>& panier = *new support::Chan<Signal>();
support::Chan<Signal>& total = *new support::Chan<Signal>();
support::Chan<std::string>& message = *new support::Chan<std::string>();
}  // namespace

support::Chan<std::string>& numPadChan() {
    return numPad;
}
support::Chan<Signal>& panierChan() {
    return panier;
}
support::Chan<Signal>& totalChan() {
    return total;
}
support::Chan<std::string>& messageChan() {
    return message;
}

}  // namespace natif
