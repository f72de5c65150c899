#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "core/metier/records.h"

namespace metier {

// The one login session of the process: the logged-in user, that user's point of
// sale and the server's login token. Every field is read and written through the
// accessors, under the session's reader-writer lock. The records handed out are
// shared and never changed in place: a change goes through a setter.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void SetCurrentUser(std::shared_ptr<const User> user);
    std::shared_ptr<const User> GetCurrentUser() const;

    void SetCurrentPdv(std::shared_ptr<const Pdv> pdv);
    std::shared_ptr<const Pdv> GetCurrentPdv() const;

    void SetToken(std::string token);
    std::string GetToken() const;

private:
    mutable std::shared_mutex mu;
    std::shared_ptr<const Pdv> currentPdv;
    std::shared_ptr<const User> currentUser;
    std::string token;
};

// The process's session, created on the first call.
Session& GetSession();

// The session when one was already created, else nullptr (never creates it).
Session* ExistingSession();

}  // namespace metier
