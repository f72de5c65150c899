#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/metier/records.h"
#include "support/error.h"

// The basket of the current client: its lines, mirrored one by one as stored lines
// of the client's unfinished sale, its name filter and its totals. The methods of
// Panier and Client::RefreshPanier / VisiblePanierLength are defined with these.
namespace metier {

// The stored form of a line for the unfinished sale venteID, with line id id (0 for
// a line not stored yet).
VenteD prodToVenteD(const Produit& p, int64_t venteID, int64_t id);

// Stores the line as a new stored line of the sale and keeps its id in VenteDID.
support::Error CreateVenteD(Produit* p, int64_t venteID);

// Rewrites the line's stored line from the line.
support::Error UpdateVenteD(Produit* p, int64_t venteID);

// The lines rebuilt from the stored lines of a sale.
support::Result<std::vector<std::shared_ptr<Produit>>> getAllProduitsFromVenteD(int64_t venteID);

// Each stored line with its product read afresh (name, real price, category,
// stock, dates, flags of today) and the stored quantity, participation, percentage
// and discount. A stored line whose product has left the catalogue is deleted and
// skipped; any other failure ends the rebuild.
support::Result<std::vector<std::shared_ptr<Produit>>> VentesDToProduits(const std::vector<VenteD>& lines);

// What lines come to, in cents: the participation (after discounts) and the
// real price, each line's quantity counted in kilograms for a weighed product.
struct Totals {
    int64_t participation = 0;
    int64_t realPrice = 0;
};

// A line's amount at a unit price in cents: the price times the quantity,
// counted in kilograms for a weighed product (its grams divided by 1000), rounded
// to the cent, halves away from zero, computed exactly in integers;
// ErrMontantHorsLimites when it does not fit in 64 bits. The basket's totals,
// its table, the receipts and so the uploaded sale all count a line by it.
support::Result<int64_t> LineAmount(int64_t unit, const Produit& p);

// One line's amounts, each rounded to the cent (halves away from zero);
// ErrMontantHorsLimites when one does not fit in 64 bits.
support::Result<Totals> LineTotals(const Produit& p);

// The sums of the lines' amounts (absent lines skipped); ErrMontantHorsLimites
// when a line's amount or a sum does not fit in 64 bits.
support::Result<Totals> SumLines(const std::vector<std::shared_ptr<Produit>>& lines);

// Whether the current client's basket still fits with candidate in place of
// line (or added, when line is not one of its lines): ErrMontantHorsLimites
// otherwise. Success without a current client.
support::Error CheckPanierWith(const Produit* line, const Produit& candidate);

// The text in lower case (Unicode simple case mapping).
std::string ToLower(std::string_view text);

}  // namespace metier
