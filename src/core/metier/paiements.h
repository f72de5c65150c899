#pragma once

#include <cstdint>
#include <string>

#include "core/metier/records.h"
#include "core/paiement/paiement.h"
#include "support/error.h"

namespace metier {

// A checked payment: its mode and its amount in cents.
struct PaiementValide {
    paiement::Mode Mode;
    int64_t Montant = 0;
};

// Checks a payment typed for the client: the mode named by a label of the current
// point of sale (or by its own text), an amount in euros with at most two decimals,
// from 0 to 9999,99 €, that keeps the client's total within the same ceiling.
support::Result<PaiementValide> validatePaiement(const Client& c, const std::string& label, const std::string& montant);

}  // namespace metier
