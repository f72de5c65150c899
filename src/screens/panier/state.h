#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/metier/records.h"
#include "shell/application/event.h"
#include "support/chan.h"
#include "support/error.h"

class QWidget;

namespace ecran::panier {

using Signal = metier::ScreenSignal;

// The four screen channels, all unbuffered: a send waits until the receiver
// (the monitor or the totals task) takes it.
struct Channels {
    support::Chan<std::string>* numPad = nullptr;
    support::Chan<Signal>* panier = nullptr;
    support::Chan<Signal>* total = nullptr;
    support::Chan<std::string>* message = nullptr;
};

// What the basket screen works with: the channels, the event channel of the
// state machine and the window whose width sets the flexible columns.
struct Deps {
    Channels chans;
    std::shared_ptr<application::EventChan> events;
    QWidget* canvas = nullptr;
};

// Keeps the screen's dependencies (GUI thread; the first showing of the screen).
void Bind(const Deps& deps);
const Deps& Bound();

// The current client's basket lines that the screen shows: the filter results
// while the basket is filtered, otherwise all lines.
std::vector<std::shared_ptr<metier::Produit>> VisibleLines();
// The number of all lines of the current client's basket (0 without a client).
int AllLinesCount();

// A change bound to a line (by its stored line id) found the line gone when it
// ran: removed meanwhile, or the basket no longer the same.
inline const support::Error ErrLigneAbsente = support::Error::New("la ligne choisie n'est plus dans le panier");
// The current client's line whose stored line is id; null when the basket has none.
std::shared_ptr<metier::Produit> LineByID(int64_t id);
// The position among the visible lines of the line whose stored line is id; -1
// when no visible line is.
int VisibleRowOf(int64_t id);

// Runs a change of the current basket at once and gives its error; while the
// basket is being reloaded, holds it until the reload's end (metier::PanierEdits)
// and gives success, the held change's error being shown in a dialog when it
// runs. GUI thread, the basket's own.
support::Error ChangeBasket(std::function<support::Error()> change);

}  // namespace ecran::panier
