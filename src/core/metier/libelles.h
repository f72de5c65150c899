#pragma once

#include <string>

#include "core/paiement/paiement.h"

// Payment-mode labels under the session's current point of sale.
namespace metier {

// The labels of the session's current point of sale; four empty labels when there
// is no session or no point of sale (every mode then shows its own text).
paiement::Libelles Libelles();

// The display label of a mode text or of a label; a text that names no mode comes
// back unchanged.
std::string LibelleDe(const std::string& text);

// The mode text a label stands for; a text that names no mode comes back unchanged.
std::string IdentifiantDe(const std::string& label);

}  // namespace metier
