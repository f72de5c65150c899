#pragma once

#include "screens/panier/state.h"

class QWidget;

namespace ecran::widgets {
class SizableLabel;
}

namespace ecran::panier {

// The totals box of the right column.
struct total {
    widgets::SizableLabel* RealPrice = nullptr;
    widgets::SizableLabel* Participation = nullptr;
    widgets::SizableLabel* ArticleCount = nullptr;
    QWidget* container = nullptr;
};
extern total Total;

// Builds the totals box and starts the totals task on the channel, then signals
// it once so that the first totals show at once; later calls give the same box.
// GUI thread.
QWidget* MakeTotalContainer(support::Chan<Signal>* totalChan);
// Tests end the totals task before the process ends: closes its channel and
// waits for it. The till never stops it.
void StopTotalsForTest(support::Chan<Signal>* totalChan);
// Whether the box, and so its task, exists.
bool TotalsBuilt();

// "0 article", "1 article", "2 articles".
std::string ArticleCountText(int lines);

}  // namespace ecran::panier
