#include "core/metier/records.h"

namespace metier {

namespace {

support::json::Ordered Nullable(const std::optional<int64_t>& v) {
    return v ? support::json::Ordered(*v) : support::json::Ordered(nullptr);
}

}  // namespace

support::json::Ordered Produit::ToJson() const {
    support::json::Ordered j;
    j["ID"] = ID;
    j["Pdv"] = PdvID;
    j["Code"] = Code;
    j["Nom"] = Nom;
    j["Quantite"] = Quantite;
    j["CatID"] = CategorieID;
    j["Categorie"] = Categorie;
    j["PrixVente"] = PrixReelCentimes;
    j["Participation"] = ParticipationCentimes;
    j["RemiseMontant"] = Nullable(RemiseMontant);
    j["RemisePourcent"] = Nullable(RemisePourcent);
    j["Montant"] = Montant;
    j["DlcReq"] = DlcReq;
    j["Tension"] = SousTension;
    j["Unite"] = Unite;
    j["DLC"] = DLC;
    j["DLUO"] = DLUO;
    j["VenduPoids"] = VenduPoids;
    j["Fourn"] = Fourn;
    j["FournPart"] = FournPart;
    j["PartPourcent"] = PartPourcent;
    j["Poids"] = Poids;
    j["Stock"] = Stock;
    j["TarifApplique"] = TarifApplique;
    j["Solidaire"] = Solidaire;
    j["VenteDID"] = VenteDID;
    return j;
}

void Pdv::DecodeJson(support::json::Decoder& d) {
    d.Field("ID", ID)
        .Field("Nom", Nom)
        .Field("Ligne1", Ligne1)
        .Field("Ligne2", Ligne2)
        .Field("CP", CP)
        .Field("Ville", Ville)
        .Field("Tel", Tel)
        .Field("Mail", Mail)
        .Field("Bloque", Bloque)
        .Field("Attente", Attente)
        .Field("Mixte", Mixte)
        .Field("Ticket", LastTicket)
        .Field("MpR1", MpR1)
        .Field("MpR2", MpR2)
        .Field("MpR3", MpR3)
        .Field("MpR4", MpR4)
        .Field("Regroupe", Regroupe);
}

void User::DecodeJson(support::json::Decoder& d) {
    d.Field("Id", ID)
        .Field("Login", Login)
        .Field("Password", Password)
        .Field("Pdv", PdvID)
        .Field("Nom", Nom)
        .Field("Prenom", Prenom);
}

void TensionInfo::DecodeJson(support::json::Decoder& d) {
    d.Field("produit_id", ProduitID).Field("jour", Jour).Field("qte_totale", QteTotale);
}

void Categorie::DecodeJson(support::json::Decoder& d) {
    d.Field("ID", ID).Field("Libelle", Libelle).Field("ParentID", ParentID).Field("Stats", Stats);
}

void Code::DecodeJson(support::json::Decoder& d) {
    d.Field("Value", Value).Field("ProduitID", ProduitID);
}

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
    std::lock_guard lk(other.tensionMu);
    tensionInfos = other.tensionInfos;
    tensionChecked = other.tensionChecked;
}

Client& Client::operator=(const Client& other) {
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
    std::scoped_lock lk(tensionMu, other.tensionMu);
    tensionInfos = other.tensionInfos;
    tensionChecked = other.tensionChecked;
    return *this;
}

support::json::Ordered Ticket::ToJson() const {
    support::json::Ordered j;
    j["VenteID"] = VenteID;
    j["ClientID"] = ClientID;
    j["ClientInitiales"] = ClientInitiales;
    j["ClientEmail"] = ClientEmail;
    j["PdvID"] = PdvID;
    j["PdvNom"] = PdvNom;
    j["PdvAdresse"] = PdvAdresse;
    j["PdvCP"] = PdvCP;
    j["PdvVille"] = PdvVille;
    j["PdvTel"] = PdvTel;
    j["PdvMail"] = PdvMail;
    j["PdvLastTicket"] = PdvLastTicket;
    j["Hote"] = Hote;
    support::json::Ordered articles = support::json::Ordered::array();
    for (const auto& p : Articles) {
        articles.push_back(p ? p->ToJson() : support::json::Ordered(nullptr));
    }
    j["Articles"] = std::move(articles);
    j["PrixTotal"] = PrixTotal;
    j["ParticipationTotale"] = ParticipationTotale;
    j["PayEsp"] = PayEsp;
    j["PayChq"] = PayChq;
    j["PayCb"] = PayCb;
    j["PayAutre"] = PayAutre;
    j["PayR1"] = PayR1;
    j["PayR2"] = PayR2;
    j["PayR3"] = PayR3;
    j["PayR4"] = PayR4;
    j["Rendu"] = Rendu;
    j["Date"] = support::FormatRFC3339(Date);
    j["BudgetRestant"] = BudgetRestant;
    j["BudgetDate"] = BudgetDate;
    j["IsRemisePourcent"] = IsRemisePourcent;
    return j;
}

}  // namespace metier
