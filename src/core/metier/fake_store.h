/*
 * Declares a concrete Store whose operations all end the process, so that code asking for a store
 * has an object to call before the real one is installed. It has no fields, hence no state to set
 * up and no order of calls to respect. The override marks make the compiler reject a signature
 * that no longer matches the one in Store, so a change there must be repeated here and in the
 * definitions.
 */
#pragma once

#include "core/metier/store.h"

namespace metier {

// The store in use until Setup installs the real one: every operation stops the
// process with its name followed by " unimplemented".
class FakeStore : public Store {
public:
    // A user given back is not yet accepted: the login compares its Password, a stored MD5 digest,
    // with the typed password itself.
    support::Result<User> Authenticate(const std::string& login, const std::string& password) override;
    // The result keeps a failed exchange (err) apart from a refusal (accepted false); the login
    // tests err first.
    AuthAPIResult AuthenticateAPI(const std::string& login, const std::string& password) override;
    // The answer picks the login path: true asks the server, false falls back on the local user.
    bool CheckConnect() override;
    support::Error CleanVentesEnCours(int64_t pdvID) override;
    support::Result<int64_t> CountVentes(int64_t pdvID) override;
    support::Result<int64_t> CreateTempVente(const Client& client) override;
    support::Result<int64_t> CreateTempVenteD(const VenteD& line) override;
    support::Error DeleteVente(int64_t venteID) override;
    // Both numbers are int64_t, so the compiler does not notice when sale and line are swapped.
    support::Error DeleteVenteD(int64_t venteID, int64_t lineID) override;
    support::Error Exec(const std::string& token) override;
    support::Result<std::vector<vente::Model>> GetAllVentes(int64_t pdvID) override;
    support::Result<std::vector<categorie::Categorie>> GetCategories() override;
    // The client comes first, then the point of sale; swapped arguments compile too.
    support::Result<Client> GetClient(int64_t clientID, int64_t pdvID) override;
    support::Result<std::vector<TensionInfo>> GetClientTension(int64_t clientID, const std::string& token) override;
    support::Result<std::string> GetLastVersion() override;
    support::Result<std::vector<int64_t>> GetParentCategories(int64_t categorieID) override;
    support::Result<Pdv> GetPdvByID(int64_t pdvID) override;
    support::Result<Produit> GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) override;
    support::Result<Produit> GetProduitByCode(const std::string& code, int64_t pdvID) override;
    support::Result<std::vector<VenteD>> GetVentesD(int64_t venteID) override;
    support::Result<std::vector<vente::Model>> GetVentesEnCours(int64_t pdvID) override;
    support::Error OpenTestDB(const std::string& dataPath) override;
    support::Result<int64_t> PostAPIVente(const vente::Model& sale, const std::vector<VenteD>& lines,
                                          const std::string& token) override;
    support::Error PostDBFiles(const std::string& dataPath, const std::string& token) override;
    support::Error PostEmailTicket(const Ticket& ticket, const std::string& token) override;
    support::Result<int64_t> PostLocalVente(const vente::Model& sale, const std::vector<VenteD>& lines,
                                            int64_t tempVenteID) override;
    support::Error PutClientEmail(int64_t clientID, const std::string& email, const std::string& token) override;
    support::Error ResetDB(const std::string& folder) override;
    void SetAPIURL(const std::string& url) override;
    support::Error SynchronizeVente(const std::string& token) override;
    support::Error UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) override;
    support::Error UpdateEmailClient(int64_t clientID, const std::string& email) override;
    // The new quantity comes before the line's number, unlike the calls that start with an
    // identifier.
    support::Error UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) override;
    // Each optional can be empty on its own, so the signature allows an amount, a percentage, both
    // or neither.
    support::Error UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent,
                                      int64_t lineID) override;
    support::Error UpdateTempVenteD(const VenteD& line) override;
};

}  // namespace metier
