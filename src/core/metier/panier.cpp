/*
 * Keeps the client's basket in step with its stored sale lines. Adding a product looks up its
 * code, checks the quantity, applies tariffs and discount, tests that the totals still fit, stores
 * the line, and then puts it in memory and signals the screen. Removal deletes the stored line
 * first, then the one in memory, and prices the rest again when quota was freed. Both refuse to
 * work on a basket that is not the current client's. Amounts pass through LineAmount, so the
 * totals and the fit check round alike, and a basket can be rebuilt from its stored lines.
 */
#include "core/metier/panier.h"

#include <algorithm>
#include <limits>

#include "core/beep/beep.h"
#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/errors.h"
#include "core/metier/quantite.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/tarifs.h"
#include "support/gofmt.h"
#include "support/money.h"
#include "support/utf8.h"

namespace metier {

namespace {

// The current client when the basket is its basket: a screen task that raced a
// cancel or a change of client gets an error instead of working on another
// client's basket.
support::Result<std::shared_ptr<Client>> OwnerOf(const Panier* panier) {
    // The local copy keeps the client alive and makes the test and the returned value concern the
    // same object, even if CurrentClient is replaced meanwhile. The basket is compared by address,
    // so an equal copy of it does not pass.
    std::shared_ptr<Client> client = CurrentClient;
    if (!client || client->Panier.get() != panier) {
        return support::Fail(ErrCurrentClientNil);
    }
    return client;
}

// Product lookups are made for one point of sale, so without one in the session they stop here
// with ErrNoUser.
support::Result<int64_t> CurrentPdvID() {
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv) {
        return support::Fail(ErrNoUser);
    }
    return pdv->ID;
}

support::Error Accumulate(Totals& sum, const Produit& p) {
    const auto line = LineTotals(p);
    if (!line) {
        return line.error();
    }
    // The builtin writes the wrapped value even when it reports an overflow, so after an error sum
    // must be dropped. Callers do so by returning at once.
    if (__builtin_add_overflow(sum.participation, line->participation, &sum.participation) ||
        __builtin_add_overflow(sum.realPrice, line->realPrice, &sum.realPrice)) {
        return ErrMontantHorsLimites;
    }
    return {};
}

}  // namespace

std::string ToLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each step advances by the decoded length. The length test in the branch below tells a broken
    // byte from a correctly encoded replacement character, which has the same code point but takes
    // more than one byte.
    for (size_t i = 0; i < text.size();) {
        const auto d = support::utf8::DecodeAt(text, i);
        if (d.cp == support::utf8::kInvalid && d.len == 1) {
            out.push_back(text[i]);  // an invalid byte stays as it is
        } else {
            out += support::utf8::Encode(support::utf8::ToLower(d.cp));
        }
        i += d.len;
    }
    return out;
}

// For example, 145 g at 100 cents per kilogram is 14500 / 1000 = 14.5, which gives 15 cents. For a
// product sold by unit the divisor is 1, so nothing is rounded.
support::Result<int64_t> LineAmount(int64_t unit, const Produit& p) {
    // Grams times the price per kilogram, then divided by 1000: exact, where a
    // kilogram count in floating point (0.145 is 0.14499...) can lose the half cent.
    const auto amount = support::MulDivRoundHalfAway(unit, p.Quantite, p.VenduPoids ? 1000 : 1);
    if (!amount) {
        return support::Fail(ErrMontantHorsLimites);
    }
    return *amount;
}

// Montant already includes the discount, while the real price ignores it. If either amount fails,
// no partial result is returned.
support::Result<Totals> LineTotals(const Produit& p) {
    const auto participation = LineAmount(p.Montant, p);
    if (!participation) {
        return support::Fail(participation.error());
    }
    const auto realPrice = LineAmount(p.PrixReelCentimes, p);
    if (!realPrice) {
        return support::Fail(realPrice.error());
    }
    return Totals{*participation, *realPrice};
}

// Lines are rounded before they are added: two lines of 14.5 cents come to 15 + 15 = 30, not 29.
// An empty list gives zero totals.
support::Result<Totals> SumLines(const std::vector<std::shared_ptr<Produit>>& lines) {
    Totals sum;
    for (const auto& p : lines) {
        if (p) {
            if (auto err = Accumulate(sum, *p)) {
                return support::Fail(err);
            }
        }
    }
    return sum;
}

// The replaced line is recognised by address, so pass the basket's own object: a copy would not
// match, and the old line would be counted along with the candidate. A null line skips nothing,
// which is how AddPanier tests an addition.
support::Error CheckPanierWith(const Produit* line, const Produit& candidate) {
    const std::shared_ptr<Client> client = CurrentClient;
    Totals sum;
    if (client && client->Panier) {
        for (const auto& p : client->Panier->Produits) {
            if (p && p.get() != line) {
                if (auto err = Accumulate(sum, *p)) {
                    return err;
                }
            }
        }
    }
    return Accumulate(sum, candidate);
}

// Montant has no stored field. VentesDToProduits derives it again from the discount amount, or
// from the participation when there is none.
VenteD prodToVenteD(const Produit& p, int64_t venteID, int64_t id) {
    VenteD v;
    v.ID = id;
    v.Vid = venteID;
    v.ProduitID = p.ID;
    v.CodeProduit = p.Code;
    v.Quantite = p.Quantite;
    v.Prix = p.PrixReelCentimes;
    v.Participation = p.ParticipationCentimes;
    v.RemiseMontant = p.RemiseMontant;
    v.RemisePourcent = p.RemisePourcent;
    v.PartPourcent = p.PartPourcent;
    return v;
}

support::Error CreateVenteD(Produit* p, int64_t venteID) {
    if (p == nullptr) {
        return ErrProduitNil;
    }
    auto id = GetStore()->CreateTempVenteD(prodToVenteD(*p, venteID, 0));
    if (!id) {
        return id.error();
    }
    // The id is kept because later updates and the removal find the stored line by it. On failure
    // it keeps its earlier value.
    p->VenteDID = *id;
    return {};
}

// The line must already carry the VenteDID given by CreateVenteD or by a rebuild.
support::Error UpdateVenteD(Produit* p, int64_t venteID) {
    if (p == nullptr) {
        return ErrProduitNil;
    }
    return GetStore()->UpdateTempVenteD(prodToVenteD(*p, venteID, p->VenteDID));
}

support::Result<std::vector<std::shared_ptr<Produit>>> getAllProduitsFromVenteD(int64_t venteID) {
    auto lines = GetStore()->GetVentesD(venteID);
    if (!lines) {
        return support::Fail(lines.error());
    }
    return VentesDToProduits(*lines);
}

// The result follows the order of the stored lines but can be shorter, so positions need not
// match. The stored Prix is not copied back: the real price is the one of the product just read.
support::Result<std::vector<std::shared_ptr<Produit>>> VentesDToProduits(const std::vector<VenteD>& lines) {
    const auto pdvID = CurrentPdvID();
    if (!pdvID) {
        return support::Fail(pdvID.error());
    }
    const auto store = GetStore();
    std::vector<std::shared_ptr<Produit>> out;
    out.reserve(lines.size());
    for (const VenteD& v : lines) {
        auto p = store->GetProduit(v.ProduitID, *pdvID, v.CodeProduit);
        if (!p) {
            // Only a missing product leads to a deletion. Another error, such as a failed read,
            // must not erase a line of the sale, so it ends the rebuild. Deletions already made by
            // then are not undone here.
            if (!p.error().Is(ErrNoProduit)) {
                return support::Fail(p.error());
            }
            if (auto err = store->DeleteVenteD(v.Vid, v.ID)) {
                return support::Fail(err);
            }
            continue;
        }
        p->Quantite = v.Quantite;
        p->ParticipationCentimes = v.Participation;
        p->PartPourcent = v.PartPourcent;
        p->VenteDID = v.ID;
        p->RemisePourcent = v.RemisePourcent;
        p->RemiseMontant = v.RemiseMontant;
        // With a participation of 500 and a stored discount amount of 350, Montant becomes 350. A
        // stored amount of 0 is still a discount, since the test is on presence and not on value.
        p->Montant = v.RemiseMontant ? *v.RemiseMontant : v.Participation;
        out.push_back(std::make_shared<Produit>(std::move(*p)));
    }
    return out;
}

support::Error Panier::AddPanier(const std::string& code, const std::string& quantite, const std::string& remise,
                                 bool confirmed, support::Chan<ScreenSignal>* panierChan,
                                 support::Chan<ScreenSignal>* totalChan, support::Chan<std::string>* messageChan) {
    if (panierChan == nullptr || totalChan == nullptr || messageChan == nullptr) {
        return ErrChannelNil;
    }
    const auto owner = OwnerOf(this);
    if (!owner) {
        return owner.error();
    }
    const std::shared_ptr<Client>& client = *owner;
    if (support::utf8::TrimSpace(code).empty()) {
        return ErrNoCode;
    }
    // The warning belongs to the previous addition and goes even if this one fails later.
    TensionAlert.reset();

    const auto pdvID = CurrentPdvID();
    if (!pdvID) {
        return pdvID.error();
    }
    auto found = GetStore()->GetProduitByCode(ToLower(code), *pdvID);
    if (!found) {
        return support::Errorf("%s : %w", code, found.error());
    }
    auto p = std::make_shared<Produit>(std::move(*found));
    if (client->Solidaire && !p->Solidaire) {
        return ErrProduitNotSolidaire;
    }

    // The line has no stored line yet, so its quantity is only set here.
    const auto q = ConvertQuantity(quantite, p->VenduPoids);
    if (!q) {
        return q.error();
    }
    // Checked before any quota is taken or line stored, so a call repeated with confirmed set,
    // after ErrQuantityOver100, starts from the same basket.
    if (auto err = ValidateQuantity(*q, confirmed, *p)) {
        return err;
    }
    p->Quantite = *q;

    {
        const ClientScope scope(client);
        if (auto err = ApplyTarifs(p.get())) {
            // Nothing was taken from the client's quotas.
            return err.Is(ErrMontantHorsLimites) ? support::Errorf("%s : %w", code, err) : err;
        }
        // The discount is worked out from the participation, so it has to follow the tariffs. From
        // here on the line may hold quota, and each failure must reach RendreQuota below.
        support::Error err = EnterRemise(cfg::IsRemisePourcent(), remise, p.get());
        if (!err) {
            // A line that cannot be priced, or that the totals cannot take, stays out.
            err = CheckPanierWith(nullptr, *p);
            if (err) {
                err = support::Errorf("%s : %w", code, err);
            }
        }
        if (!err) {
            // Storing comes last among the steps that can fail: a refused line leaves no stored
            // line behind.
            err = CreateVenteD(p.get(), VenteID);
        }
        if (err) {
            RendreQuota(p.get());  // the line never entered the basket
            return err;
        }
    }

    // The line joins the basket and the totals are refreshed before the signals, so the screen's
    // task finds the new state when it wakes. The filter is dropped, as its results would not
    // include the new line.
    Produits.push_back(p);
    client->RefreshPanier();
    if (IsFiltered) {
        ResetFiltre();
    }
    totalChan->Send(ScreenSignal{});
    panierChan->Send(ScreenSignal{});

    // A shortage of stock only warns: the line is already in the basket.
    if (p->Stock < p->Quantite) {
        messageChan->Send(support::Sprintf("Stock enregistré dépassé pour %.10s", p->Nom));
    }
    if (p->SousTension) {
        const TensionLookup t = client->TensionFor(p->ID);
        auto alert = std::make_shared<metier::TensionAlert>();
        alert->ProduitNom = p->Nom;
        alert->VenduPoids = p->VenduPoids;
        alert->Checked = t.checked;
        alert->Found = t.found;
        alert->Infos = t.infos;
        TensionAlert = std::move(alert);
        beep::PlayTension(cfg::GetVolume());
    }
    return {};
}

support::Error Panier::RemoveProduitByIndex(int64_t index, support::Chan<ScreenSignal>* panierChan,
                                            support::Chan<ScreenSignal>* totalChan) {
    if (panierChan == nullptr || totalChan == nullptr) {
        return ErrChannelNil;
    }
    const auto owner = OwnerOf(this);
    if (!owner) {
        return owner.error();
    }
    const std::shared_ptr<Client>& client = *owner;
    const auto& visible = IsFiltered ? SearchResults : Produits;
    if (index < 0 || index >= static_cast<int64_t>(visible.size()) || !visible[static_cast<size_t>(index)]) {
        return ErrProduitNil;
    }
    // A copy of the pointer, not a reference: erasing from the vectors shifts their elements, and
    // the line is still needed afterwards to give back its quota.
    const std::shared_ptr<Produit> line = visible[static_cast<size_t>(index)];

    // The stored line goes first: when that fails the basket stays as it was.
    if (auto err = GetStore()->DeleteVenteD(VenteID, line->VenteDID)) {
        return err;
    }
    TensionAlert.reset();
    std::erase(SearchResults, line);
    std::erase(Produits, line);
    // Read before the quota is given back, so that it describes the line as it stood in the
    // basket.
    const bool heldQuota = line->quotaUtilise > 0;
    {
        const ClientScope scope(client);
        RendreQuota(line.get());
    }
    // The quota given back goes to the lines in basket order, as the next reload
    // will give it: they are priced again now, so that what the cashier sees is
    // what the payment screen's reload shows.
    support::Error err;
    if (heldQuota) {
        // An error here does not cancel the removal. The totals are still refreshed, the screen is
        // still signalled, and the error is returned at the end.
        err = RedoPanier(client);
    }
    client->RefreshPanier();
    totalChan->Send(ScreenSignal{});
    panierChan->Send(ScreenSignal{});
    return err;
}

// Matches anywhere in the name, whatever the case. When nothing matches, IsFiltered stays false
// and the whole basket remains on display. The results share the basket's line objects.
void Panier::SearchProduits(const std::string& text) {
    if (support::utf8::TrimSpace(text).empty()) {
        ResetFiltre();
        return;
    }
    const std::string needle = ToLower(text);
    SearchResults.clear();
    for (const auto& p : Produits) {
        if (p && ToLower(p->Nom).find(needle) != std::string::npos) {
            SearchResults.push_back(p);
        }
    }
    IsFiltered = !SearchResults.empty();
}

void Panier::ResetFiltre() {
    SearchResults.clear();
    IsFiltered = false;
}

// Sums into locals, so the members never show a half-computed total. A later call that succeeds
// clears TotalErr.
support::Error Panier::CalculateTotal() {
    int64_t participation = 0;
    int64_t realPrice = 0;
    for (const auto& p : Produits) {
        if (!p) {
            continue;
        }
        const auto line = LineTotals(*p);
        if (!line || __builtin_add_overflow(participation, line->participation, &participation) ||
            __builtin_add_overflow(realPrice, line->realPrice, &realPrice)) {
            // Out of bounds: totals that no payment covers, and the error kept.
            ParticipationTotale = std::numeric_limits<int64_t>::max();
            RealPriceTotal = std::numeric_limits<int64_t>::max();
            TotalErr = ErrMontantHorsLimites;
            return TotalErr;
        }
    }
    ParticipationTotale = participation;
    RealPriceTotal = realPrice;
    TotalErr = {};
    return {};
}

// When the read fails the lines in memory are kept. On success only Produits is replaced: the
// totals and the filter results are left for the caller to renew.
support::Error Panier::GetProduits() {
    auto lines = getAllProduitsFromVenteD(VenteID);
    if (!lines) {
        return lines.error();
    }
    Produits = std::move(*lines);
    return {};
}

void Client::RefreshPanier() {
    if (Panier) {
        // The returned error is not needed here because it stays in TotalErr. The totals come
        // before the budget check, which must follow the basket's new state.
        Panier->CalculateTotal();
    }
    CheckBudget();
}

// Gives the last valid index rather than a count: three visible lines give 2, and an empty list
// gives -1, as does a client without a basket.
int64_t Client::VisiblePanierLength() const {
    if (!Panier) {
        return -1;
    }
    const auto& visible = Panier->IsFiltered ? Panier->SearchResults : Panier->Produits;
    return static_cast<int64_t>(visible.size()) - 1;
}

}  // namespace metier
