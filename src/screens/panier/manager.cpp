/*
 * Builds the panel of basket actions and runs them: paying, putting the sale on hold, removing a
 * line, quick discounts and the client's message. The first request creates the widgets and keeps
 * them in shared structs; later ones refresh them. Button states come from the current client's
 * basket, and null checks let the update functions run before the panel exists. Taps arrive from
 * clicks and from the key map alike, so the actions check their own conditions. A removal carries
 * the stored line's id instead of its row, which can change before the removal runs.
 */
#include "screens/panier/manager.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/metier/attente.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "screens/client/infos.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/state.h"
#include "screens/panier/tables.h"
#include "screens/style/theme.h"
#include "screens/widgets/background.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"

namespace ecran::panier {

actionButtonsUI BtnsUI;
remiseButtonsUI RemiseBtns;

namespace {

QWidget* manager = nullptr;
constexpr int kPanelWidth = 170;

QPushButton* Button(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    // A click leaves the keyboard focus where it was, so an entry being filled in keeps receiving
    // keys.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QWidget* WithLabel(QWidget* entry, const char* label) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(entry, 1);
    layout->addWidget(new QLabel(QString::fromLatin1(label)));
    return row;
}

// Sets a percentage discount on the selected line through updateRemise, so the rule for a missing
// line holds here too: nothing changes and the error is shown. The cancel button passes an empty
// text.
void RemiseButton(const char* text) {
    if (auto err = updateRemise(true, text)) {
        widgets::ShowError(err);
    }
}

void createActionButtons() {
    BtnsUI.EncaisseButton = Button("encaisseButton", QStringLiteral("Encaisser  (F5)"));
    style::SetImportance(BtnsUI.EncaisseButton, style::Importance::Success);
    BtnsUI.EncaisseButton->setMinimumHeight(50);
    QObject::connect(BtnsUI.EncaisseButton, &QPushButton::clicked, BtnsUI.EncaisseButton, [] { TapEncaisse(); });
    BtnsUI.WaitButton = Button("waitButton", QStringLiteral("Attendre  (F6)"));
    BtnsUI.WaitButton->setMinimumHeight(50);
    QObject::connect(BtnsUI.WaitButton, &QPushButton::clicked, BtnsUI.WaitButton, [] { TapWait(); });
    BtnsUI.Container = new QWidget();
    auto* col = new QVBoxLayout(BtnsUI.Container);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(BtnsUI.EncaisseButton);
    col->addWidget(BtnsUI.WaitButton);
    // Runs once both buttons exist, as their states are set here for the first time; the delete
    // button is created below and has its own update.
    updateBtnsState();

    BtnsUI.DeleteBtn = Button("deleteButton", QStringLiteral("Retirer\ndu panier"));
    BtnsUI.DeleteBtn->setMinimumHeight(70);
    QObject::connect(BtnsUI.DeleteBtn, &QPushButton::clicked, BtnsUI.DeleteBtn, [] { TapDelete(); });
    updateDeleteBtnState();
}

void createRemiseButtons() {
    RemiseBtns.remise50Button = Button("remise50Button", QStringLiteral("50%"));
    RemiseBtns.remise100Button = Button("remise100Button", QStringLiteral("100%"));
    RemiseBtns.noRemiseButton = Button("noRemiseButton", QString());
    RemiseBtns.noRemiseButton->setIcon(style::Current().Icon("cancel"));
    for (QPushButton* b : {RemiseBtns.remise50Button, RemiseBtns.remise100Button, RemiseBtns.noRemiseButton}) {
        b->setMinimumSize(50, 40);
        // The theme's wide button padding would leave "100%" no room in a
        // 50-wide cell.
        b->setStyleSheet(QStringLiteral("padding: 4px 2px;"));
    }
    QObject::connect(RemiseBtns.remise50Button, &QPushButton::clicked, RemiseBtns.remise50Button,
                     [] { RemiseButton("50"); });
    QObject::connect(RemiseBtns.remise100Button, &QPushButton::clicked, RemiseBtns.remise100Button,
                     [] { RemiseButton("100"); });
    QObject::connect(RemiseBtns.noRemiseButton, &QPushButton::clicked, RemiseBtns.noRemiseButton,
                     [] { RemiseButton(""); });
    RemiseBtns.container = new QWidget();
    auto* row = new QHBoxLayout(RemiseBtns.container);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(RemiseBtns.remise50Button);
    row->addWidget(RemiseBtns.remise100Button);
    row->addStretch(1);
    row->addWidget(RemiseBtns.noRemiseButton);
}

void createPanierManager() {
    // The helpers run before the layout because they fill the shared structs whose widgets are
    // placed below, among them the quantity and discount entries from createProduitModifiers.
    createActionButtons();
    createProduitModifiers();
    createRemiseButtons();
    Panier.clientMessageBtn = Button("clientMessageButton", QStringLiteral("Message"));
    style::SetImportance(Panier.clientMessageBtn, style::Importance::Danger);
    QObject::connect(Panier.clientMessageBtn, &QPushButton::clicked, Panier.clientMessageBtn, [] { TapMessage(); });
    updateClientMessageBtn();

    auto* panel = new widgets::Background(0);
    panel->setObjectName(QStringLiteral("panierManager"));
    // As narrow as its buttons allow: the basket table takes the rest.
    panel->setFixedWidth(kPanelWidth);
    auto* col = new QVBoxLayout(panel);
    const int pad = 2 * static_cast<int>(style::Current().Size("padding"));
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(pad);
    col->addWidget(new QLabel());
    col->addWidget(Panier.clientMessageBtn);
    col->addWidget(new QLabel());
    col->addWidget(WithLabel(Panier.QuantityEntry, "F4"));
    col->addWidget(WithLabel(Panier.RemiseEntry, "F2"));
    col->addWidget(RemiseBtns.container);
    col->addWidget(new QLabel());
    col->addWidget(BtnsUI.Container);
    col->addStretch(1);
    col->addWidget(BtnsUI.DeleteBtn);
    // Set once the panel is complete: from here on GetPanierManager refreshes this widget instead
    // of building another.
    manager = panel;
    Panier.manager = panel;
}

}  // namespace

QWidget* GetPanierManager() {
    if (!manager) {
        createPanierManager();
    } else {
        updateBtnsState();
        updateDeleteBtnState();
        updateEntries();
        updateClientMessageBtn();
        manager->update();
    }
    return manager;
}

bool CanEncaisser() {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier || client->Panier->Produits.empty()) {
        return false;
    }
    const auto pdv = metier::GetSession().GetCurrentPdv();
    const bool bloque = pdv && pdv->Bloque;
    // All three conditions must meet to block. A client over budget at a blocking point of sale
    // can still pay when the participation is 0, and so can one with a participation of 12 where
    // the point of sale does not block. No current point of sale counts as not blocking.
    return !(bloque && client->BudgetDepasse && client->Panier->ParticipationTotale != 0);
}

void updateEncaisseBtnState() {
    if (BtnsUI.EncaisseButton) {
        BtnsUI.EncaisseButton->setEnabled(CanEncaisser());
    }
}

void updateWaitBtnState() {
    if (BtnsUI.WaitButton) {
        // Counts the whole basket, while the delete button looks at the visible lines: a filter
        // that matches nothing disables removal but still lets the sale be put on hold.
        BtnsUI.WaitButton->setEnabled(AllLinesCount() > 0);
    }
}

void updateBtnsState() {
    updateEncaisseBtnState();
    updateWaitBtnState();
}

void updateDeleteBtnState() {
    if (BtnsUI.DeleteBtn) {
        BtnsUI.DeleteBtn->setEnabled(!VisibleLines().empty());
    }
}

void updateClientMessageBtn() {
    if (!Panier.clientMessageBtn) {
        return;
    }
    auto client = metier::CurrentClient.load();
    Panier.clientMessageBtn->setEnabled(client && !client->Message.empty());
}

void TapEncaisse() {
    // F5 calls this without a click, so a disabled button has to be checked by hand. The rule is
    // also worked out again, because the button shows the basket as it was at its last update.
    if (!BtnsUI.EncaisseButton || !BtnsUI.EncaisseButton->isEnabled() || !CanEncaisser()) {
        return;
    }
    if (const auto& events = Bound().events) {
        events->Send(application::Event{std::string(application::KindEncaisse), {}});
    }
}

void TapWait() {
    if (!BtnsUI.WaitButton || !BtnsUI.WaitButton->isEnabled()) {
        return;
    }
    widgets::ShowConfirm("Confirmation", "Voulez-vous mettre la vente en attente ?", "Non", "Oui", [](bool yes) {
        if (!yes) {
            return;
        }
        // The step passed here puts the client on hold and reports whether that worked: a failure
        // is shown and gives false, while without a current client there is nothing to hold and it
        // gives true.
        ecran::client::LeaveSale(
            [] {
                if (auto client = metier::CurrentClient.load()) {
                    if (auto err = metier::AddClientAttente(client)) {
                        widgets::ShowError(err);
                        return false;
                    }
                }
                return true;
            },
            Bound().events);
    });
}

namespace {

// Removes the basket's line whose stored line is id and shows the basket
// without it; a line gone already changes nothing and gives ErrLigneAbsente.
support::Error RemoveSelected(int64_t id) {
    if (!Tables) {
        return {};
    }
    const int n = static_cast<int>(VisibleLines().size());
    const int row = VisibleRowOf(id);
    auto client = metier::CurrentClient.load();
    if (row < 0 || !client || !client->Panier) {
        return ErrLigneAbsente;
    }
    // The selection stays on its line, or goes to the line that took the removed
    // one's place; after the last line it goes up. Its row is taken from its
    // line: a removal held during a reload runs on the reloaded, unfiltered lines.
    int selected = SelectedLineRow();
    const Channels& ch = Bound().chans;
    if (auto err = client->Panier->RemoveProduitByIndex(row, ch.panier, ch.total)) {
        return err;
    }
    // With three lines and row 2 selected, removing row 0 moves the selection to 1, which is the
    // same line as before. Removing row 2 itself leaves 2 here, and the clamp to n - 2, with n
    // counted before the removal, makes it 1, the new last line. Removing the only line gives -1,
    // so no line is selected.
    if (row < selected) {
        --selected;
    }
    Tables->SelectedRow = std::min(selected, n - 2);
    updateTablePanier();
    Tables->Panier->Select(Tables->SelectedRow);
    updateTableInfos();
    updateBtnsState();
    if (ch.panier) {
        ch.panier->Send(Signal{});
    }
    return {};
}

}  // namespace

void TapDelete() {
    if (!Tables) {
        return;
    }
    // The line is the one selected now: while the basket is being reloaded the
    // removal waits for the reload's end, which replaces the lines and drops
    // the filter, so the selected row then may be another line.
    const std::optional<int64_t> line = selectedLineID();
    if (!line) {
        return;
    }
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier) {
        return;
    }
    // The id is captured by value because the removal may run after this function has returned.
    // RemoveSelected then looks the line up again by that id.
    if (auto err = ChangeBasket([id = *line] { return RemoveSelected(id); })) {
        widgets::ShowError(err);
    }
}

void TapMessage() {
    auto client = metier::CurrentClient.load();
    // Repeats the button's own condition, so a button state not yet refreshed cannot open an empty
    // message.
    if (client && !client->Message.empty()) {
        widgets::ShowInfo("Informations client", client->Message);
    }
}

}  // namespace ecran::panier
