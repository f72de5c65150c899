#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/categorie/categorie.h"
#include "core/metier/records.h"
#include "core/vente/model.h"
#include "support/error.h"

namespace metier {

// What AuthenticateAPI gives: the error is tested before accepted.
struct AuthAPIResult {
    User user;
    std::string token;
    bool accepted = false;
    support::Error err;
};

// How the sale core reaches the local database and the central server. Every
// operation may be called from several tasks at once.
class Store {
public:
    virtual ~Store() = default;

    virtual support::Result<User> Authenticate(const std::string& login, const std::string& password) = 0;
    virtual AuthAPIResult AuthenticateAPI(const std::string& login, const std::string& password) = 0;
    virtual bool CheckConnect() = 0;
    virtual support::Error CleanVentesEnCours(int64_t pdvID) = 0;
    virtual support::Result<int64_t> CountVentes(int64_t pdvID) = 0;
    // The finished sales of every point of sale not yet uploaded: what deleting
    // the database would lose. A store that cannot tell says so.
    virtual support::Result<int64_t> CountAllVentes() {
        return support::Fail(support::Error::New("comptage des ventes indisponible"));
    }
    virtual support::Result<int64_t> CreateTempVente(const Client& client) = 0;
    virtual support::Result<int64_t> CreateTempVenteD(const VenteD& line) = 0;
    virtual support::Error DeleteVente(int64_t venteID) = 0;
    virtual support::Error DeleteVenteD(int64_t venteID, int64_t lineID) = 0;
    virtual support::Error Exec(const std::string& token) = 0;
    virtual support::Result<std::vector<vente::Model>> GetAllVentes(int64_t pdvID) = 0;
    virtual support::Result<std::vector<categorie::Categorie>> GetCategories() = 0;
    virtual support::Result<Client> GetClient(int64_t clientID, int64_t pdvID) = 0;
    virtual support::Result<std::vector<TensionInfo>> GetClientTension(int64_t clientID, const std::string& token) = 0;
    virtual support::Result<std::string> GetLastVersion() = 0;
    virtual support::Result<std::vector<int64_t>> GetParentCategories(int64_t categorieID) = 0;
    virtual support::Result<Pdv> GetPdvByID(int64_t pdvID) = 0;
    virtual support::Result<Produit> GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) = 0;
    virtual support::Result<Produit> GetProduitByCode(const std::string& code, int64_t pdvID) = 0;
    virtual support::Result<std::vector<VenteD>> GetVentesD(int64_t venteID) = 0;
    virtual support::Result<std::vector<vente::Model>> GetVentesEnCours(int64_t pdvID) = 0;
    virtual support::Error OpenTestDB(const std::string& dataPath) = 0;
    virtual support::Result<int64_t> PostAPIVente(const vente::Model& sale, const std::vector<VenteD>& lines,
                                                  const std::string& token) = 0;
    virtual support::Error PostDBFiles(const std::string& dataPath, const std::string& token) = 0;
    virtual support::Error PostEmailTicket(const Ticket& ticket, const std::string& token) = 0;
    // Stores a finished sale with its lines under the next ticket number and, in
    // the same transaction, deletes the unfinished sale that held its basket
    // (tempVenteID; 0 when there is none). On error nothing is stored.
    virtual support::Result<int64_t> PostLocalVente(const vente::Model& sale, const std::vector<VenteD>& lines,
                                                    int64_t tempVenteID) = 0;
    virtual support::Error PutClientEmail(int64_t clientID, const std::string& email, const std::string& token) = 0;
    virtual support::Error ResetDB(const std::string& folder) = 0;
    virtual void SetAPIURL(const std::string& url) = 0;
    virtual support::Error SynchronizeVente(const std::string& token) = 0;
    virtual support::Error UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) = 0;
    virtual support::Error UpdateEmailClient(int64_t clientID, const std::string& email) = 0;
    virtual support::Error UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) = 0;
    virtual support::Error UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent,
                                              int64_t lineID) = 0;
    virtual support::Error UpdateTempVenteD(const VenteD& line) = 0;
};

}  // namespace metier
