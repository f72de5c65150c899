/*
 * Copies a client field by field, since its mutex cannot be copied. The basket is a shared
 * pointer, so both clients then refer to the same basket. A new field of Client must be added to
 * both functions.
 */
#include "core/metier/records.h"

namespace metier {

Client::Client(const Client& other)
    : ID(other.ID),
      Nom(other.Nom),
      Prenom(other.Prenom),
      Email(other.Email),
      Solde(other.Solde),
      Dated(other.Dated),
      Datef(other.Datef),
      Beneficiaire(other.Beneficiaire),
      Organization(other.Organization),
      DernierPassage(other.DernierPassage),
      Solidaire(other.Solidaire),
      TauxSolidaire(other.TauxSolidaire),
      PdvID(other.PdvID),
      Message(other.Message),
      Panier(other.Panier),
      Tarifs(other.Tarifs),
      Paiements(other.Paiements),
      BudgetDepasse(other.BudgetDepasse),
      tarifsCharges(other.tarifsCharges) {
    // Only the source is locked: no other thread can know the object under construction yet.
    std::lock_guard lk(other.tensionMu);
    tensionInfos = other.tensionInfos;
    tensionChecked = other.tensionChecked;
}

Client& Client::operator=(const Client& other) {
    // Without this test, self-assignment would lock the same mutex twice below.
    if (this == &other) {
        return *this;
    }
    ID = other.ID;
    Nom = other.Nom;
    Prenom = other.Prenom;
    Email = other.Email;
    Solde = other.Solde;
    Dated = other.Dated;
    Datef = other.Datef;
    Beneficiaire = other.Beneficiaire;
    Organization = other.Organization;
    DernierPassage = other.DernierPassage;
    Solidaire = other.Solidaire;
    TauxSolidaire = other.TauxSolidaire;
    PdvID = other.PdvID;
    Message = other.Message;
    Panier = other.Panier;
    Tarifs = other.Tarifs;
    Paiements = other.Paiements;
    BudgetDepasse = other.BudgetDepasse;
    tarifsCharges = other.tarifsCharges;
    // Takes both locks without deadlock, even if another thread assigns in the opposite direction.
    std::scoped_lock lk(tensionMu, other.tensionMu);
    tensionInfos = other.tensionInfos;
    tensionChecked = other.tensionChecked;
    return *this;
}

}  // namespace metier
