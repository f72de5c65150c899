#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/categorie/categorie.h"
#include "core/client/tarif.h"
#include "core/paiement/paiement.h"
#include "support/chan.h"
#include "support/error.h"
#include "support/timeutil.h"

// The records that the sale core, the store, the printing service and the screens
// exchange. Money is in cents, quantities in grams for weighed products and units
// otherwise, percentages are whole numbers from 0 to 100. Their JSON forms live in
// core/metier/records_json.h, so that a file using a record needs no JSON parser.
namespace metier {

// A product as a basket line.
struct Produit {
    int64_t ID = 0;
    int64_t PdvID = 0;
    std::string Code;  // the entered code, in lower case
    std::string Nom;
    int64_t Quantite = 0;
    int64_t CategorieID = 0;
    std::string Categorie;
    int64_t PrixReelCentimes = 0;           // real price per unit or per kilogram
    int64_t ParticipationCentimes = 0;      // participation per unit or per kilogram, after tariffs
    std::optional<int64_t> RemiseMontant;   // unit amount charged after a discount
    std::optional<int64_t> RemisePourcent;  // discount in percent
    int64_t Montant = 0;                    // unit amount charged
    bool DlcReq = false;
    bool SousTension = false;
    int64_t Unite = 0;
    std::string DLC;   // earliest use-by date, DD/MM/YYYY, or empty
    std::string DLUO;  // earliest best-before date, DD/MM/YYYY, or empty
    bool VenduPoids = false;
    std::string Fourn;
    int64_t FournPart = 0;
    int64_t PartPourcent = 0;
    int64_t Poids = 0;
    int64_t Stock = 0;
    int64_t TarifApplique = 0;  // 0, or 1 + the position of the client tariff applied
    bool Solidaire = false;
    int64_t VenteDID = 0;  // id of the stored line

    // The quota this line took from the client tariff TarifApplique names (grams or
    // units), so that a removal gives back exactly that. Not in JSON.
    int64_t quotaUtilise = 0;
};

// A stored sale line (table vente_d).
struct VenteD {
    int64_t ID = 0;
    int64_t Vid = 0;
    int64_t ProduitID = 0;
    std::string CodeProduit;
    int64_t Quantite = 0;
    int64_t Prix = 0;
    int64_t Participation = 0;
    std::optional<int64_t> RemiseMontant;
    std::optional<int64_t> RemisePourcent;
    int64_t PartPourcent = 0;
};

// A point of sale.
struct Pdv {
    int64_t ID = 0;
    std::string Nom;
    std::string Ligne1;
    std::string Ligne2;
    std::string CP;
    std::string Ville;
    std::string Tel;
    std::string Mail;
    bool Bloque = false;  // a basket over budget cannot be paid
    bool Attente = false;
    bool Mixte = false;
    int64_t LastTicket = 0;
    std::string MpR1;
    std::string MpR2;
    std::string MpR3;
    std::string MpR4;
    bool Regroupe = false;  // ticket lines grouped by category

    // The labels of the four reserved payment modes.
    paiement::Libelles Libelles() const { return paiement::Libelles{{MpR1, MpR2, MpR3, MpR4}}; }
};

// A till user.
struct User {
    int64_t ID = 0;
    std::string Login;
    std::string Password;  // stored MD5 digest (hex); after an offline login, the typed password
    int64_t PdvID = 0;
    std::string Nom;
    std::string Prenom;
};

// One earlier purchase of a product under tension.
struct TensionInfo {
    int64_t ProduitID = 0;
    support::Time Jour;
    int64_t QteTotale = 0;  // grams for a weighed product, else units
};

// The warning raised when a product under tension enters the basket.
struct TensionAlert {
    std::string ProduitNom;
    bool VenduPoids = false;
    bool Checked = false;  // the client's history was fetched
    bool Found = false;    // the history holds this product
    std::vector<TensionInfo> Infos;

    // The banner's title and detail texts.
    std::string Title() const;
    std::string Detail() const;
};

// What a client's tension history holds for one product.
struct TensionLookup {
    std::vector<TensionInfo> infos;  // in the server's order
    bool checked = false;            // the history was fetched
    bool found = false;              // it holds the product
};

// The empty signal of the basket screen's channels (basket changed, totals).
struct ScreenSignal {};

// A category as the reference download receives and stores it.
struct Categorie {
    int64_t ID = 0;
    std::string Libelle;
    int64_t ParentID = 0;
    int64_t Stats = 0;
};

// A product code as downloaded.
struct Code {
    std::string Value;
    int64_t ProduitID = 0;
};

// A client's basket.
struct Panier {
    std::vector<std::shared_ptr<Produit>> Produits;
    int64_t ParticipationTotale = 0;
    int64_t RealPriceTotal = 0;
    std::vector<std::shared_ptr<Produit>> SearchResults;
    bool IsFiltered = false;
    int64_t VenteID = 0;
    std::shared_ptr<metier::TensionAlert> TensionAlert;
    support::Error TotalErr;  // set while the totals do not fit (CalculateTotal)

    // The basket's rules (panier.cpp). The channels are the basket screen's, all
    // unbuffered: each send waits for the screen's task.
    support::Error AddPanier(const std::string& code, const std::string& quantite, const std::string& remise,
                             bool confirmed, support::Chan<ScreenSignal>* panierChan,
                             support::Chan<ScreenSignal>* totalChan, support::Chan<std::string>* messageChan);
    support::Error RemoveProduitByIndex(int64_t index, support::Chan<ScreenSignal>* panierChan,
                                        support::Chan<ScreenSignal>* totalChan);
    void SearchProduits(const std::string& text);
    void ResetFiltre();
    // Recomputes both totals. When a line's amount or a sum does not fit in 64
    // bits of cents, gives ErrMontantHorsLimites and keeps it in TotalErr, with
    // both totals at the largest amount (a sale that no payment covers).
    support::Error CalculateTotal();
    support::Error GetProduits();
};

// The client of a sale. Copying takes the source's tension lock.
struct Client {
    int64_t ID = 0;
    std::string Nom;
    std::string Prenom;
    std::string Email;
    int64_t Solde = 0;
    support::Time Dated;
    support::Time Datef;
    int64_t Beneficiaire = 0;
    std::string Organization;
    std::string DernierPassage;  // DD.MM.YY, or empty
    bool Solidaire = false;
    int64_t TauxSolidaire = 0;
    int64_t PdvID = 0;
    std::string Message;
    std::shared_ptr<metier::Panier> Panier = std::make_shared<metier::Panier>();
    std::vector<client::Tarif> Tarifs;
    std::vector<paiement::Model> Paiements;
    bool BudgetDepasse = false;

    Client() = default;
    Client(const Client& other);
    Client& operator=(const Client& other);

    // Payments of the current sale, one per mode; the label names the mode under
    // the current point of sale's labels, the text is an amount in euros.
    support::Error AddPaiement(const std::string& label, const std::string& montant);
    // Whether the amount goes beyond what is still due (cash never does).
    support::Result<bool> PaiementExcedentaire(const std::string& label, const std::string& montant);
    // Removes the payment at that position; a position outside the list changes nothing.
    void DeletePaiement(int64_t index);
    int64_t GetTotalPaiements() const;
    // What remains due, never below 0.
    int64_t GetRestantDu() const;
    // The change, or none while the payments fall short of the amount due.
    std::optional<int64_t> GetRendu() const;
    // Solde minus the basket's participation total (may be negative);
    // ErrMontantHorsLimites when that does not fit in 64 bits of cents.
    support::Result<int64_t> GetSolde() const;

    // Budget and totals after a change of the basket (clients.cpp, panier.cpp).
    void CheckBudget();
    void RefreshPanier();
    int64_t VisiblePanierLength() const;
    // What the fetched tension history holds for a product (tension.cpp).
    TensionLookup TensionFor(int64_t produitID) const;

    // Puts the tariffs back as they were loaded (quotas whole again) and forgets the
    // quota recorded on the basket's lines, before the lines are priced again in
    // order (see ApplyTarifs).
    void ResetQuotas();
    // The tariffs as loaded again, without touching the basket's lines.
    void ResetTarifs();

    // The tension history, read and written under the client's own lock.
    mutable std::mutex tensionMu;
    std::optional<std::map<int64_t, std::vector<TensionInfo>>> tensionInfos;
    bool tensionChecked = false;

    // Tarifs as the store gave them, kept from the first use of a quota on.
    std::optional<std::vector<client::Tarif>> tarifsCharges;
};

// The receipt of a finished sale.
struct Ticket {
    int64_t VenteID = 0;
    int64_t ClientID = 0;
    std::string ClientInitiales;
    std::string ClientEmail;
    int64_t PdvID = 0;
    std::string PdvNom;
    std::string PdvAdresse;
    std::string PdvCP;
    std::string PdvVille;
    std::string PdvTel;
    std::string PdvMail;
    int64_t PdvLastTicket = 0;
    std::string Hote;
    std::vector<std::shared_ptr<const Produit>> Articles;  // copies of the basket's lines, never shared with it
    int64_t PrixTotal = 0;
    int64_t ParticipationTotale = 0;
    int64_t PayEsp = 0;
    int64_t PayChq = 0;
    int64_t PayCb = 0;
    int64_t PayAutre = 0;
    int64_t PayR1 = 0;
    int64_t PayR2 = 0;
    int64_t PayR3 = 0;
    int64_t PayR4 = 0;
    paiement::Libelles Libelles;  // not in JSON
    int64_t Rendu = 0;
    support::Time Date;
    int64_t BudgetRestant = 0;
    int64_t BudgetDate = 0;  // 0 neither, 1 the budget, 2 budget and date
    bool IsRemisePourcent = false;
    std::optional<std::vector<categorie::Groupe<std::shared_ptr<const Produit>>>> Groupes;  // not in JSON
};

}  // namespace metier
