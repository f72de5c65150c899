#pragma once

#include <vector>

#include "support/error.h"

// Fixed errors for settings of a point of sale.
namespace parametre {

inline const support::Error ErrDlcInvalide = support::Error::New("le seuil de DLC courte doit être positif");
inline const support::Error ErrReapproInvalide =
    support::Error::New("le seuil de réapprovisionnement doit être positif");
inline const support::Error ErrCodFmtInvalide = support::Error::New("format de code inconnu");
inline const support::Error ErrFraisInvalide =
    support::Error::New("la participation aux frais doit être comprise entre 0 et 100 %");
inline const support::Error ErrTauxInvalide =
    support::Error::New("le taux de participation doit être compris entre 0 et 100 %");

// The five errors above, then the three label errors of the payment modes.
const std::vector<support::Error>& Errors();

}  // namespace parametre
