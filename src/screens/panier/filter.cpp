#include "screens/panier/filter.h"

#include <QPushButton>

#include "core/metier/state.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/keys.h"
#include "screens/style/theme.h"
#include "screens/widgets/entry.h"
#include "support/utf8.h"

namespace ecran::panier {

namespace {

bool Filtered() {
    auto client = metier::CurrentClient.load();
    return client && client->Panier && client->Panier->IsFiltered;
}

// Every change of the filter's text. A filter selects its first line; its end
// (the text emptied: by the cashier, the clear button, a showing of the screen)
// shows every line with the selected one still selected.
void onSearchChanged(const QString& text) {
    if (!Tables) {
        return;
    }
    const bool ended = support::utf8::TrimSpace(text.toStdString()).empty();
    if (!ended) {
        Tables->SelectedRow = 0;
    }
    if (auto client = metier::CurrentClient.load(); client && client->Panier) {
        client->Panier->SearchProduits(text.toStdString());
    }
    updateTablePanier();
    updateFilterBtnVisibility(Tables->SearchZone.NoFilterButton);
    if (ended) {
        ReselectLine();
    } else {
        Tables->Panier->Select(0);
    }
}

void onClearFilter() {
    Tables->SearchZone.Entry->setText({});
    if (auto client = metier::CurrentClient.load(); client && client->Panier) {
        client->Panier->ResetFiltre();
    }
    updateFilterBtnVisibility(Tables->SearchZone.NoFilterButton);
}

}  // namespace

searchFilterZone createSearchFilterZone() {
    searchFilterZone zone;
    zone.Entry = widgets::NewCustomEntry("searchCE", false, [](QKeyEvent* e) { handleKeys(e, {}); });
    zone.Entry->setPlaceholderText(QStringLiteral("Filtrer le panier..."));
    QObject::connect(zone.Entry, &QLineEdit::textChanged, zone.Entry, onSearchChanged);
    zone.NoFilterButton = new QPushButton();
    zone.NoFilterButton->setObjectName(QStringLiteral("noFilterButton"));
    zone.NoFilterButton->setIcon(style::Current().Icon("cancel"));
    zone.NoFilterButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(zone.NoFilterButton, &QPushButton::clicked, zone.NoFilterButton, [] { onClearFilter(); });
    zone.NoFilterButton->hide();
    return zone;
}

void updateSearchZone() {
    if (!Tables) {
        return;
    }
    widgets::CustomEntry* entry = Tables->SearchZone.Entry;
    // A filter left in the entry is removed through the filter change.
    entry->setText({});
    if (entry->hasFocus()) {
        entry->clearFocus();
    }
    updateFilterBtnVisibility(Tables->SearchZone.NoFilterButton);
}

void updateFilterBtnVisibility(QPushButton* button) {
    if (button) {
        button->setVisible(Filtered());
    }
}

}  // namespace ecran::panier
