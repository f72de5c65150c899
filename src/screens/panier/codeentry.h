#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "core/metier/records.h"
#include "support/error.h"

class QPushButton;
class QWidget;

namespace ecran::widgets {
class CustomEntry;
}

namespace ecran::panier {

// The product code entry "codeCE", the quantity entry "qteCE" and the discount
// entry "remiseCE", with the blocks they sit in.
struct panierUI {
    widgets::CustomEntry* CodeEntry = nullptr;
    widgets::CustomEntry* RemiseEntry = nullptr;
    widgets::CustomEntry* QuantityEntry = nullptr;
    QWidget* codeEntryContainer = nullptr;
    QWidget* manager = nullptr;
    QPushButton* clientMessageBtn = nullptr;
};
extern panierUI Panier;

// The code entry block: built on the first call, refreshed later. GUI thread.
QWidget* GetCodeEntry();
// The discount and quantity entries of the right-hand panel (its first build).
void createProduitModifiers();
// "% Remisé" while discounts are typed as percentages, else "€ Remisé".
void SetRemiseEntryPlaceHolder();

// Adds the product of the code with the texts of the quantity and discount
// entries to the current client's basket.
support::Error codeEntrySubmit(const std::string& code);
// The screen after a product was added: tables, banner, buttons, entries emptied,
// the new line selected and in view.
void updateTablesAfterAdd();
// No line is selected, or the selected index is past the visible lines.
inline const support::Error ErrAucuneLigne = support::Error::New("aucune ligne sélectionnée");
// The line of SelectedRow among the visible lines; ErrAucuneLigne without one.
support::Result<std::shared_ptr<metier::Produit>> selectedProduct();
// The stored line id of that line; none without a selected line.
std::optional<int64_t> selectedLineID();
// Sets the quantity / the discount of the line selected now; without a selected
// line nothing changes and the error is ErrAucuneLigne. While the basket is
// being reloaded the change waits for the reload's end, then finds that same
// line (the reload replaces the lines and drops the filter); a line gone by
// then changes nothing and gives ErrLigneAbsente, shown as the held change's
// error; a held quantity above 100 asks its question then ("Oui" sets it).
support::Error updateQuantity(const std::string& text, bool confirmed);
support::Error updateRemise(bool percent, const std::string& text);
// The refresh after a change of a line: totals and budget, table, buttons, then
// the totals and basket signals.
void updatePanier();
// Empties the code, discount and quantity entries.
void updateEntries();

}  // namespace ecran::panier
