/*
 * Parks clients on a shared waiting list and prices their baskets again. The list and the current
 * client are shared state: a parked client goes on the list before it stops being current, and the
 * current client is swapped only if nobody changed it meanwhile. Entries rebuilt by GetEnAttentes
 * carry just a sale number; their lines come with LoadPanier. ReloadPanier prices separate lines
 * that InstallPanier then puts in the basket, while RedoPanier prices the basket's own lines; both
 * go through Reprice after starting the quotas again.
 */
#include "core/metier/attente.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/cfg/preferences.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/panier.h"
#include "core/metier/quantite.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/tarifs.h"
#include "core/metier/tension.h"
#include "support/gofmt.h"

namespace metier {

namespace {

// Guards the operations that go through the client's basket; AddClientAttente needs no basket and
// checks the pointer alone.
support::Error CheckClient(const std::shared_ptr<Client>& client) {
    if (!client) {
        return ErrCurrentClientNil;
    }
    if (!client->Panier) {
        return ErrPanierNil;
    }
    return {};
}

// The discount to apply again to a reloaded line, as the cashier would type it.
std::string RemiseText(const Produit& stored, const Produit& fresh, bool percentMode) {
    if (percentMode && stored.RemisePourcent) {
        return support::Sprintf("%d", *stored.RemisePourcent);
    }
    // An amount that would reach or exceed the new participation is dropped: 150 cents on a line
    // now at 400 gives "1.5", but 500 cents on that line gives an empty text.
    if (stored.RemiseMontant && *stored.RemiseMontant < fresh.ParticipationCentimes) {
        return support::Sprintf("%v", static_cast<double>(*stored.RemiseMontant) / 100);
    }
    return "";
}

}  // namespace

support::Error AddClientAttente(const std::shared_ptr<Client>& client) {
    if (!client) {
        return ErrCurrentClientNil;
    }
    ClientsEnAttente.Update([&](WaitingList::List& list) {
        // Matched by ID, not by pointer, because each reading of a client makes a new record.
        const auto it = std::ranges::find_if(list, [&](const auto& c) { return c && c->ID == client->ID; });
        if (it != list.end()) {
            *it = client;
        } else {
            list.push_back(client);
        }
    });
    // Clears the current client only while it is still this one, so a sale started meanwhile stays
    // current.
    CurrentClient.CompareExchange(client, nullptr);
    return {};
}

support::Error RemoveClientAttente(const std::shared_ptr<Client>& client) {
    if (auto err = CheckClient(client)) {
        return err;
    }
    // The stored sale goes first: if that fails, the client keeps its place on the list and can be
    // removed again later.
    if (auto err = GetStore()->DeleteVente(client->Panier->VenteID)) {
        return err;
    }
    ClientsEnAttente.Update([&](WaitingList::List& list) {
        const auto it = std::ranges::find_if(list, [&](const auto& c) { return c && c->ID == client->ID; });
        // A sale that was never parked has no entry, so finding none is not an error.
        if (it != list.end()) {
            list.erase(it);
        }
    });
    CurrentClient.CompareExchange(client, nullptr);
    return {};
}

support::Error GetEnAttentes() {
    // Emptied before the first check, so that a failure below leaves an empty list and not the
    // former entries.
    ClientsEnAttente.clear();
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv) {
        return support::Errorf("%v : %w", ErrGetEnAttente, ErrNoUser);
    }
    const auto store = GetStore();
    if (auto err = store->CleanVentesEnCours(pdv->ID)) {
        return support::Errorf("%v : %w", ErrGetEnAttente, err);
    }
    auto ventes = store->GetVentesEnCours(pdv->ID);
    if (!ventes) {
        return support::Errorf("%v : %w", ErrGetEnAttente, ventes.error());
    }
    WaitingList::List list;
    std::vector<support::Error> errs;
    for (const auto& v : *ventes) {
        auto client = GetClient(v.ClientID);
        if (!client) {
            errs.push_back(support::Errorf("%v : %w", ErrGetEnAttente, client.error()));
            continue;
        }
        (*client)->Panier->VenteID = v.ID;
        // The basket has its sale number but no lines yet.
        list.push_back(*client);
    }
    ClientsEnAttente.Store(std::move(list));
    return support::Join(errs);
}

namespace {

// Prices every line again, in order, on the client's tariffs as they stand: a
// line whose price, participation or percentage changed is rewritten (stored
// line included) and replaced in lines and in filtered (when given); an
// unchanged line keeps its stored prices and takes the tariff and quota its
// fresh pricing used.
support::Error Reprice(const std::shared_ptr<Client>& client, std::vector<std::shared_ptr<Produit>>& lines,
                       std::vector<std::shared_ptr<Produit>>* filtered) {
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv) {
        return ErrNoUser;
    }
    const auto store = GetStore();
    const bool percentMode = cfg::IsRemisePourcent();
    const int64_t venteID = client->Panier->VenteID;
    // An error ends the loop at its line: the lines before it keep their new pricing, and the
    // lines after it are left as they were.
    for (auto& line : lines) {
        if (!line) {
            continue;
        }
        auto fresh = store->GetProduit(line->ID, pdv->ID, line->Code);
        if (!fresh) {
            return support::Errorf("%s : %w", line->Code, fresh.error());
        }
        if (client->Solidaire && !fresh->Solidaire) {
            return ErrProduitNotSolidaire;
        }
        if (auto err = ValidateQuantity(line->Quantite, true, *fresh)) {
            return err;
        }
        // Set before the pricing, because the quota a line takes depends on its quantity.
        fresh->Quantite = line->Quantite;
        if (auto err = ApplyTarifs(&*fresh)) {
            return support::Errorf("%s : %w", line->Code, err);
        }

        // Built after ApplyTarifs, since an amount is compared with the new participation.
        const std::string remise = RemiseText(*line, *fresh, percentMode);
        fresh->RemiseMontant = line->RemiseMontant;
        fresh->RemisePourcent = line->RemisePourcent;
        if (auto err = EnterRemise(percentMode, remise, &*fresh)) {
            // The pricing may already have taken quota for this line; it is given back because the
            // fresh record is about to be dropped.
            RendreQuota(&*fresh);
            return err;
        }

        // A change of tariff or quota alone writes nothing to the store; only these three values
        // decide.
        if (fresh->PrixReelCentimes != line->PrixReelCentimes ||
            fresh->ParticipationCentimes != line->ParticipationCentimes || fresh->PartPourcent != line->PartPourcent) {
            // The product just read knows nothing of the sale line, so the line's ID is carried
            // over for the update to reach the right stored line.
            fresh->VenteDID = line->VenteDID;
            if (auto err = UpdateVenteD(&*fresh, venteID)) {
                RendreQuota(&*fresh);
                return err;
            }
            auto replaced = std::make_shared<Produit>(std::move(*fresh));
            // Done while line still points to the old record, which is the key the replacement
            // searches for.
            if (filtered) {
                std::ranges::replace(*filtered, line, replaced);
            }
            line = std::move(replaced);
        } else {
            // The stored line stays, with the tariff and the quota its pricing took.
            line->TarifApplique = fresh->TarifApplique;
            line->quotaUtilise = fresh->quotaUtilise;
        }
    }
    return {};
}

}  // namespace

PanierRecharge ReloadPanier(const std::shared_ptr<Client>& client) {
    PanierRecharge out;
    out.client = client;
    if (auto err = CheckClient(client)) {
        out.err = err;
        return out;
    }
    auto lines = getAllProduitsFromVenteD(client->Panier->VenteID);
    if (!lines) {
        out.err = lines.error();
        return out;
    }
    {
        // The quotas start again from the tariffs as loaded; the fresh lines
        // hold none yet.
        const ClientScope scope(client);
        client->ResetTarifs();
        out.err = Reprice(client, *lines, nullptr);
    }
    // Totals are checked only after a complete pricing, so the first error is the one reported.
    if (!out.err) {
        if (auto totals = SumLines(*lines); !totals) {
            out.err = totals.error();
        }
    }
    out.lines = std::move(*lines);
    return out;
}

void InstallPanier(PanierRecharge& reloaded) {
    const std::shared_ptr<Client>& client = reloaded.client;
    if (!reloaded.lines || !client || !client->Panier) {
        return;
    }
    // The lines are new records: a filter over the old ones would point past them.
    client->Panier->ResetFiltre();
    client->Panier->Produits = std::move(*reloaded.lines);
    // A moved-from optional still holds a value; the reset makes a second install of the same
    // reload do nothing.
    reloaded.lines.reset();
    client->RefreshPanier();
}

support::Error LoadPanier(const std::shared_ptr<Client>& client) {
    PanierRecharge reloaded = ReloadPanier(client);
    // Lines that were read are installed even when err is set, so the basket can hold lines whose
    // pricing stopped halfway; the error still reaches the caller.
    InstallPanier(reloaded);
    return reloaded.err;
}

support::Error RedoPanier(const std::shared_ptr<Client>& client) {
    if (auto err = CheckClient(client)) {
        return err;
    }
    // Reprice checks this too, but only after the quotas would have been reset.
    if (!GetSession().GetCurrentPdv()) {
        return ErrNoUser;
    }
    const ClientScope scope(client);
    client->ResetQuotas();
    // SearchResults shares its records with the basket, so replaced lines must be exchanged in
    // both.
    return Reprice(client, client->Panier->Produits, &client->Panier->SearchResults);
}

support::Error SyncInfos() {
    // One copy of the pointer serves the whole function, so the payments, the sale number and the
    // final swap concern the same client.
    const std::shared_ptr<Client> current = CurrentClient;
    if (auto err = CheckClient(current)) {
        return err;
    }
    const auto paiements = current->Paiements;
    const int64_t venteID = current->Panier->VenteID;
    // GetClient returns a client without payments and with an empty basket, hence the values saved
    // above.
    auto fresh = GetClient(current->ID);
    if (!fresh) {
        return support::Errorf("%v : %w", ErrMajClient, fresh.error());
    }
    (*fresh)->Paiements = paiements;
    (*fresh)->Panier = std::make_shared<Panier>();
    (*fresh)->Panier->VenteID = venteID;
    // The fresh record is installed only if the client read at the start is still current;
    // otherwise it is dropped.
    if (!CurrentClient.CompareExchange(current, *fresh)) {
        return ErrCurrentClientNil;  // the sale was parked, cancelled or replaced meanwhile
    }
    fetchTension(*fresh);
    return {};
}

}  // namespace metier
