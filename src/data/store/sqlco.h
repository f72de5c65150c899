#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metier/store.h"
#include "data/store/errors.h"
#include "data/store/sqldb.h"

namespace store {

// The database file's name, in the data folder (or its "test" subfolder).
inline constexpr std::string_view kDBFileName = "caisse.db";
// The name a database that failed to migrate is set aside under.
inline constexpr std::string_view kCrashDBFileName = "crash_caisse.db";
// What a crash copy's name is prefixed with once its sales are all in the live
// file but it refused their removal: recovery no longer reads it.
inline constexpr std::string_view kImportedCopyPrefix = "imported_";
// The schema version that Migrate brings a file to.
inline constexpr int kSchemaVersion = 10;

// The migrations: entry n brings a file to schema version n.
extern const std::array<std::string_view, kSchemaVersion + 1> migrationChanges;

// The store of the till over the local SQLite database. The handle is read once
// by each operation when it starts and is replaced (test mode) or closed (reset)
// as one indivisible value, so an operation uses either the old or the new
// handle; a handle's connections are closed once their last user gives them back.
class Sqlco final : public metier::Store {
public:
    Sqlco() = default;
    explicit Sqlco(std::shared_ptr<sql::DB> db) : db_(std::move(db)) {}
    Sqlco(const Sqlco&) = delete;
    Sqlco& operator=(const Sqlco&) = delete;

    // The database handle in use, or null.
    std::shared_ptr<sql::DB> DB() const { return db_.load(); }
    // The API base kept by SetAPIURL.
    std::string APIURL() const;

    // Brings the database to the current schema version.
    support::Error Migrate();
    // Drops the eight reference tables.
    support::Error DeleteTables();

    support::Result<std::vector<client::Tarif>> GetClientTarifs(int64_t clientID);
    support::Result<std::string> GetCategoryName(int64_t categorieID);

    // Reference-data reads.
    support::Result<metier::User> Authenticate(const std::string& login, const std::string& password) override;
    support::Result<metier::Pdv> GetPdvByID(int64_t pdvID) override;
    support::Result<metier::Client> GetClient(int64_t clientID, int64_t pdvID) override;
    support::Error UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) override;
    support::Error UpdateEmailClient(int64_t clientID, const std::string& email) override;
    support::Result<metier::Produit> GetProduitByCode(const std::string& code, int64_t pdvID) override;
    support::Result<metier::Produit> GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) override;
    support::Result<std::vector<categorie::Categorie>> GetCategories() override;
    support::Result<std::vector<int64_t>> GetParentCategories(int64_t categorieID) override;

    // Sales storage.
    support::Result<int64_t> CreateTempVente(const metier::Client& client) override;
    support::Result<int64_t> CreateTempVenteD(const metier::VenteD& line) override;
    support::Error UpdateTempVenteD(const metier::VenteD& line) override;
    support::Error UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) override;
    support::Error UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent,
                                      int64_t lineID) override;
    support::Error DeleteVenteD(int64_t venteID, int64_t lineID) override;
    support::Error DeleteVente(int64_t venteID) override;
    support::Error CleanVentesEnCours(int64_t pdvID) override;
    support::Result<std::vector<vente::Model>> GetVentesEnCours(int64_t pdvID) override;
    support::Result<std::vector<metier::VenteD>> GetVentesD(int64_t venteID) override;
    support::Result<int64_t> PostLocalVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                            int64_t tempVenteID) override;
    support::Result<int64_t> CountVentes(int64_t pdvID) override;
    support::Result<int64_t> CountAllVentes() override;
    support::Result<std::vector<vente::Model>> GetAllVentes(int64_t pdvID) override;

    // The database file.
    support::Error OpenTestDB(const std::string& dataPath) override;
    support::Error ResetDB(const std::string& folder) override;

    // Server operations.
    metier::AuthAPIResult AuthenticateAPI(const std::string& login, const std::string& password) override;
    bool CheckConnect() override;
    support::Error Exec(const std::string& token) override;
    support::Result<std::vector<metier::TensionInfo>> GetClientTension(int64_t clientID,
                                                                       const std::string& token) override;
    support::Result<std::string> GetLastVersion() override;
    support::Result<int64_t> PostAPIVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                          const std::string& token) override;
    support::Error PostDBFiles(const std::string& dataPath, const std::string& token) override;
    support::Error PostEmailTicket(const metier::Ticket& ticket, const std::string& token) override;
    support::Error PutClientEmail(int64_t clientID, const std::string& email, const std::string& token) override;
    void SetAPIURL(const std::string& url) override;
    // One upload pass. A pass started after StopUploads sends nothing; one under
    // way takes no sale after it.
    support::Error SynchronizeVente(const std::string& token) override;

    // Stops the uploads for good: no sale is taken for upload after this call,
    // which returns once the passes under way have settled the sale each was
    // sending (bounded by the request time-out). Called before closing the
    // database at shutdown.
    void StopUploads();

private:
    // Puts another handle in place and gives back the one it replaces.
    std::shared_ptr<sql::DB> SwapDB(std::shared_ptr<sql::DB> db) { return db_.exchange(std::move(db)); }
    // The handle for one operation, or ErrDBNil.
    support::Result<std::shared_ptr<sql::DB>> Handle() const;

    class UploadPass;
    bool StopRequested() const;

    std::atomic<std::shared_ptr<sql::DB>> db_;
    std::atomic<std::shared_ptr<const std::string>> apiURL_;

    mutable std::mutex uploadMu_;
    std::condition_variable uploadCv_;
    bool uploadsStopped_ = false;
    int uploadsRunning_ = 0;
};

// Opens "caisse.db" of the data folder and runs the schema script.
support::Result<std::shared_ptr<Sqlco>> OpenDB(const std::string& dataPath);
// Copies a database file that may be in use into dst through SQLite (the
// copier that the configuration's data-folder move uses).
support::Error CopyDatabaseFile(const std::string& src, const std::string& dst);
// Closes the store's handle; "DB nil" when it has none.
support::Error CloseDB(Sqlco& s);
// Brings one database to the current schema version.
support::Error MigrateDB(sql::DB& db);
// Sets "caisse.db" of the data folder aside as "crash_caisse.db", keeping an
// earlier crash copy under a name of its own.
support::Error SaveErrorDBFile(const std::string& dataPath);
// Renames a crash copy (with its log and journal) to a free name that recovery
// does not read, "imported_crash_caisse.db" for "crash_caisse.db"; gives the
// new path.
support::Result<std::string> SetImportedCopyAside(const std::string& copy);

}  // namespace store
