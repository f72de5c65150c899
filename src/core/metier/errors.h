/*
 * Holds the fixed error values that the sale core returns, and the payment ceiling from which two
 * of their texts are built. Being inline, each value is one object for the whole program, however
 * many sources include the header. A function gives such an error back bare, as the login does
 * with ErrNotAuth, or puts the rejected input in front of it, as validatePaiement does with "abc :
 * le montant doit être un nombre". The full text then varies with the input, so test for the error
 * itself and not for its wording.
 */
#pragma once

#include <cstdint>

#include "core/format/format.h"
#include "support/error.h"
#include "support/gofmt.h"

// The fixed errors of the sale core. Callers compare them with Is, which looks
// through any wrapping.
namespace metier {

// The ceiling of one payment and of the total of a client's payments, in cents.
inline constexpr int64_t kPlafondPaiement = 999999;

inline const support::Error ErrDateAccesFuture = support::Error::New("l'accès de ce client débute dans le futur");
inline const support::Error ErrDateAccesPassee = support::Error::New("ce client n'a plus d'accès");
// Also stands for a position outside the list of parked clients, so it does not always mean that a
// code was typed wrongly.
inline const support::Error ErrNoClient = support::Error::New("code client non reconnu");
inline const support::Error ErrCodeNotANumber = support::Error::New("le code client doit être numérique");
inline const support::Error ErrUpdateEmail = support::Error::New("erreur lors de l'enregistrement du mail");
inline const support::Error ErrInvalidEmail = support::Error::New("adresse mail invalide");
inline const support::Error ErrMajClient = support::Error::New("erreur lors de la mise à jour des informations client");
inline const support::Error ErrGetEnAttente =
    support::Error::New("erreur lors de la récupération des clients en attente");
// Zero is a valid amount: -0,01 fails with this error, 0 passes.
inline const support::Error ErrPaiementNegatif = support::Error::New("le montant doit être supérieur ou égal à 0");
// Also given for text that parses to an infinity or to NaN, which the later comparisons could not
// handle properly.
inline const support::Error ErrMontantNotNumber = support::Error::New("le montant doit être un nombre");
// Despite its name, this is about precision and not about too small a sum: 12,345 fails with it,
// 12,34 does not.
inline const support::Error ErrPaiementNotEnough =
    support::Error::New("le montant ne doit pas contenir plus de deux décimales");
// The ceiling itself is accepted: 999999 cents pass, 1000000 fail. Check and text both read
// kPlafondPaiement, so changing the constant keeps them in step.
inline const support::Error ErrPaiementTooBig = support::Error::New(
    support::Sprintf("le montant du paiement ne peut pas dépasser %s", format::FormatCentsToEuro(kPlafondPaiement)));
// Concerns the payments already entered plus the new one: 600000 cents followed by 400000 make
// 1000000 and fail, though each passes alone.
inline const support::Error ErrTotalPaiementsTooBig = support::Error::New(support::Sprintf(
    "le montant total des paiements ne peut pas dépasser %s", format::FormatCentsToEuro(kPlafondPaiement)));
// Client::GetSolde gives this when the balance less the amount due does not fit in 64 bits; a
// merely negative balance is no error.
inline const support::Error ErrMontantHorsLimites = support::Error::New("montant hors limites");
inline const support::Error ErrNoCode = support::Error::New("le code produit ne peut pas être vide");
inline const support::Error ErrProduitNil = support::Error::New("aucun produit");
inline const support::Error ErrNoProduit = support::Error::New("produit introuvable");
inline const support::Error ErrChannelNil = support::Error::New("channel nil");
inline const support::Error ErrCurrentClientNil = support::Error::New("le client actuel est nil");
inline const support::Error ErrProduitNotSolidaire =
    support::Error::New("ce produit est réservé aux clients bénéficiaires");
// The text speaks of a quantity below 0, not of a missing one as the name could suggest.
inline const support::Error ErrNoQuantity = support::Error::New("la quantité ne peux pas être inférieure à 0");
inline const support::Error ErrQuantityNotInt = support::Error::New("la quantité doit être entière");
inline const support::Error ErrQuantityNotANumber = support::Error::New("la quantité doit être un nombre");
// Unlike its neighbours, this text ends with a question to the user.
inline const support::Error ErrQuantityOver100 =
    support::Error::New("la quantité est supérieure à 100. Êtes-vous sûr de vouloir continuer ?");
inline const support::Error ErrQuantityAbnormal = support::Error::New("la quantité est anormale");
inline const support::Error ErrInvalidRemise = support::Error::New("la remise doit être comprise entre 0 et");
inline const support::Error ErrRemiseNotInt = support::Error::New("la remise doit être un nombre entier");
inline const support::Error ErrRemiseNotFloat = support::Error::New("la remise doit être un nombre");
// As with ErrPaiementNotEnough, the name hides a limit on decimals, not a minimum.
inline const support::Error ErrRemiseNotEnough =
    support::Error::New("la remise ne doit pas contenir plus de deux décimales");
inline const support::Error ErrAPI = support::Error::New("erreur lors de la connection à l'API");
inline const support::Error ErrReconnectToContinue =
    support::Error::New("reconnectez vous pour synchroniser les données ou continuez hors connexion");
inline const support::Error ErrSendingData = support::Error::New("erreur d'envoi des données");
inline const support::Error ErrNotConnected =
    support::Error::New("vous devez être en ligne et identifié pour continuer");
inline const support::Error ErrTarifSupprime = support::Error::New("tarif supprimé");
inline const support::Error ErrTarifBefore =
    support::Error::New("la période de validité du tarif n'est pas encore atteinte");
inline const support::Error ErrTarifAfter = support::Error::New("la période de validité du tarif est dépassée");
inline const support::Error ErrPostTicket = support::Error::New("erreur lors de l'envoi du ticket par email");
inline const support::Error ErrRenduNegatif =
    support::Error::New("le rendu ne peut pas être négatif, les paiements sont insuffisants");
// Means that the credentials were refused, by the server or by the stored digest; a failed
// exchange gives ErrAuthenticate instead.
inline const support::Error ErrNotAuth = support::Error::New("nom d'utilisateur ou mot de passe incorrect");
inline const support::Error ErrAuthenticate =
    support::Error::New("une erreur s'est produite, veuillez réessayer plus tard");
// At login this replaces the underlying error, whose text goes to the log only.
inline const support::Error ErrSync = support::Error::New("erreur lors de la synchronisation des données");
inline const support::Error ErrNoUser = support::Error::New("aucun utilisateur connecté");
inline const support::Error ErrPanierNil = support::Error::New("le panier du client ne peut pas être nil");
inline const support::Error ErrConvCaisseNum = support::Error::New("erreur convertion caisseNum");

}  // namespace metier
