/*
 * Holds the process's login state behind one reader-writer lock and creates it lazily, once.
 * Getters return copies of strings or shared pointers to constant records, so a caller can keep
 * using what it got after a setter has replaced it. The first GetSession call also settles the
 * till number, from the configuration or by saving a default of "1".
 */
#include "core/metier/session.h"

#include <atomic>
#include <mutex>

#include "core/cfg/config.h"
#include "core/metier/saisie.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace metier {

namespace {

constexpr int64_t kCaisseMin = 1;
constexpr int64_t kCaisseMax = 99;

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

// The ID is checked under the same lock as the replacement, so a late ticket number for a point of
// sale that is no longer current is dropped.
void Session::SetLastTicket(int64_t pdvID, int64_t lastTicket) {
    std::unique_lock lk(mu);
    if (!currentPdv || currentPdv->ID != pdvID) {
        return;
    }
    // Copied because readers may still hold the old record.
    auto updated = std::make_shared<Pdv>(*currentPdv);
    updated->LastTicket = lastTicket;
    currentPdv = std::move(updated);
}

void Session::SetToken(std::string t) {
    std::unique_lock lk(mu);
    token = std::move(t);
}

std::string Session::GetToken() const {
    std::shared_lock lk(mu);
    return token;
}

support::Error Session::SetCaisseNum(const std::string& num) {
    const auto n = ParseInt(num);
    // The range applies to the parsed value: "05" passes as 5 and is kept as "05", while "0",
    // "100" and "abc" are refused before anything changes.
    if (!n || *n < kCaisseMin || *n > kCaisseMax) {
        return support::Errorf("le numéro de caisse doit être entre %d et %d", kCaisseMin, kCaisseMax);
    }
    std::unique_lock lk(mu);
    caisseNum = num;
    return cfg::SaveConfig(cfg::Config{num, "", ""});
}

std::string Session::GetCaisseNum() const {
    std::unique_lock lk(mu);
    return caisseNum;
}

support::Result<std::string> getOrSetCaisseNum() {
    if (auto c = cfg::LoadConfig(); c && !c->CaisseNum.empty()) {
        return c->CaisseNum;
    }
    if (auto err = cfg::SaveConfig(cfg::Config{"1", "", ""})) {
        return support::Fail(support::Errorf("erreur enregistrement caisseNum: %w", err));
    }
    return std::string("1");
}

Session& GetSession() {
    std::call_once(sessionOnce, [] {
        // Lives for the whole process.
        auto* s = new Session();
        // This call must not reach GetSession, since entering the same once_flag from its own
        // callable would deadlock.
        auto num = getOrSetCaisseNum();
        if (!num) {
            support::log::Stdout(num.error().message());
        }
        s->caisseNum = num.value_or("");
        // Published last, once the till number is set: ExistingSession reads this pointer without
        // going through call_once, and the release store makes the finished object visible to it.
        sessionInstance.store(s, std::memory_order_release);
    });
    return *sessionInstance.load(std::memory_order_acquire);
}

Session* ExistingSession() {
    return sessionInstance.load(std::memory_order_acquire);
}

}  // namespace metier
