/*
 * Maps the records to and from JSON by pairing each key string with a member by hand. The ToJson
 * functions fill an ordered object, so the order of the assignments is the order of the keys sent.
 * The DecodeJson overloads bind keys to the members of a record owned by the caller, through a
 * decoder whose Field calls chain. The ticket form builds its lines with the line form, so a key
 * changed there changes the ticket as well.
 */
#include "core/metier/records_json.h"

namespace metier {

namespace {

// Keeps the key present when the value is absent: a discount of 0 is written as 0 and a missing
// one as null, so the reader can tell them apart.
support::json::Ordered Nullable(const std::optional<int64_t>& v) {
    return v ? support::json::Ordered(*v) : support::json::Ordered(nullptr);
}

}  // namespace

// Several keys differ from their member: PdvID goes out as Pdv, CategorieID as CatID and
// SousTension as Tension. Renaming a member is harmless as long as its string stays.
support::json::Ordered ToJson(const Produit& p) {
    support::json::Ordered j;
    j["ID"] = p.ID;
    j["Pdv"] = p.PdvID;
    j["Code"] = p.Code;
    j["Nom"] = p.Nom;
    j["Quantite"] = p.Quantite;
    j["CatID"] = p.CategorieID;
    j["Categorie"] = p.Categorie;
    // Written as the member holds it, without conversion to a decimal amount.
    j["PrixVente"] = p.PrixReelCentimes;
    j["Participation"] = p.ParticipationCentimes;
    j["RemiseMontant"] = Nullable(p.RemiseMontant);
    j["RemisePourcent"] = Nullable(p.RemisePourcent);
    j["Montant"] = p.Montant;
    j["DlcReq"] = p.DlcReq;
    j["Tension"] = p.SousTension;
    j["Unite"] = p.Unite;
    j["DLC"] = p.DLC;
    j["DLUO"] = p.DLUO;
    j["VenduPoids"] = p.VenduPoids;
    j["Fourn"] = p.Fourn;
    j["FournPart"] = p.FournPart;
    j["PartPourcent"] = p.PartPourcent;
    j["Poids"] = p.Poids;
    j["Stock"] = p.Stock;
    j["TarifApplique"] = p.TarifApplique;
    j["Solidaire"] = p.Solidaire;
    j["VenteDID"] = p.VenteDID;
    return j;
}

// The key Ticket fills LastTicket, the number that Session::SetLastTicket later replaces.
void DecodeJson(support::json::Decoder& d, Pdv& p) {
    d.Field("ID", p.ID)
        .Field("Nom", p.Nom)
        .Field("Ligne1", p.Ligne1)
        .Field("Ligne2", p.Ligne2)
        .Field("CP", p.CP)
        .Field("Ville", p.Ville)
        .Field("Tel", p.Tel)
        .Field("Mail", p.Mail)
        .Field("Bloque", p.Bloque)
        .Field("Attente", p.Attente)
        .Field("Mixte", p.Mixte)
        .Field("Ticket", p.LastTicket)
        .Field("MpR1", p.MpR1)
        .Field("MpR2", p.MpR2)
        .Field("MpR3", p.MpR3)
        .Field("MpR4", p.MpR4)
        .Field("Regroupe", p.Regroupe);
}

// The identifier's key is spelled Id here, but ID for Pdv and Categorie.
void DecodeJson(support::json::Decoder& d, User& u) {
    d.Field("Id", u.ID)
        .Field("Login", u.Login)
        .Field("Password", u.Password)
        .Field("Pdv", u.PdvID)
        .Field("Nom", u.Nom)
        .Field("Prenom", u.Prenom);
}

void DecodeJson(support::json::Decoder& d, TensionInfo& t) {
    d.Field("produit_id", t.ProduitID).Field("jour", t.Jour).Field("qte_totale", t.QteTotale);
}

void DecodeJson(support::json::Decoder& d, Categorie& c) {
    d.Field("ID", c.ID).Field("Libelle", c.Libelle).Field("ParentID", c.ParentID).Field("Stats", c.Stats);
}

void DecodeJson(support::json::Decoder& d, Code& c) {
    d.Field("Value", c.Value).Field("ProduitID", c.ProduitID);
}

support::json::Ordered ToJson(const Ticket& t) {
    support::json::Ordered j;
    j["VenteID"] = t.VenteID;
    j["ClientID"] = t.ClientID;
    j["ClientInitiales"] = t.ClientInitiales;
    j["ClientEmail"] = t.ClientEmail;
    j["PdvID"] = t.PdvID;
    j["PdvNom"] = t.PdvNom;
    j["PdvAdresse"] = t.PdvAdresse;
    j["PdvCP"] = t.PdvCP;
    j["PdvVille"] = t.PdvVille;
    j["PdvTel"] = t.PdvTel;
    j["PdvMail"] = t.PdvMail;
    j["PdvLastTicket"] = t.PdvLastTicket;
    j["Hote"] = t.Hote;
    // Created as an array from the start, so a ticket without lines gives [] and not null.
    support::json::Ordered articles = support::json::Ordered::array();
    for (const auto& p : t.Articles) {
        // A null pointer becomes a null element, so positions and length still match Articles.
        articles.push_back(p ? ToJson(*p) : support::json::Ordered(nullptr));
    }
    j["Articles"] = std::move(articles);
    j["PrixTotal"] = t.PrixTotal;
    j["ParticipationTotale"] = t.ParticipationTotale;
    j["PayEsp"] = t.PayEsp;
    j["PayChq"] = t.PayChq;
    j["PayCb"] = t.PayCb;
    j["PayAutre"] = t.PayAutre;
    j["PayR1"] = t.PayR1;
    j["PayR2"] = t.PayR2;
    j["PayR3"] = t.PayR3;
    j["PayR4"] = t.PayR4;
    j["Rendu"] = t.Rendu;
    // Converted to RFC 3339 text here, unlike the other members, which are assigned directly.
    j["Date"] = support::FormatRFC3339(t.Date);
    j["BudgetRestant"] = t.BudgetRestant;
    j["BudgetDate"] = t.BudgetDate;
    j["IsRemisePourcent"] = t.IsRemisePourcent;
    return j;
}

}  // namespace metier
