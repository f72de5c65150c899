/*
 * Checks typed payments, keeps the client's list of them and derives what is left to pay, the
 * change and the balance. Adding a payment and testing it for excess both go through
 * validatePaiement, so they refuse the same input. Totals are summed from the list at each call,
 * never stored, and all sums are in cents.
 */
#include "core/metier/paiements.h"

#include <cmath>

#include "core/metier/errors.h"
#include "core/metier/libelles.h"
#include "core/metier/saisie.h"
#include "support/gofmt.h"
#include "support/utf8.h"

namespace metier {

namespace {

// Without a basket nothing is due: the rest is 0 and everything paid counts as change.
int64_t Due(const Client& c) {
    return c.Panier ? c.Panier->ParticipationTotale : 0;
}

}  // namespace

support::Result<PaiementValide> validatePaiement(const Client& c, const std::string& label,
                                                 const std::string& montant) {
    const auto mode = Libelles().Mode(label);
    if (!mode) {
        return support::Fail(mode.error());
    }
    const std::string t = CommaToPoint(support::utf8::TrimSpace(montant));
    const auto x = ParseFloat(t);
    if (!x || !std::isfinite(*x)) {
        return support::Fail(support::Errorf("%s : %w", t, ErrMontantNotNumber));
    }
    if (*x < 0) {
        return support::Fail(support::Errorf("%v : %w", *x, ErrPaiementNegatif));
    }
    if (hasMoreThanTwoDecimals(*x)) {
        return support::Fail(support::Errorf("%v : %w", *x, ErrPaiementNotEnough));
    }
    // Compared as a value, so that any larger amount fails here before it is
    // turned into cents.
    const double cents = std::round(*x * 100);
    // Rounding comes first because 0.29 * 100 gives 28.999999999999996, which a plain cast would
    // cut to 28.
    if (cents > static_cast<double>(kPlafondPaiement)) {
        return support::Fail(support::Errorf("%v : %w", *x, ErrPaiementTooBig));
    }
    const auto amount = static_cast<int64_t>(cents);
    if (c.GetTotalPaiements() + amount > kPlafondPaiement) {
        return support::Fail(ErrTotalPaiementsTooBig);
    }
    return PaiementValide{*mode, amount};
}

support::Error Client::AddPaiement(const std::string& label, const std::string& montant) {
    const auto p = validatePaiement(*this, label, montant);
    if (!p) {
        return p.error();
    }
    // A mode already present grows instead of getting a second entry: 2000 then 550 cents in one
    // mode give a single 2550.
    for (auto& existing : Paiements) {
        if (existing.Mode == p->Mode) {
            existing.Montant += p->Montant;
            return {};
        }
    }
    Paiements.push_back(paiement::Model{p->Mode, p->Montant});
    return {};
}

support::Result<bool> Client::PaiementExcedentaire(const std::string& label, const std::string& montant) {
    const auto p = validatePaiement(*this, label, montant);
    if (!p) {
        return support::Fail(p.error());
    }
    // Cash may exceed the sum due, since change can be given.
    if (p->Mode == paiement::kEspeces) {
        return false;
    }
    const int64_t total = GetTotalPaiements();
    const int64_t due = Due(*this);
    // Handled apart so that a payment of 0 is not an excess when the total already tops the sum
    // due.
    if (total >= due) {
        return p->Montant > 0;
    }
    // With 5000 due and 3000 paid, 2000 more is exact and 2001 is an excess.
    return p->Montant > due - total;
}

void Client::DeletePaiement(int64_t index) {
    // A position outside the list is ignored silently.
    if (index < 0 || index >= static_cast<int64_t>(Paiements.size())) {
        return;
    }
    Paiements.erase(Paiements.begin() + static_cast<std::ptrdiff_t>(index));
}

int64_t Client::GetTotalPaiements() const {
    int64_t total = 0;
    for (const auto& p : Paiements) {
        total += p.Montant;
    }
    return total;
}

int64_t Client::GetRestantDu() const {
    const int64_t total = GetTotalPaiements();
    const int64_t due = Due(*this);
    return total < due ? due - total : 0;
}

std::optional<int64_t> Client::GetRendu() const {
    const int64_t total = GetTotalPaiements();
    const int64_t due = Due(*this);
    // No value means still unpaid, while 0 means paid exactly.
    if (total < due) {
        return std::nullopt;
    }
    return total - due;
}

support::Result<int64_t> Client::GetSolde() const {
    int64_t solde = 0;
    // The result may be negative: 1000 less 1500 due gives -500.
    if (__builtin_sub_overflow(Solde, Due(*this), &solde)) {
        return support::Fail(ErrMontantHorsLimites);
    }
    return solde;
}

}  // namespace metier
