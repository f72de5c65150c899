#include "core/metier/login.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "core/metier/errors.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "support/log.h"

namespace metier {

namespace {

// The user of an offline login holds the typed password: it is wiped when the
// last reference to the record goes (logout or a new login).
std::shared_ptr<const User> KeepWithPassword(const User& user) {
    return std::shared_ptr<const User>(new User(user), [](const User* u) {
        auto* owned = const_cast<User*>(u);  // NOLINT: the record is ours to wipe before freeing
        WipeString(owned->Password);
        delete owned;
    });
}

}  // namespace

void WipeString(std::string& s) {
    if (!s.empty()) {
        volatile char* p = s.data();
        for (size_t i = 0; i < s.size(); ++i) {
            p[i] = 0;
        }
    }
    s.clear();
}

std::string hashMD5(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &len, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

bool checkPasswordMD5(const std::string& password, const std::string& stored) {
    std::string lower = stored;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const std::string h = hashMD5(password);
    return !h.empty() && h == lower;
}

support::Error Authenticate(const std::string& login, const std::string& password) {
    Session& session = GetSession();
    const auto store = GetStore();
    if (store->CheckConnect()) {
        AuthAPIResult r = store->AuthenticateAPI(login, password);
        if (r.err) {
            return ErrAuthenticate;
        }
        if (!r.accepted) {
            return ErrNotAuth;
        }
        session.SetToken(r.token);
        WipeString(r.token);
        if (auto err = Synchronize()) {
            support::log::Line(err.message());
            return ErrSync;
        }
        auto pdv = store->GetPdvByID(r.user.PdvID);
        if (!pdv) {
            return pdv.error();
        }
        session.SetCurrentUser(std::make_shared<const User>(std::move(r.user)));
        session.SetCurrentPdv(std::make_shared<const Pdv>(std::move(*pdv)));
        return {};
    }

    // The server could not be asked. Only a known user's stored digest can
    // refuse a password here; a user this till does not know (or cannot read)
    // is a failed exchange with the server, never a wrong password.
    auto user = store->Authenticate(login, password);
    if (!user) {
        return ErrAuthenticate;
    }
    if (!checkPasswordMD5(password, user->Password)) {
        return ErrNotAuth;
    }
    user->Password = password;
    auto pdv = store->GetPdvByID(user->PdvID);
    if (!pdv) {
        WipeString(user->Password);
        return pdv.error();
    }
    auto kept = KeepWithPassword(*user);
    WipeString(user->Password);
    session.SetCurrentUser(std::move(kept));
    session.SetCurrentPdv(std::make_shared<const Pdv>(std::move(*pdv)));
    session.SetToken("");
    return {};
}

std::string ExitMessage(const std::string& message) {
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv || !message.empty()) {
        return message;
    }
    const auto n = GetStore()->CountVentes(pdv->ID);
    if (!n) {
        return n.error().message();
    }
    if (*n > 0) {
        return "Vous avez des ventes non synchronisées.";
    }
    if (!ClientsEnAttente.empty()) {
        return "Vous avez des clients en attente.";
    }
    return message;
}

}  // namespace metier
