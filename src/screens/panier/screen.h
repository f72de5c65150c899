#pragma once

#include "screens/panier/state.h"

class QWidget;

namespace ecran::panier {

// The left part of the basket screen: the right-hand panel on the right and, in
// the centre, the code entry block on top, the information block at the bottom
// and the basket block between them. Its pieces are built on the first call
// (which also keeps deps) and refreshed from the current client on later calls.
// GUI thread.
QWidget* GetBasketLeft(const Deps& deps);

}  // namespace ecran::panier
