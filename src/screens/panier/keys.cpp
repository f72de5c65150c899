/*
 * Routes the keyboard of the basket screen. Function keys, arrows, Delete and Escape go through
 * one shared switch, reached from the hook of the entries or from the window, and end in a focus
 * change, a tap action or a move of the selected row. An event filter on a table redirects typed
 * characters to the code entry. The selected row lives in the shared Tables state, so a move
 * writes it first and then has the table show it.
 */
#include "screens/panier/keys.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>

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

// Whether the key types text: Return and Enter, or printable text without
// Control, Alt or Meta (a shortcut).
bool Types(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    // Tested apart because the text of these keys is a carriage return, which is not printable and
    // would fail the check below.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return true;
    }
    const QString text = event->text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// Takes the typing keys of the widget it watches before the widget sees them.
class TypingToCodeEntry : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !Types(static_cast<QKeyEvent*>(event))) {
            return QObject::eventFilter(watched, event);
        }
        widgets::CustomEntry* entry = widgets::GetEntry("codeCE");
        if (!entry) {
            return QObject::eventFilter(watched, event);
        }
        FocusEntry("codeCE");
        // The entry gets its own copy, and returning true ends the original's way to the table, so
        // one key press is not handled twice.
        const std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent*>(event)->clone());
        QCoreApplication::sendEvent(entry, key.get());
        return true;
    }
};

}  // namespace

void TypingGoesToCodeEntry(QWidget* table) {
    // The table owns the filter as its QObject parent, so the filter is deleted with it.
    table->installEventFilter(new TypingToCodeEntry(table));
}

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
    // Scrolls to the line above the new one so that it is visible too: from row 3 the selection
    // goes to 2 and model row 1 is brought into view. Row 1 has its own branch, since the new row
    // 0 has no line above it.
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
    // Without a client the limit is -1, so a row of -1 or more stays where it is.
    const int last = client ? static_cast<int>(client->VisiblePanierLength()) : -1;
    if (Tables->SelectedRow < last) {
        ++Tables->SelectedRow;
        Tables->Panier->Select(Tables->SelectedRow);
    }
}

}  // namespace ecran::panier
