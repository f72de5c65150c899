#pragma once

#include "support/error.h"

// The fixed errors of the store's requests to the central server.
namespace store {

// The e-mail and sale-upload requests report a time-out in these words alone.
inline const support::Error ErrTimeoutHTTP = support::Error::New("timeout atteint lors de la requête HTTP");
// A sale upload answered 200 without the ticket number the server gives back: the
// answer did not come from the server's own acceptance, so the sale stays.
inline const support::Error ErrTicketNumIllisible =
    support::Error::New("numéro de ticket illisible dans la réponse du serveur");
// The till is stopping: no sale is taken for upload any more.
inline const support::Error ErrUploadsStopped = support::Error::New("envoi des ventes arrêté");

// The closing rule of every answer: the close error alone when nothing else
// failed, else both texts as "main error: %v; close error: %v".
support::Error WithCloseError(const support::Error& main, const support::Error& closeErr);

}  // namespace store
