#include "screens/panier/keys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "core/metier/state.h"
#include "screens/client/infos.h"
#include "screens/panier/basketmodel.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/widgets/entry.h"

namespace ecran::panier {

namespace {

void FocusEntry(const char* id) {
    if (auto* entry = widgets::GetEntry(id)) {
        entry->setFocus(Qt::ShortcutFocusReason);
    }
}

// The actions shared by both key maps; gives false for a key without one.
bool Common(int key) {
    switch (key) {
        case Qt::Key_F2: FocusEntry("remiseCE"); return true;
        case Qt::Key_F3: FocusEntry("codeCE"); return true;
        case Qt::Key_F4: FocusEntry("qteCE"); return true;
        case Qt::Key_F5: TapEncaisse(); return true;
        case Qt::Key_F6: TapWait(); return true;
        case Qt::Key_Up: KeyUp(); return true;
        case Qt::Key_Down: KeyDown(); return true;
        case Qt::Key_Delete: TapDelete(); return true;
        case Qt::Key_Escape: ecran::client::CancelSale(); return true;
        default: return false;
    }
}

}  // namespace

void handleKeys(QKeyEvent* event, const std::string& next) {
    if (Common(event->key())) {
        return;
    }
    if (event->key() == Qt::Key_Tab && !next.empty()) {
        if (auto* entry = widgets::GetEntry(next)) {
            entry->setFocus(Qt::TabFocusReason);
        }
    }
}

void handleShortcut(const QKeySequence& shortcut) {
    if (shortcut == QKeySequence(Qt::CTRL | Qt::Key_F)) {
        FocusEntry("searchCE");
    }
}

void HandleWindowKey(QKeyEvent* event) {
    Common(event->key());
}

void KeyUp() {
    if (!Tables || Tables->SelectedRow <= 0) {
        return;
    }
    BasketTable* view = Tables->Panier;
    if (Tables->SelectedRow == 1) {
        Tables->SelectedRow = 0;
        view->scrollToTop();
    } else {
        --Tables->SelectedRow;
        view->scrollTo(view->Model()->index(Tables->SelectedRow - 1, 0));
    }
    view->Select(Tables->SelectedRow);
}

void KeyDown() {
    if (!Tables) {
        return;
    }
    auto client = metier::CurrentClient.load();
    const int last = client ? static_cast<int>(client->VisiblePanierLength()) : -1;
    if (Tables->SelectedRow < last) {
        ++Tables->SelectedRow;
        Tables->Panier->Select(Tables->SelectedRow);
    }
}

}  // namespace ecran::panier
