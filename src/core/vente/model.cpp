/*
 * Checks the four mandatory fields of a sale in turn and returns at the first one left unset.
 */
#include "core/vente/model.h"

namespace vente {

support::Error Model::Validate() const {
    if (PdvID == 0) {
        return ErrNoPdvID;
    }
    if (ClientID == 0) {
        return ErrNoClientID;
    }
    if (FaitPar == 0) {
        return ErrNoUserID;
    }
    if (Date.IsZero()) {
        return ErrNoDate;
    }
    return {};
}

}  // namespace vente
