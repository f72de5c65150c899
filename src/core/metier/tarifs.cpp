/*
 * Prices a basket line for the current client and keeps the quotas of product tariffs in step with
 * the lines that use them. Apply gives back what a line held before it chooses a tariff anew,
 * while RendreQuota and SuivreQuantite adjust a quota without pricing. A line's TarifApplique and
 * quotaUtilise tie it to its tariff by position, so the order of Tarifs has to stay the same
 * between these calls.
 */
#include "core/metier/tarifs.h"

#include <algorithm>
#include <vector>

#include "core/metier/errors.h"
#include "core/metier/state.h"
#include "support/money.h"
#include "support/timeutil.h"

namespace metier {

namespace {

// Keeps the tariffs as loaded before the first quota changes them.
void KeepLoaded(Client& c) {
    // Only the first call copies: a later one would store quotas already reduced, and ResetTarifs
    // could not restore them.
    if (!c.tarifsCharges) {
        c.tarifsCharges = c.Tarifs;
    }
}

// The client's tariff that the line's TarifApplique names when it names the line's
// product, else nullptr.
client::Tarif* QuotaTarif(Client& c, const Produit& p) {
    if (p.TarifApplique <= 0 || p.TarifApplique > static_cast<int64_t>(c.Tarifs.size())) {
        return nullptr;
    }
    client::Tarif& t = c.Tarifs[static_cast<size_t>(p.TarifApplique - 1)];
    return t.Produit == p.ID ? &t : nullptr;
}

// The line's count is cleared first, so a second call gives nothing back. A quota of 3 overdrawn
// to -2 by a line of 5 returns to 3 and opens again.
void GiveBack(Client& c, Produit& p) {
    const int64_t taken = p.quotaUtilise;
    p.quotaUtilise = 0;
    client::Tarif* t = taken > 0 ? QuotaTarif(c, p) : nullptr;
    if (t == nullptr) {
        return;
    }
    KeepLoaded(c);
    t->QuantiteMax += taken;
    if (t->QuantiteMax > 0) {
        t->Supprime = false;
    }
}

support::Error Apply(Client& c, Produit& p) {
    if (c.Solidaire) {
        GiveBack(c, p);
        if (auto err = participation(p, c.TauxSolidaire)) {
            return err;
        }
        p.PartPourcent = c.TauxSolidaire;
        return {};
    }

    // Read before anything changes: a line that cannot be priced stays as it was.
    auto parents = GetStore()->GetParentCategories(p.CategorieID);
    if (!parents) {
        return parents.error();
    }
    std::vector<int64_t> chain = std::move(*parents);
    chain.push_back(p.CategorieID);
    GiveBack(c, p);

    for (size_t i = 0; i < c.Tarifs.size(); ++i) {
        client::Tarif& t = c.Tarifs[i];
        // An error means the tariff does not apply now; a used-up one is skipped here too, so a
        // later tariff can match.
        if (ValidateTarif(t)) {
            continue;
        }
        const bool matches =
            t.Produit == p.ID || (t.Produit == 0 && std::ranges::find(chain, t.CategorieID) != chain.end());
        if (!matches) {
            continue;
        }
        if (auto err = participation(p, t.Reduc)) {
            return err;  // nothing taken from the quota
        }
        p.PartPourcent = t.Reduc;
        p.TarifApplique = static_cast<int64_t>(i) + 1;
        if (t.Produit == p.ID && t.QuantiteMax > 0 && p.Quantite > 0) {
            KeepLoaded(c);
            const int64_t before = t.QuantiteMax;
            t.QuantiteMax -= p.Quantite;
            if (p.Quantite >= before) {
                t.Supprime = true;
            }
            p.quotaUtilise = p.Quantite;
        }
        return {};
    }
    return {};
}

}  // namespace

// A rate of 15 on 250 cents gives 37.5, stored as 38.
support::Error participation(Produit& p, int64_t rate) {
    const double value = static_cast<double>(rate) * static_cast<double>(p.PrixReelCentimes) / 100;
    const auto cents = support::RoundHalfAway(value);
    if (!cents) {
        return ErrMontantHorsLimites;
    }
    p.ParticipationCentimes = *cents;
    return {};
}

support::Error ValidateTarif(const client::Tarif& t) {
    if (t.Supprime) {
        return ErrTarifSupprime;
    }
    const support::Time today = support::Today();
    // Both end dates are included.
    if (today < t.Debut) {
        return ErrTarifBefore;
    }
    if (today > t.Fin) {
        return ErrTarifAfter;
    }
    return {};
}

support::Error ApplyTarifs(Produit* p) {
    const std::shared_ptr<Client> c = CurrentClient;
    if (!c || p == nullptr) {
        return {};
    }
    return Apply(*c, *p);
}

void RendreQuota(Produit* p) {
    const std::shared_ptr<Client> c = CurrentClient;
    if (!c || p == nullptr) {
        return;
    }
    GiveBack(*c, *p);
}

void SuivreQuantite(Produit* p) {
    const std::shared_ptr<Client> c = CurrentClient;
    if (!c || p == nullptr || p->quotaUtilise <= 0 || p->Quantite <= 0) {
        return;
    }
    client::Tarif* t = QuotaTarif(*c, *p);
    if (t == nullptr) {
        return;
    }
    KeepLoaded(*c);
    // With 3 left and 2 held, a new quantity of 6 leaves 3 + 2 - 6 = -1, used up; going back to 1
    // leaves -1 + 6 - 1 = 4, open.
    t->QuantiteMax += p->quotaUtilise - p->Quantite;
    t->Supprime = t->QuantiteMax <= 0;
    p->quotaUtilise = p->Quantite;
}

void Client::ResetTarifs() {
    KeepLoaded(*this);
    Tarifs = *tarifsCharges;
}

void Client::ResetQuotas() {
    ResetTarifs();
    if (Panier) {
        for (const auto& line : Panier->Produits) {
            if (line) {
                // Clearing the lines goes with restoring the tariffs: a line still holding 2 would
                // add them to a full quota of 5 when priced again, making 7.
                line->quotaUtilise = 0;
            }
        }
    }
}

}  // namespace metier
