/*
 * Turns the current client's basket and payments into a ticket, then the ticket into a stored
 * sale. NewTicket takes a snapshot under the basket's read gate, and CreateVente and PostVente
 * work from that snapshot, not from the basket. The point of sale and the user are read from the
 * session both when the ticket is built and when the sale is. The ticket carries VenteID so that
 * the store can tell which unfinished sale to delete.
 */
#include "core/metier/ticket.h"

#include "core/cfg/preferences.h"
#include "core/client/tarif.h"
#include "core/metier/errors.h"
#include "core/metier/gate.h"
#include "core/metier/libelles.h"
#include "core/metier/panier.h"
#include "core/metier/saisie.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/paiement/paiement.h"
#include "support/log.h"
#include "support/timeutil.h"

namespace metier {

namespace {

std::string Initiales(const std::string& nom, const std::string& prenom) {
    return client::Initiale(nom) + client::Initiale(prenom);
}

std::string Adresse(const Pdv& pdv) {
    if (!pdv.Ligne1.empty() && !pdv.Ligne2.empty()) {
        return pdv.Ligne1 + " " + pdv.Ligne2;
    }
    return pdv.Ligne1.empty() ? pdv.Ligne2 : pdv.Ligne1;
}

}  // namespace

// Failing to read the categories costs only the grouping: BuildTicket still returns the ticket. A
// null line is filed under category 0.
std::optional<std::vector<categorie::Groupe<std::shared_ptr<const Produit>>>> regroupe(
    const std::vector<std::shared_ptr<const Produit>>& lines) {
    auto categories = GetStore()->GetCategories();
    if (!categories) {
        support::log::Printf("ticket non regroupé par catégorie : %v", categories.error());
        return std::nullopt;
    }
    return categorie::Regroupe(*categories, lines,
                               [](const std::shared_ptr<const Produit>& p) { return p ? p->CategorieID : int64_t{0}; });
}

namespace {

// Needs a client with a basket and has to run inside PanierEdits.Read, because it reads the
// basket's lines and totals as one state. A failure returns an error, never a partly filled
// ticket.
support::Result<Ticket> BuildTicket(const std::shared_ptr<Client>& client, int64_t budgetDate) {
    Session& session = GetSession();
    const auto pdv = session.GetCurrentPdv();
    const auto user = session.GetCurrentUser();
    if (!pdv || !user) {
        return support::Fail(ErrNoUser);
    }
    const Panier& panier = *client->Panier;

    Ticket t;
    int64_t paid = 0;
    for (const auto& p : client->Paiements) {
        paid += p.Montant;
        if (p.Mode == paiement::kEspeces) {
            t.PayEsp = p.Montant;
        } else if (p.Mode == paiement::kCheque) {
            t.PayChq = p.Montant;
        } else if (p.Mode == paiement::kCarteBancaire) {
            t.PayCb = p.Montant;
        } else if (p.Mode == paiement::kAutre) {
            t.PayAutre = p.Montant;
        } else if (p.Mode == paiement::kReserve1) {
            t.PayR1 = p.Montant;
        } else if (p.Mode == paiement::kReserve2) {
            t.PayR2 = p.Montant;
        } else if (p.Mode == paiement::kReserve3) {
            t.PayR3 = p.Montant;
        } else if (p.Mode == paiement::kReserve4) {
            t.PayR4 = p.Montant;
        }
    }
    // A basket whose totals failed carries the error here, so its ParticipationTotale is not used.
    if (panier.TotalErr) {
        return support::Fail(panier.TotalErr);
    }
    int64_t rendu = 0;
    // The change is what was paid minus what the client owes: 2000 paid for 1550 leaves 450, while
    // 1500 gives -50 and is refused below.
    if (__builtin_sub_overflow(paid, panier.ParticipationTotale, &rendu)) {
        return support::Fail(ErrMontantHorsLimites);
    }
    if (rendu < 0) {
        return support::Fail(ErrRenduNegatif);
    }

    t.Articles.reserve(panier.Produits.size());
    for (const auto& p : panier.Produits) {
        // Null lines are left out, so Articles can be shorter than the basket; CreateVente refuses
        // a ticket that ends up with none.
        if (p) {
            t.Articles.push_back(std::make_shared<const Produit>(*p));
        }
    }
    t.VenteID = panier.VenteID;
    t.ClientID = client->ID;
    t.ClientInitiales = Initiales(client->Nom, client->Prenom);
    t.ClientEmail = client->Email;
    t.PdvID = pdv->ID;
    t.PdvNom = pdv->Nom;
    t.PdvAdresse = Adresse(*pdv);
    t.PdvCP = pdv->CP;
    t.PdvVille = pdv->Ville;
    t.PdvTel = pdv->Tel;
    t.PdvMail = pdv->Mail;
    // The number is not known yet; PostLocalVente gives it when the sale is stored.
    t.PdvLastTicket = 0;
    t.Hote = Initiales(user->Nom, user->Prenom);
    t.PrixTotal = panier.RealPriceTotal;
    t.ParticipationTotale = panier.ParticipationTotale;
    t.Libelles = pdv->Libelles();
    t.Rendu = rendu;
    t.Date = support::Now();
    // A budget smaller than the participation gives a negative remainder and is accepted; only a
    // result beyond 64 bits fails.
    if (__builtin_sub_overflow(client->Solde, panier.ParticipationTotale, &t.BudgetRestant)) {
        return support::Fail(ErrMontantHorsLimites);
    }
    t.BudgetDate = budgetDate;
    t.IsRemisePourcent = cfg::IsRemisePourcent();
    if (pdv->Regroupe) {
        t.Groupes = regroupe(t.Articles);
    }
    return t;
}

}  // namespace

support::Result<Ticket> NewTicket(int64_t budgetDate) {
    // The local shared pointer keeps this client alive even if CurrentClient is replaced
    // meanwhile.
    const std::shared_ptr<Client> client = CurrentClient;
    if (!client) {
        return support::Fail(ErrCurrentClientNil);
    }
    if (!client->Panier) {
        return support::Fail(ErrPanierNil);
    }
    // The basket is read with no edit or reload of it running.
    support::Result<Ticket> ticket = support::Fail(ErrPanierNil);
    PanierEdits.Read([&] { ticket = BuildTicket(client, budgetDate); });
    return ticket;
}

support::Result<VenteEtLignes> CreateVente(const Ticket& ticket) {
    if (ticket.Articles.empty()) {
        return support::Fail(ErrPanierNil);
    }
    Session& session = GetSession();
    const auto caisse = ParseInt(session.GetCaisseNum());
    if (!caisse) {
        return support::Fail(ErrConvCaisseNum);
    }
    const auto pdv = session.GetCurrentPdv();
    const auto user = session.GetCurrentUser();
    if (!pdv || !user) {
        return support::Fail(ErrNoUser);
    }
    VenteEtLignes out;
    vente::Model& v = out.vente;
    v.PdvID = pdv->ID;
    v.ClientID = ticket.ClientID;
    v.Date = ticket.Date;
    v.Total = ticket.ParticipationTotale;
    v.Rendu = ticket.Rendu;
    v.Caisse = *caisse;
    v.FaitPar = user->ID;
    v.Ticket = ticket.PdvLastTicket;
    v.MpEsp = ticket.PayEsp;
    v.MpChq = ticket.PayChq;
    v.MpCb = ticket.PayCb;
    v.MpAutre = ticket.PayAutre;
    v.MpR1 = ticket.PayR1;
    v.MpR2 = ticket.PayR2;
    v.MpR3 = ticket.PayR3;
    v.MpR4 = ticket.PayR4;
    v.TotalReel = ticket.PrixTotal;
    out.lignes.reserve(ticket.Articles.size());
    for (const auto& p : ticket.Articles) {
        if (p) {
            out.lignes.push_back(prodToVenteD(*p, 0, 0));
        }
    }
    return out;
}

// A failure while building or storing returns before the upload is requested or the session's
// number changes. The number goes with the PdvID written in the sale, not with whatever point of
// sale the session holds by then.
support::Result<int64_t> PostVente(const Ticket& ticket) {
    auto built = CreateVente(ticket);
    if (!built) {
        return support::Fail(built.error());
    }
    auto number = GetStore()->PostLocalVente(built->vente, built->lignes, ticket.VenteID);
    if (!number) {
        return support::Fail(number.error());
    }
    RequestSync();
    GetSession().SetLastTicket(built->vente.PdvID, *number);
    return *number;
}

support::Error PostEmailTicket(const Ticket& ticket) {
    // The store's own error is replaced, so the caller learns only that sending failed.
    if (GetStore()->PostEmailTicket(ticket, GetSession().GetToken())) {
        return ErrPostTicket;
    }
    return {};
}

}  // namespace metier
