#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/store.h"

namespace testsupport {

// A Store held in memory for the sale core's tests. Tests fill it with the Add
// methods, make operations fail with FailOn, and read back what the sale core
// stored. Every operation records its name in Calls(). Safe to use from several
// threads at once.
class MemoryStore : public metier::Store {
public:
    // A sale held by the store, finished (Ticket above 0) or not, with its lines.
    struct Sale {
        vente::Model model;
        std::vector<metier::VenteD> lines;
    };

    // Reference data.
    void AddPdv(const metier::Pdv& pdv);
    void AddUser(const metier::User& user);
    void AddClient(const metier::Client& client);  // keyed by ID and PdvID, with its Tarifs
    // A product of its PdvID, reached by its id and by each of the codes.
    void AddProduit(const metier::Produit& produit, const std::vector<std::string>& codes = {});
    void RemoveProduit(int64_t produitID);
    void AddCategorie(const categorie::Categorie& categorie);

    // Server side.
    void SetConnected(bool connected);
    void SetAuthAPI(metier::AuthAPIResult result);
    void SetLastVersion(std::string version);
    void SetTension(int64_t clientID, std::vector<metier::TensionInfo> infos);

    // Every later call of the named operation fails with err (a no-result operation
    // returns it, a result operation gives it as its error).
    void FailOn(const std::string& operation, support::Error err);
    void ClearFailures();

    // What happened.
    std::vector<std::string> Calls() const;
    int CallCount(const std::string& operation) const;
    void ClearCalls();
    std::string APIURL() const;
    std::optional<Sale> GetSale(int64_t venteID) const;
    std::optional<metier::VenteD> GetLine(int64_t lineID) const;
    std::optional<metier::Client> StoredClient(int64_t clientID, int64_t pdvID) const;
    std::vector<metier::Ticket> EmailedTickets() const;

    // Store.
    support::Result<metier::User> Authenticate(const std::string& login, const std::string& password) override;
    metier::AuthAPIResult AuthenticateAPI(const std::string& login, const std::string& password) override;
    bool CheckConnect() override;
    support::Error CleanVentesEnCours(int64_t pdvID) override;
    support::Result<int64_t> CountVentes(int64_t pdvID) override;
    support::Result<int64_t> CountAllVentes() override;
    support::Result<int64_t> CreateTempVente(const metier::Client& client) override;
    support::Result<int64_t> CreateTempVenteD(const metier::VenteD& line) override;
    support::Error DeleteVente(int64_t venteID) override;
    support::Error DeleteVenteD(int64_t venteID, int64_t lineID) override;
    support::Error Exec(const std::string& token) override;
    support::Result<std::vector<vente::Model>> GetAllVentes(int64_t pdvID) override;
    support::Result<std::vector<categorie::Categorie>> GetCategories() override;
    support::Result<metier::Client> GetClient(int64_t clientID, int64_t pdvID) override;
    support::Result<std::vector<metier::TensionInfo>> GetClientTension(int64_t clientID,
                                                                       const std::string& token) override;
    support::Result<std::string> GetLastVersion() override;
    support::Result<std::vector<int64_t>> GetParentCategories(int64_t categorieID) override;
    support::Result<metier::Pdv> GetPdvByID(int64_t pdvID) override;
    support::Result<metier::Produit> GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) override;
    support::Result<metier::Produit> GetProduitByCode(const std::string& code, int64_t pdvID) override;
    support::Result<std::vector<metier::VenteD>> GetVentesD(int64_t venteID) override;
    support::Result<std::vector<vente::Model>> GetVentesEnCours(int64_t pdvID) override;
    support::Error OpenTestDB(const std::string& dataPath) override;
    support::Result<int64_t> PostAPIVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                          const std::string& token) override;
    support::Error PostDBFiles(const std::string& dataPath, const std::string& token) override;
    support::Error PostEmailTicket(const metier::Ticket& ticket, const std::string& token) override;
    support::Result<int64_t> PostLocalVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                            int64_t tempVenteID) override;
    support::Error PutClientEmail(int64_t clientID, const std::string& email, const std::string& token) override;
    support::Error ResetDB(const std::string& folder) override;
    void SetAPIURL(const std::string& url) override;
    support::Error SynchronizeVente(const std::string& token) override;
    support::Error UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) override;
    support::Error UpdateEmailClient(int64_t clientID, const std::string& email) override;
    support::Error UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) override;
    support::Error UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent,
                                      int64_t lineID) override;
    support::Error UpdateTempVenteD(const metier::VenteD& line) override;

private:
    // Records the call and gives the failure set for it, if any. mu_ is held.
    support::Error Enter(const char* operation);
    metier::VenteD* FindLine(int64_t lineID);
    support::Result<metier::Produit> ProduitLocked(int64_t produitID, int64_t pdvID, const std::string& code) const;

    mutable std::mutex mu_;
    std::map<int64_t, metier::Pdv> pdvs_;
    std::map<std::string, metier::User> users_;
    std::map<std::pair<int64_t, int64_t>, metier::Client> clients_;
    std::map<int64_t, metier::Produit> produits_;
    std::map<std::string, int64_t> codes_;
    std::vector<categorie::Categorie> categories_;
    bool connected_ = true;
    metier::AuthAPIResult authAPI_;
    std::string lastVersion_;
    std::map<int64_t, std::vector<metier::TensionInfo>> tension_;
    std::map<std::string, support::Error> failures_;
    std::vector<std::string> calls_;
    std::string apiURL_;
    std::map<int64_t, Sale> sales_;
    std::map<int64_t, int64_t> ticketCounter_;
    std::vector<metier::Ticket> emailed_;
    int64_t nextSaleID_ = 1;
    int64_t nextLineID_ = 1;
};

}  // namespace testsupport
