/*
 * Implements a store with no data behind it: each operation hands its own name to one helper,
 * which logs it as a fatal error and ends the process. The parameters are unnamed because none is
 * read. No method returns to its caller, so nothing after a call to this store runs and there is
 * no error value to handle. A new operation should follow the same pattern, with the name typed by
 * hand to match the method.
 */
#include "core/metier/fake_store.h"

#include "support/log.h"

namespace metier {

namespace {

// The noreturn mark lets the methods below end without a return statement although most promise a
// value. It holds only as long as Fatalf does not come back; returning from here would be
// undefined behaviour.
[[noreturn]] void Unimplemented(const char* name) {
    support::log::Fatalf("%s unimplemented", name);
}

}  // namespace

// The login asks for this only after CheckConnect has said false, so with this store it stops
// earlier and never gets here.
support::Result<User> FakeStore::Authenticate(const std::string&, const std::string&) {
    Unimplemented("Authenticate");
}

AuthAPIResult FakeStore::AuthenticateAPI(const std::string&, const std::string&) {
    Unimplemented("AuthenticateAPI");
}

// Gives neither true nor false, so this store cannot stand in for an offline till. It is the first
// store call of a login, which therefore ends with "CheckConnect unimplemented".
bool FakeStore::CheckConnect() {
    Unimplemented("CheckConnect");
}

support::Error FakeStore::CleanVentesEnCours(int64_t) {
    Unimplemented("CleanVentesEnCours");
}

// ExitMessage gets here only with a point of sale set and an empty message; otherwise it returns
// before asking the store.
support::Result<int64_t> FakeStore::CountVentes(int64_t) {
    Unimplemented("CountVentes");
}

support::Result<int64_t> FakeStore::CreateTempVente(const Client&) {
    Unimplemented("CreateTempVente");
}

support::Result<int64_t> FakeStore::CreateTempVenteD(const VenteD&) {
    Unimplemented("CreateTempVenteD");
}

support::Error FakeStore::DeleteVente(int64_t) {
    Unimplemented("DeleteVente");
}

support::Error FakeStore::DeleteVenteD(int64_t, int64_t) {
    Unimplemented("DeleteVenteD");
}

support::Error FakeStore::Exec(const std::string&) {
    Unimplemented("Exec");
}

support::Result<std::vector<vente::Model>> FakeStore::GetAllVentes(int64_t) {
    Unimplemented("GetAllVentes");
}

// Ends the process rather than giving an empty list, which a caller could take for a real answer.
support::Result<std::vector<categorie::Categorie>> FakeStore::GetCategories() {
    Unimplemented("GetCategories");
}

support::Result<Client> FakeStore::GetClient(int64_t, int64_t) {
    Unimplemented("GetClient");
}

support::Result<std::vector<TensionInfo>> FakeStore::GetClientTension(int64_t, const std::string&) {
    Unimplemented("GetClientTension");
}

support::Result<std::string> FakeStore::GetLastVersion() {
    Unimplemented("GetLastVersion");
}

support::Result<std::vector<int64_t>> FakeStore::GetParentCategories(int64_t) {
    Unimplemented("GetParentCategories");
}

support::Result<Pdv> FakeStore::GetPdvByID(int64_t) {
    Unimplemented("GetPdvByID");
}

support::Result<Produit> FakeStore::GetProduit(int64_t, int64_t, const std::string&) {
    Unimplemented("GetProduit");
}

support::Result<Produit> FakeStore::GetProduitByCode(const std::string&, int64_t) {
    Unimplemented("GetProduitByCode");
}

support::Result<std::vector<VenteD>> FakeStore::GetVentesD(int64_t) {
    Unimplemented("GetVentesD");
}

support::Result<std::vector<vente::Model>> FakeStore::GetVentesEnCours(int64_t) {
    Unimplemented("GetVentesEnCours");
}

support::Error FakeStore::OpenTestDB(const std::string&) {
    Unimplemented("OpenTestDB");
}

support::Result<int64_t> FakeStore::PostAPIVente(const vente::Model&, const std::vector<VenteD>&, const std::string&) {
    Unimplemented("PostAPIVente");
}

support::Error FakeStore::PostDBFiles(const std::string&, const std::string&) {
    Unimplemented("PostDBFiles");
}

support::Error FakeStore::PostEmailTicket(const Ticket&, const std::string&) {
    Unimplemented("PostEmailTicket");
}

support::Result<int64_t> FakeStore::PostLocalVente(const vente::Model&, const std::vector<VenteD>&, int64_t) {
    Unimplemented("PostLocalVente");
}

support::Error FakeStore::PutClientEmail(int64_t, const std::string&, const std::string&) {
    Unimplemented("PutClientEmail");
}

support::Error FakeStore::ResetDB(const std::string&) {
    Unimplemented("ResetDB");
}

// With no result to return, this could have done nothing, but it stops the process like the
// others.
void FakeStore::SetAPIURL(const std::string&) {
    Unimplemented("SetAPIURL");
}

support::Error FakeStore::SynchronizeVente(const std::string&) {
    Unimplemented("SynchronizeVente");
}

support::Error FakeStore::UpdateClient(int64_t, int64_t, int64_t) {
    Unimplemented("UpdateClient");
}

support::Error FakeStore::UpdateEmailClient(int64_t, const std::string&) {
    Unimplemented("UpdateEmailClient");
}

support::Error FakeStore::UpdateQuantiteVenteD(int64_t, int64_t) {
    Unimplemented("UpdateQuantiteVenteD");
}

support::Error FakeStore::UpdateRemiseVenteD(std::optional<int64_t>, std::optional<int64_t>, int64_t) {
    Unimplemented("UpdateRemiseVenteD");
}

support::Error FakeStore::UpdateTempVenteD(const VenteD&) {
    Unimplemented("UpdateTempVenteD");
}

}  // namespace metier
