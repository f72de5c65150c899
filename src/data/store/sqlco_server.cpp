// The operations of the store that talk to the central server. Until the store
// has its HTTP client they keep the API base and report the server as
// unreachable.
#include "data/store/sqlco.h"

namespace store {

using support::Error;
using support::Result;

std::string Sqlco::APIURL() const {
    auto url = apiURL_.load();
    return url ? *url : std::string();
}

void Sqlco::SetAPIURL(const std::string& url) {
    apiURL_.store(std::make_shared<const std::string>(url));
}

bool Sqlco::CheckConnect() {
    return false;
}

metier::AuthAPIResult Sqlco::AuthenticateAPI(const std::string& /*login*/, const std::string& /*password*/) {
    metier::AuthAPIResult r;
    r.err = ErrServerUnavailable;
    return r;
}

Error Sqlco::Exec(const std::string& /*token*/) {
    return ErrServerUnavailable;
}

Result<std::vector<metier::TensionInfo>> Sqlco::GetClientTension(int64_t /*clientID*/, const std::string& /*token*/) {
    return support::Fail(ErrServerUnavailable);
}

Result<std::string> Sqlco::GetLastVersion() {
    return support::Fail(ErrServerUnavailable);
}

Result<int64_t> Sqlco::PostAPIVente(const vente::Model& /*sale*/, const std::vector<metier::VenteD>& /*lines*/,
                                    const std::string& /*token*/) {
    return support::Fail(ErrServerUnavailable);
}

Error Sqlco::PostDBFiles(const std::string& /*dataPath*/, const std::string& /*token*/) {
    return ErrServerUnavailable;
}

Error Sqlco::PostEmailTicket(const metier::Ticket& /*ticket*/, const std::string& /*token*/) {
    return ErrServerUnavailable;
}

Error Sqlco::PutClientEmail(int64_t /*clientID*/, const std::string& /*email*/, const std::string& /*token*/) {
    return ErrServerUnavailable;
}

Error Sqlco::SynchronizeVente(const std::string& /*token*/) {
    return ErrServerUnavailable;
}

}  // namespace store
