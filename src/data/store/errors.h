#pragma once

#include "core/metier/errors.h"
#include "support/error.h"

// The fixed errors of the store, compared by identity with Is. Where the sale
// core has a fixed error for the same answer, the store gives that very error
// (the name here refers to it), so that one identity crosses the Store
// interface whatever store is behind it.
namespace store {

// Sales storage.
inline const support::Error ErrInsertVente = support::Error::New("erreur lors de l'insertion de la vente");
inline const support::Error ErrInsertVenteD = support::Error::New("erreur lors de l'insertion du détail de la vente");
inline const support::Error ErrCleanVente = support::Error::New("erreur lors du nettoyage des ventes inachevées");
inline const support::Error ErrGetVenteID = support::Error::New("erreur lors de la récupération de l'ID de la vente");
inline const support::Error ErrGetVentes = support::Error::New("erreur de récupération des ventes");
inline const support::Error ErrGetVentesD =
    support::Error::New("erreur lors de la récupération des détails de la vente");
inline const support::Error ErrCountVentes = support::Error::New("erreur de comptage des ventes");
inline const support::Error ErrUpdateClient = support::Error::New("erreur lors de la mise à jour du client");
inline const support::Error ErrBeginX = support::Error::New("erreur lors de la création de la transaction");
inline const support::Error ErrGetLastTicket =
    support::Error::New("erreur de récupération du dernier numéro de ticket");
inline const support::Error ErrUpdateLastTicket =
    support::Error::New("erreur lors de la mise à jour du numéro de ticket");
inline const support::Error ErrTempoVente = support::Error::New("erreur lors de la création de la vente temporaire");

// Reference-data reads.
inline const support::Error ErrNoCategorie = support::Error::New("categorie introuvable");
inline const support::Error ErrGetCategories = support::Error::New("lecture des catégories impossible");
inline const support::Error ErrGetParents = support::Error::New("erreur de récupération des parents");
inline const support::Error& ErrorNoClient = metier::ErrNoClient;  // "code client non reconnu"
inline const support::Error ErrorGetClient = support::Error::New("erreur de récupération client");
inline const support::Error ErrGetTarifs = support::Error::New("erreur de récupération des tarifs");
inline const support::Error ErrUpdateEmailClient =
    support::Error::New("erreur lors de la mise à jour de l'email client");
inline const support::Error ErrGetPdv = support::Error::New("erreur de récupération des informations du PDV");
inline const support::Error ErrGetProduits = support::Error::New("erreur de récupération des produits");
inline const support::Error ErrGetUser = support::Error::New("erreur lors de la récupération des utilisateurs");
inline const support::Error ErrNoUser = support::Error::New("aucun utilisateur trouvé");

// The database handle.
inline const support::Error ErrDBNil = support::Error::New("DB nil");

// What the server operations give until the store has an HTTP client.
inline const support::Error ErrServerUnavailable = support::Error::New("erreur requête API: serveur non disponible");

}  // namespace store
