#pragma once

#include "support/error.h"

// The fixed errors of the store's requests to the central server.
namespace store {

// The e-mail and sale-upload requests report a time-out in these words alone.
inline const support::Error ErrTimeoutHTTP = support::Error::New("timeout atteint lors de la requête HTTP");
// A sale upload answered 200 whose body does not decode: the server took the sale.
inline const support::Error ErrTicketNumIllisible =
    support::Error::New("numéro de ticket illisible dans la réponse du serveur");

// The closing rule of every answer: the close error alone when nothing else
// failed, else both texts as "main error: %v; close error: %v".
support::Error WithCloseError(const support::Error& main, const support::Error& closeErr);

}  // namespace store
