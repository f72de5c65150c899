#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "core/metier/records.h"
#include "support/error.h"

namespace metier {

// The one login session of the process: the logged-in user, that user's point of
// sale, the server's login token and the till number. Every field is read and written through the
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

    // Gives the point of sale, when it is still the one named, a new last ticket
    // number: a copy of the record with the number replaces it whole.
    void SetLastTicket(int64_t pdvID, int64_t lastTicket);

    void SetToken(std::string token);
    std::string GetToken() const;

    // Checks the text (a decimal integer from 1 to 99, see caisseNumError), then
    // keeps the text itself and saves it in the configuration file; the session
    // keeps it even when the save fails, whose error is given.
    support::Error SetCaisseNum(const std::string& caisseNum);
    std::string GetCaisseNum() const;

private:
    friend Session& GetSession();

    mutable std::shared_mutex mu;
    std::shared_ptr<const Pdv> currentPdv;
    std::shared_ptr<const User> currentUser;
    std::string token;
    std::string caisseNum;
};

// The process's session, created on the first call with the till number of the
// configuration file (see getOrSetCaisseNum; its error is printed on standard
// output and leaves the number empty).
Session& GetSession();

// The till number of the configuration file; when the file has none (or cannot be
// read), "1" is saved there and given. A failed save gives an empty text and
// "erreur enregistrement caisseNum: %w".
support::Result<std::string> getOrSetCaisseNum();

// The session when one was already created, else nullptr (never creates it).
Session* ExistingSession();

}  // namespace metier
