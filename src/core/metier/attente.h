#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/metier/records.h"
#include "support/error.h"

// The waiting list of parked clients and the reload of a basket from its stored
// lines. Every operation works on the client it is given, whatever the current
// client becomes meanwhile; a missing client or basket gives an error.
namespace metier {

// Parks the client: replaces its entry on the waiting list in place, or appends
// it; the client stops being current (when it still is).
support::Error AddClientAttente(const std::shared_ptr<Client>& client);

// Deletes the client's unfinished sale and takes it off the waiting list; the
// client stops being current. When the deletion fails nothing else changes.
support::Error RemoveClientAttente(const std::shared_ptr<Client>& client);

// Rebuilds the waiting list from the unfinished sales of the point of sale, after
// deleting those without lines. A parked client that cannot be loaded (gone, or
// its access ended) is left out and the others still come; the error of each one
// left out is given, "%v : %w" with ErrGetEnAttente.
support::Error GetEnAttentes();

// A basket reload: the client, the lines rebuilt from its stored lines and
// priced again (none when they could not be read), and the reload's error.
struct PanierRecharge {
    std::shared_ptr<Client> client;
    std::optional<std::vector<std::shared_ptr<Produit>>> lines;
    support::Error err;
};

// Rebuilds the client's basket lines from its stored lines and prices them again
// (stored lines whose price changed are rewritten), without touching the basket
// itself: run on any task while the basket's edits are held back (PanierGate),
// then install the lines on the basket's thread. The lines come back also when
// a line could not be priced again (err is then set); a total out of bounds
// gives ErrMontantHorsLimites.
PanierRecharge ReloadPanier(const std::shared_ptr<Client>& client);

// Makes the reloaded lines the client's basket (filter cleared, totals and
// budget recomputed); nothing changes when no lines were read.
void InstallPanier(PanierRecharge& reloaded);

// Rebuilds the client's basket from its stored lines and prices it again, on the
// calling thread (ReloadPanier, then InstallPanier).
support::Error LoadPanier(const std::shared_ptr<Client>& client);

// Prices every basket line again, in basket order, from the client's tariffs as
// loaded: a line whose price, participation or percentage changed is rewritten
// (stored line included), an unchanged line keeps its stored prices and takes the
// tariff and quota its fresh pricing used.
support::Error RedoPanier(const std::shared_ptr<Client>& client);

// Reads the current client again, keeping its payments and its unfinished sale;
// its basket comes back at the next LoadPanier.
support::Error SyncInfos();

}  // namespace metier
