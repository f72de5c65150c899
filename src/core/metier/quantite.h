#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/metier/records.h"
#include "support/error.h"

// Quantities and discounts typed by the cashier for a basket line.
namespace metier {

// Limits of a line's quantity: grams for a weighed product, units otherwise.
inline constexpr int64_t kPoidsAnormal = 9999000;
inline constexpr int64_t kPoidsConfirmation = 100000;
inline constexpr int64_t kUnitesAnormal = 9999;
inline constexpr int64_t kUnitesConfirmation = 100;

// The typed quantity: kilograms with up to three decimals (a comma or a point)
// turned into grams for a weighed product, a whole number of units otherwise; an
// empty text gives 1000 g or 1 unit. A whole number beyond 64 bits gives 0, which
// ValidateQuantity refuses.
support::Result<int64_t> ConvertQuantity(std::string_view text, bool weighed);

// Success, ErrNoQuantity, ErrQuantityAbnormal (even when confirmed), or
// ErrQuantityOver100 wrapped after the quantity (kilograms for a weighed product)
// while not confirmed.
support::Error ValidateQuantity(int64_t quantite, bool confirmed, Produit p);

// Converts and checks the text, stores the quantity on the line's stored line,
// then sets the line's quantity (a quota the line holds follows it, see
// SuivreQuantite). A failed write is returned as it came and changes nothing.
support::Error EnterQuantity(std::string_view text, Produit* p, bool confirmed);

// Applies a typed discount to the line: a percentage in percent mode, else the new
// unit amount in euros; an empty text removes the discount. Sets both discount
// fields and Montant; nothing changes when the text is refused.
support::Error EnterRemise(bool percentMode, std::string_view text, Produit* p);

// Stores the line's discount on its stored line.
support::Error SaveRemise(Produit* p);

// A typed percentage from 0 to 100; 0 means a discount of 100 %.
support::Result<int64_t> validateRemisePourcent(std::string_view text);

// A typed unit amount in euros, below the line's participation, as cents.
support::Result<int64_t> validateRemiseMontant(std::string_view text, const Produit& p);

// The unit amount after a discount of rate percent: (100 - rate) * P / 100, truncated.
int64_t pourcentToMontant(int64_t rate, int64_t participation);

// The discount percentage a unit amount stands for: (P - m) * 100 / P, truncated
// (0 for a participation of 0).
int64_t montantToPourcent(int64_t montant, int64_t participation);

}  // namespace metier
