/*
 * Builds one list of the fixed settings errors, this namespace's own first, on the first call and
 * returns that same list afterwards.
 */
#include "core/parametre/parametre.h"

#include "core/paiement/paiement.h"

namespace parametre {

const std::vector<support::Error>& Errors() {
    static const std::vector<support::Error> errors = {
        ErrDlcInvalide,  ErrReapproInvalide,           ErrCodFmtInvalide,           ErrFraisInvalide,
        ErrTauxInvalide, paiement::ErrLibelleTropLong, paiement::ErrLibelleDoublon, paiement::ErrLibelleCaractere,
    };
    return errors;
}

}  // namespace parametre
