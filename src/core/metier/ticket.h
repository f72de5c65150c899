#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/categorie/categorie.h"
#include "core/metier/records.h"
#include "core/vente/model.h"
#include "support/error.h"

// Finishing a sale: the ticket of the current client's basket and payments, the
// finished sale stored under the next ticket number, and the e-mail hand-over.
namespace metier {

// The ticket of the current client's sale (budgetDate: 0 neither, 1 the budget, 2
// budget and date). Its lines are copies: printing and e-mail never share them
// with the basket. ErrRenduNegatif while the payments fall short.
support::Result<Ticket> NewTicket(int64_t budgetDate);

// The lines grouped by category, or none (with a log line) when the categories
// cannot be read.
std::optional<std::vector<categorie::Groupe<std::shared_ptr<const Produit>>>> regroupe(
    const std::vector<std::shared_ptr<const Produit>>& lines);

struct VenteEtLignes {
    vente::Model vente;
    std::vector<VenteD> lignes;
};

// The finished sale and its lines as the store keeps them.
support::Result<VenteEtLignes> CreateVente(const Ticket& ticket);

// Stores the finished sale under the point of sale's next ticket number and, in
// the same transaction, deletes the unfinished sale that held the basket, so the
// basket can never be stored twice; then wakes the upload task and gives the
// session's point of sale the new last ticket number. Gives the number.
support::Result<int64_t> PostVente(const Ticket& ticket);

// Hands the ticket to the server for e-mailing; ErrPostTicket on any failure.
support::Error PostEmailTicket(const Ticket& ticket);

}  // namespace metier
