#pragma once

#include "screens/panier/tables.h"

class QPushButton;

namespace ecran::panier {

// The filter entry "searchCE" (not tabbable, no submit action, the basket key
// map as its key hook) and its clear button.
searchFilterZone createSearchFilterZone();
// Empties the filter entry and shows or hides the clear button (later showings).
void updateSearchZone();
// Shows the clear button while the basket is filtered.
void updateFilterBtnVisibility(QPushButton* button);

}  // namespace ecran::panier
