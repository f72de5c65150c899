/*
 * Answers the sale core's store calls from maps kept behind one mutex. A store operation locks,
 * then goes through Enter, which records its name and gives the failure set for it; an operation
 * that hands this failure back does so before touching the data. Unfinished sales are those with
 * Ticket 0. Posting adds a finished sale under a new id with the next ticket number, and erases
 * the temporary sale the caller names. The methods that fill the store or read it back for a test
 * skip Enter, so they are not recorded and FailOn has no effect on them.
 */
#include "testsupport/memory_store.h"

#include <algorithm>
#include <set>

#include "core/metier/errors.h"
#include "support/gofmt.h"
#include "support/timeutil.h"

namespace testsupport {

using metier::VenteD;

// --- Filling and reading back ---

// A point of sale comes with its ticket counter, as the reference download
// makes it: a sale of a point of sale without one is refused.
void MemoryStore::AddPdv(const metier::Pdv& pdv) {
    std::lock_guard lk(mu_);
    pdvs_[pdv.ID] = pdv;
    // A missing counter is created at 0, and the larger value wins, so adding a point of sale
    // again never takes numbers back: with the counter at 12 and a LastTicket of 10, it stays at
    // 12 and the next sale gets 13.
    int64_t& counter = ticketCounter_[pdv.ID];
    counter = std::max(counter, pdv.LastTicket);
}

void MemoryStore::AddUser(const metier::User& user) {
    std::lock_guard lk(mu_);
    users_[user.Login] = user;
}

void MemoryStore::AddClient(const metier::Client& client) {
    std::lock_guard lk(mu_);
    clients_[{client.ID, client.PdvID}] = client;
}

void MemoryStore::AddProduit(const metier::Produit& produit, const std::vector<std::string>& codes) {
    std::lock_guard lk(mu_);
    produits_[produit.ID] = produit;
    for (const auto& c : codes) {
        // A code leads to one product across all points of sale; adding it again moves it to the
        // later product.
        codes_[c] = produit.ID;
    }
}

void MemoryStore::RemoveProduit(int64_t produitID) {
    std::lock_guard lk(mu_);
    // The product's codes stay in codes_: a later lookup by code still finds the id, then fails in
    // ProduitLocked with ErrNoProduit.
    produits_.erase(produitID);
}

void MemoryStore::AddCategorie(const categorie::Categorie& categorie) {
    std::lock_guard lk(mu_);
    // Kept in the order added, with no check for duplicates; a lookup by ID takes the first match.
    categories_.push_back(categorie);
}

void MemoryStore::SetConnected(bool connected) {
    std::lock_guard lk(mu_);
    connected_ = connected;
}

void MemoryStore::SetAuthAPI(metier::AuthAPIResult result) {
    std::lock_guard lk(mu_);
    authAPI_ = std::move(result);
}

void MemoryStore::SetLastVersion(std::string version) {
    std::lock_guard lk(mu_);
    lastVersion_ = std::move(version);
}

void MemoryStore::SetTension(int64_t clientID, std::vector<metier::TensionInfo> infos) {
    std::lock_guard lk(mu_);
    tension_[clientID] = std::move(infos);
}

void MemoryStore::FailOn(const std::string& operation, support::Error err) {
    std::lock_guard lk(mu_);
    // The name must match the string the operation passes to Enter, letter for letter. Setting a
    // second error for the same operation replaces the first.
    failures_[operation] = std::move(err);
}

void MemoryStore::ClearFailures() {
    std::lock_guard lk(mu_);
    failures_.clear();
}

std::vector<std::string> MemoryStore::Calls() const {
    std::lock_guard lk(mu_);
    return calls_;
}

int MemoryStore::CallCount(const std::string& operation) const {
    std::lock_guard lk(mu_);
    return static_cast<int>(std::ranges::count(calls_, operation));
}

void MemoryStore::ClearCalls() {
    std::lock_guard lk(mu_);
    calls_.clear();
}

std::string MemoryStore::APIURL() const {
    std::lock_guard lk(mu_);
    return apiURL_;
}

std::optional<MemoryStore::Sale> MemoryStore::GetSale(int64_t venteID) const {
    std::lock_guard lk(mu_);
    const auto it = sales_.find(venteID);
    if (it == sales_.end()) {
        return std::nullopt;
    }
    // A copy, so the caller can keep reading it once the lock is released, even if the sale is
    // then changed or erased.
    return it->second;
}

std::optional<VenteD> MemoryStore::GetLine(int64_t lineID) const {
    std::lock_guard lk(mu_);
    // Line ids come from one counter for all sales, so an id is enough to find a line, whether its
    // sale is finished or not.
    for (const auto& [id, sale] : sales_) {
        for (const auto& l : sale.lines) {
            if (l.ID == lineID) {
                return l;
            }
        }
    }
    return std::nullopt;
}

std::optional<metier::Client> MemoryStore::StoredClient(int64_t clientID, int64_t pdvID) const {
    std::lock_guard lk(mu_);
    const auto it = clients_.find({clientID, pdvID});
    if (it == clients_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<metier::Ticket> MemoryStore::EmailedTickets() const {
    std::lock_guard lk(mu_);
    return emailed_;
}

support::Error MemoryStore::Enter(const char* operation) {
    // Recorded before the failure is looked up, so a call made to fail still counts in Calls and
    // CallCount.
    calls_.emplace_back(operation);
    const auto it = failures_.find(operation);
    return it == failures_.end() ? support::Error{} : it->second;
}

// The caller holds mu_ and must be done with the pointer before releasing it, since adding or
// erasing lines in that sale can invalidate it. Null when no sale has the line.
VenteD* MemoryStore::FindLine(int64_t lineID) {
    for (auto& [id, sale] : sales_) {
        for (auto& l : sale.lines) {
            if (l.ID == lineID) {
                return &l;
            }
        }
    }
    return nullptr;
}

// --- Store ---

support::Result<metier::User> MemoryStore::Authenticate(const std::string& login, const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("Authenticate")) {
        return support::Fail(err);
    }
    // The login alone picks the user; the password plays no part in this store.
    const auto it = users_.find(login);
    if (it == users_.end()) {
        return support::Fail(support::Error::New("aucun utilisateur trouvé"));
    }
    return it->second;
}

metier::AuthAPIResult MemoryStore::AuthenticateAPI(const std::string&, const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("AuthenticateAPI")) {
        // This operation returns no Result, so the failure travels in the error field of its own
        // result type.
        return metier::AuthAPIResult{{}, {}, false, err};
    }
    return authAPI_;
}

bool MemoryStore::CheckConnect() {
    std::lock_guard lk(mu_);
    // Called only to record the name: a bool has no room for the error, so FailOn changes nothing
    // here and SetConnected decides the answer.
    Enter("CheckConnect");
    return connected_;
}

support::Error MemoryStore::CleanVentesEnCours(int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("CleanVentesEnCours")) {
        return err;
    }
    // All three conditions are needed: a sale with a single line survives, and so does an empty
    // one of another point of sale.
    std::erase_if(sales_, [&](const auto& kv) {
        const Sale& s = kv.second;
        return s.model.PdvID == pdvID && s.model.Ticket == 0 && s.lines.empty();
    });
    return {};
}

support::Result<int64_t> MemoryStore::CountVentes(int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("CountVentes")) {
        return support::Fail(err);
    }
    return static_cast<int64_t>(std::ranges::count_if(
        sales_, [&](const auto& kv) { return kv.second.model.PdvID == pdvID && kv.second.model.Ticket > 0; }));
}

support::Result<int64_t> MemoryStore::CountAllVentes() {
    std::lock_guard lk(mu_);
    if (auto err = Enter("CountAllVentes")) {
        return support::Fail(err);
    }
    return static_cast<int64_t>(
        std::ranges::count_if(sales_, [](const auto& kv) { return kv.second.model.Ticket > 0; }));
}

support::Result<int64_t> MemoryStore::CreateTempVente(const metier::Client& client) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("CreateTempVente")) {
        return support::Fail(err);
    }
    Sale s;
    // Temporary and finished sales share this counter, so no two sales get the same id. In a new
    // store, the first basket is 1 and, posted straight away, becomes sale 2.
    s.model.ID = nextSaleID_++;
    s.model.PdvID = client.PdvID;
    s.model.ClientID = client.ID;
    s.model.Date = support::Now();
    sales_[s.model.ID] = s;
    return s.model.ID;
}

support::Result<int64_t> MemoryStore::CreateTempVenteD(const VenteD& line) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("CreateTempVenteD")) {
        return support::Fail(err);
    }
    const auto it = sales_.find(line.Vid);
    if (it == sales_.end()) {
        return support::Fail(support::Errorf("vente %d introuvable", line.Vid));
    }
    // The ID the caller put in the line is ignored. The stored copy gets the next one, which is
    // returned so that later updates and deletions can name the line.
    VenteD stored = line;
    stored.ID = nextLineID_++;
    it->second.lines.push_back(stored);
    return stored.ID;
}

support::Error MemoryStore::DeleteVente(int64_t venteID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("DeleteVente")) {
        return err;
    }
    sales_.erase(venteID);
    return {};
}

support::Error MemoryStore::DeleteVenteD(int64_t venteID, int64_t lineID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("DeleteVenteD")) {
        return err;
    }
    const auto it = sales_.find(venteID);
    // An unknown sale or line is not an error, so deleting twice gives the same result as deleting
    // once.
    if (it != sales_.end()) {
        std::erase_if(it->second.lines, [&](const VenteD& l) { return l.ID == lineID; });
    }
    return {};
}

support::Error MemoryStore::Exec(const std::string&) {
    std::lock_guard lk(mu_);
    return Enter("Exec");
}

support::Result<std::vector<vente::Model>> MemoryStore::GetAllVentes(int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetAllVentes")) {
        return support::Fail(err);
    }
    std::vector<vente::Model> out;
    // The map is ordered by id and ids only grow, so the sales come out oldest first.
    // FinishAndReadStored counts on this when it takes the last one.
    for (const auto& [id, s] : sales_) {
        if (s.model.PdvID == pdvID && s.model.Ticket > 0) {
            out.push_back(s.model);
        }
    }
    return out;
}

support::Result<std::vector<categorie::Categorie>> MemoryStore::GetCategories() {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetCategories")) {
        return support::Fail(err);
    }
    return categories_;
}

support::Result<metier::Client> MemoryStore::GetClient(int64_t clientID, int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetClient")) {
        return support::Fail(err);
    }
    const auto it = clients_.find({clientID, pdvID});
    if (it == clients_.end()) {
        return support::Fail(metier::ErrNoClient);
    }
    // A stored client without a name is a read failure for the SQLite store.
    if (it->second.Nom.empty()) {
        return support::Fail(support::Error::New("erreur de récupération client"));
    }
    metier::Client c = it->second;
    // The order in which the tariff rules look for a match.
    std::ranges::stable_sort(c.Tarifs, [](const client::Tarif& a, const client::Tarif& b) {
        // Larger values come first, and a key decides only when those before it are equal:
        // ClientID 7 with CategorieID 0 goes ahead of ClientID 0 with CategorieID 9. The sort is
        // stable, so equal rules keep their stored order.
        if (a.ClientID != b.ClientID) {
            return a.ClientID > b.ClientID;
        }
        if (a.CategorieID != b.CategorieID) {
            return a.CategorieID > b.CategorieID;
        }
        return a.Produit > b.Produit;
    });
    // Each call gives a new, empty basket. Panier is a shared pointer, so a plain copy would leave
    // the callers sharing the basket of the stored client.
    c.Panier = std::make_shared<metier::Panier>();
    c.Paiements.clear();
    c.BudgetDepasse = false;
    return c;
}

support::Result<std::vector<metier::TensionInfo>> MemoryStore::GetClientTension(int64_t clientID, const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetClientTension")) {
        return support::Fail(err);
    }
    const auto it = tension_.find(clientID);
    // A client without any tension set gets an empty list, not an error.
    return it == tension_.end() ? std::vector<metier::TensionInfo>{} : it->second;
}

support::Result<std::string> MemoryStore::GetLastVersion() {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetLastVersion")) {
        return support::Fail(err);
    }
    return lastVersion_;
}

support::Result<std::vector<int64_t>> MemoryStore::GetParentCategories(int64_t categorieID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetParentCategories")) {
        return support::Fail(err);
    }
    std::vector<int64_t> out;
    // Guards against a chain that loops: if 5 and 3 are each other's parent, starting from 5 gives
    // {3, 5} and the walk ends when 5 comes round again.
    std::set<int64_t> seen;
    int64_t id = categorieID;
    while (id != 0 && seen.insert(id).second) {
        const auto it = std::ranges::find_if(categories_, [&](const auto& c) { return c.ID == id; });
        if (it == categories_.end()) {
            break;
        }
        // The parent is added before it is looked up, and the starting category is left out. With
        // 5 under 3 and 3 under 0, category 5 gives {3, 0}; if 3 is not in the store, the result
        // is {3}. An unknown starting category gives an empty list.
        out.push_back(it->ParentID);
        id = it->ParentID;
    }
    return out;
}

support::Result<metier::Pdv> MemoryStore::GetPdvByID(int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetPdvByID")) {
        return support::Fail(err);
    }
    const auto it = pdvs_.find(pdvID);
    if (it == pdvs_.end()) {
        return support::Fail(support::Error::New("erreur de récupération des informations du PDV"));
    }
    return it->second;
}

// mu_ must already be held. GetProduit and GetProduitByCode lock once and share this lookup;
// locking again here would lock a non-recursive mutex twice.
support::Result<metier::Produit> MemoryStore::ProduitLocked(int64_t produitID, int64_t pdvID,
                                                            const std::string& code) const {
    const auto it = produits_.find(produitID);
    // A product of another point of sale is reported just like an unknown id.
    if (it == produits_.end() || it->second.PdvID != pdvID) {
        return support::Fail(metier::ErrNoProduit);
    }
    // The label comes from the categories; a product whose category is missing
    // cannot be sold.
    const auto cat = std::ranges::find_if(categories_, [&](const auto& c) { return c.ID == it->second.CategorieID; });
    if (cat == categories_.end()) {
        return support::Fail(support::Error::New("categorie introuvable"));
    }
    metier::Produit p = it->second;
    p.Categorie = cat->Libelle;
    p.Code = code;
    // The fields that belong to a basket line start over, whatever AddProduit was given: one unit,
    // no discount, no amount and no stored line. The stored product serves as a template and is
    // not changed.
    p.Quantite = 1;
    p.RemiseMontant.reset();
    p.RemisePourcent.reset();
    p.Montant = 0;
    p.TarifApplique = 0;
    p.VenteDID = 0;
    p.quotaUtilise = 0;
    return p;
}

support::Result<metier::Produit> MemoryStore::GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetProduit")) {
        return support::Fail(err);
    }
    // The code is only copied into the result; it is not checked against codes_.
    return ProduitLocked(produitID, pdvID, code);
}

support::Result<metier::Produit> MemoryStore::GetProduitByCode(const std::string& code, int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetProduitByCode")) {
        return support::Fail(err);
    }
    const auto it = codes_.find(code);
    if (it == codes_.end()) {
        return support::Fail(metier::ErrNoProduit);
    }
    return ProduitLocked(it->second, pdvID, code);
}

support::Result<std::vector<VenteD>> MemoryStore::GetVentesD(int64_t venteID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetVentesD")) {
        return support::Fail(err);
    }
    const auto it = sales_.find(venteID);
    // An unknown sale reads as one without lines, whereas CreateTempVenteD refuses to add a line
    // to it.
    return it == sales_.end() ? std::vector<VenteD>{} : it->second.lines;
}

support::Result<std::vector<vente::Model>> MemoryStore::GetVentesEnCours(int64_t pdvID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("GetVentesEnCours")) {
        return support::Fail(err);
    }
    std::vector<vente::Model> out;
    for (const auto& [id, s] : sales_) {
        // Lines are not looked at, so a sale that has none yet is listed too, until
        // CleanVentesEnCours removes it.
        if (s.model.PdvID == pdvID && s.model.Ticket == 0) {
            out.push_back(s.model);
        }
    }
    return out;
}

support::Error MemoryStore::OpenTestDB(const std::string&) {
    std::lock_guard lk(mu_);
    return Enter("OpenTestDB");
}

support::Result<int64_t> MemoryStore::PostAPIVente(const vente::Model& sale, const std::vector<VenteD>&,
                                                   const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("PostAPIVente")) {
        return support::Fail(err);
    }
    // Stands in for the server by giving back the sale's own ticket number. Nothing is stored, so
    // a test sees this call only through Calls.
    return sale.Ticket;
}

support::Error MemoryStore::PostDBFiles(const std::string&, const std::string&) {
    std::lock_guard lk(mu_);
    return Enter("PostDBFiles");
}

support::Error MemoryStore::PostEmailTicket(const metier::Ticket& ticket, const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("PostEmailTicket")) {
        return err;
    }
    emailed_.push_back(ticket);
    return {};
}

support::Result<int64_t> MemoryStore::PostLocalVente(const vente::Model& sale, const std::vector<VenteD>& lines,
                                                     int64_t tempVenteID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("PostLocalVente")) {
        return support::Fail(err);
    }
    const auto counter = ticketCounter_.find(sale.PdvID);
    if (counter == ticketCounter_.end()) {
        return support::Fail(support::Error::New("erreur de récupération du dernier numéro de ticket"));
    }
    // The counter holds the last number given, so it goes up first: a point of sale added with
    // LastTicket 41 gives 42. Both failure exits come before this step, so a refused sale uses up
    // no number.
    const int64_t number = ++counter->second;
    Sale s{sale, {}};
    s.model.ID = nextSaleID_++;
    s.model.Ticket = number;
    // Each line is copied to get a new ID and to point to the finished sale through Vid. The ids
    // of the temporary lines therefore do not lead to the finished ones.
    for (VenteD l : lines) {
        l.ID = nextLineID_++;
        l.Vid = s.model.ID;
        s.lines.push_back(l);
    }
    sales_[s.model.ID] = std::move(s);
    // Every point of sale's row of the client, as the SQLite store does.
    for (auto& [key, c] : clients_) {
        if (key.first == sale.ClientID) {
            // The total is taken off the balance: a Solde of 5000 and a Total of 1250 leave 3750.
            c.Solde -= sale.Total;
        }
    }
    // 0 means there is no temporary sale to replace. Otherwise it goes under the same lock that
    // added the finished sale, so no other thread can see both.
    if (tempVenteID != 0) {
        sales_.erase(tempVenteID);
    }
    return number;
}

support::Error MemoryStore::PutClientEmail(int64_t, const std::string&, const std::string&) {
    std::lock_guard lk(mu_);
    return Enter("PutClientEmail");
}

support::Error MemoryStore::ResetDB(const std::string&) {
    std::lock_guard lk(mu_);
    return Enter("ResetDB");
}

void MemoryStore::SetAPIURL(const std::string& url) {
    std::lock_guard lk(mu_);
    // The error is dropped because the method returns nothing: the address is set even when FailOn
    // names this operation.
    Enter("SetAPIURL");
    apiURL_ = url;
}

support::Error MemoryStore::SynchronizeVente(const std::string&) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("SynchronizeVente")) {
        return err;
    }
    // Finished sales leave the store while baskets in progress stay. The ticket counters are not
    // touched, so numbering carries on from where it was.
    std::erase_if(sales_, [](const auto& kv) { return kv.second.model.Ticket > 0; });
    return {};
}

support::Error MemoryStore::UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("UpdateClient")) {
        return err;
    }
    const auto it = clients_.find({clientID, pdvID});
    // Only the row of this point of sale changes, and solde replaces the balance rather than being
    // added to it. A missing row is not an error.
    if (it != clients_.end()) {
        it->second.Solde = solde;
    }
    return {};
}

support::Error MemoryStore::UpdateEmailClient(int64_t clientID, const std::string& email) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("UpdateEmailClient")) {
        return err;
    }
    for (auto& [key, c] : clients_) {
        // Matches on the client id alone, so the client's rows at every point of sale get the new
        // address.
        if (key.first == clientID) {
            c.Email = email;
        }
    }
    return {};
}

support::Error MemoryStore::UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("UpdateQuantiteVenteD")) {
        return err;
    }
    // An unknown line is passed over and the call still succeeds; a test that needs to know reads
    // the line back with GetLine.
    if (VenteD* l = FindLine(lineID)) {
        l->Quantite = quantite;
    }
    return {};
}

support::Error MemoryStore::UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent,
                                               int64_t lineID) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("UpdateRemiseVenteD")) {
        return err;
    }
    // Both fields are written each time, so an empty optional clears what was there: a montant of
    // 500 with no pourcent removes an earlier percentage.
    if (VenteD* l = FindLine(lineID)) {
        l->RemiseMontant = montant;
        l->RemisePourcent = pourcent;
    }
    return {};
}

support::Error MemoryStore::UpdateTempVenteD(const VenteD& line) {
    std::lock_guard lk(mu_);
    if (auto err = Enter("UpdateTempVenteD")) {
        return err;
    }
    const auto it = sales_.find(line.Vid);
    if (it != sales_.end()) {
        // Searches only the sale named by Vid, unlike FindLine, which goes through all of them.
        // The whole line is replaced, so the caller must pass every field and not just the changed
        // ones.
        for (auto& l : it->second.lines) {
            if (l.ID == line.ID) {
                l = line;
            }
        }
    }
    return {};
}

}  // namespace testsupport
