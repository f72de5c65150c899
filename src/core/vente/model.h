#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/timeutil.h"

namespace vente {

// One sale row of the local table `vente`. Money is in cents.
struct Model {
    int64_t ID = 0;
    int64_t PdvID = 0;
    int64_t ClientID = 0;
    support::Time Date;
    int64_t Total = 0;    // what the client paid: the participation total
    int64_t Rendu = 0;    // change given
    int64_t Caisse = 0;   // till number
    int64_t FaitPar = 0;  // id of the user who made the sale
    int64_t Ticket = 0;   // ticket number; 0 while the sale is unfinished
    int64_t MpEsp = 0;    // "Espèces"
    int64_t MpChq = 0;    // "Chèque"
    int64_t MpCb = 0;     // "Carte Bancaire"
    int64_t MpAutre = 0;  // "Autre"
    int64_t MpR1 = 0;     // "Réservé 1" .. "Réservé 4"
    int64_t MpR2 = 0;
    int64_t MpR3 = 0;
    int64_t MpR4 = 0;
    int64_t TotalReel = 0;  // real-price total of the basket

    // Success, or the error of the first missing field.
    support::Error Validate() const;
};

inline const support::Error ErrNoPdvID = support::Error::New("le pdvID (point de vente) est obligatoire");
inline const support::Error ErrNoClientID = support::Error::New("l'id du client est obligatoire");
inline const support::Error ErrNoUserID =
    support::Error::New("l'id de l'utilisateur enregistrant la vente est obligatoire");
inline const support::Error ErrNoDate = support::Error::New("la date de la vente doit être renseignée");

}  // namespace vente
