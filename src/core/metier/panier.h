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

// The text in lower case (Unicode simple case mapping).
std::string ToLower(std::string_view text);

}  // namespace metier
