#include "core/metier/session.h"

#include <atomic>
#include <mutex>

namespace metier {

namespace {

std::once_flag sessionOnce;
std::atomic<Session*> sessionInstance{nullptr};

}  // namespace

void Session::SetCurrentUser(std::shared_ptr<const User> user) {
    std::unique_lock lk(mu);
    currentUser = std::move(user);
}

std::shared_ptr<const User> Session::GetCurrentUser() const {
    std::shared_lock lk(mu);
    return currentUser;
}

void Session::SetCurrentPdv(std::shared_ptr<const Pdv> pdv) {
    std::unique_lock lk(mu);
    currentPdv = std::move(pdv);
}

std::shared_ptr<const Pdv> Session::GetCurrentPdv() const {
    std::shared_lock lk(mu);
    return currentPdv;
}

void Session::SetToken(std::string t) {
    std::unique_lock lk(mu);
    token = std::move(t);
}

std::string Session::GetToken() const {
    std::shared_lock lk(mu);
    return token;
}

Session& GetSession() {
    std::call_once(sessionOnce, [] {
        // Lives for the whole process.
        sessionInstance.store(new Session(), std::memory_order_release);
    });
    return *sessionInstance.load(std::memory_order_acquire);
}

Session* ExistingSession() {
    return sessionInstance.load(std::memory_order_acquire);
}

}  // namespace metier
