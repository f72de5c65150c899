#pragma once

#include <cstdint>

#include "core/client/tarif.h"
#include "core/metier/records.h"
#include "support/error.h"

// Participation of a basket line: solidarity rate or the client's personal tariffs,
// with the quotas of product tariffs.
namespace metier {

// Prices the line for CurrentClient. A solidarity client pays its own rate of the
// real price; any other client pays the rate of the first valid tariff (in list
// order) that names the product or a category of its chain, and TarifApplique
// becomes 1 + that tariff's position. A product tariff with a quota loses what the
// line takes (its whole quantity), is marked used up once nothing is left, and the
// line records what it took. Pricing a line that already holds a quota first gives
// that quota back, so pricing the same line again takes it only once.
//
// A basket priced again as a whole (the reload) calls ResetQuotas on the client
// first, then prices its lines in basket order: the quotas then follow from the
// tariffs as loaded and the lines in order, so an unchanged basket keeps its prices.
// A line kept in place of its freshly priced copy must carry the copy's
// TarifApplique and quotaUtilise. Nothing happens without a client or a line.
//
// The category chain comes from the store; when it cannot be read the error is
// returned as it came and the line and the quotas are left as they were, since
// pricing without the chain could pick another tariff.
support::Error ApplyTarifs(Produit* p);

// Gives the quota a leaving line took back to its tariff; the tariff is open again
// when something is left. A line that took no quota gives nothing back, so a tariff
// without a quota never gets one.
void RendreQuota(Produit* p);

// After the quantity of a line that holds a quota changed: the line keeps its
// tariff and holds its new quantity instead of the old one, so that the quota left
// open is what pricing the basket again in line order leaves (used up once nothing
// is left, open again otherwise). A line that holds no quota changes nothing.
void SuivreQuantite(Produit* p);

// Success when the tariff applies today, else ErrTarifSupprime, ErrTarifBefore or
// ErrTarifAfter.
support::Error ValidateTarif(const client::Tarif& t);

// Sets the line's participation to rate percent of its real price, rounded to the
// nearest cent, halves away from zero. When that does not fit in 64 bits of
// cents the line does not change and the result is ErrMontantHorsLimites.
support::Error participation(Produit& p, int64_t rate);

}  // namespace metier
