#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"

// Per-user protection of small secrets kept in files (the proxy password): a
// protected text can be read back only by the same user on the same computer.
namespace platform {

// Every protected text starts with this mark; a text without it was never
// protected.
inline constexpr std::string_view kProtectedPrefix = "protege:v1:";

inline const support::Error ErrNotProtected = support::Error::New("valeur non protégée");
inline const support::Error ErrUnreadable =
    support::Error::New("valeur protégée illisible pour cet utilisateur sur cet ordinateur");
inline const support::Error ErrKeyFileUnsafe =
    support::Error::New("fichier de clé refusé (droits trop ouverts, autre propriétaire ou lien)");
inline const support::Error ErrKeyFileInvalid = support::Error::New("fichier de clé invalide");

// True when the text carries the protected mark.
bool IsProtected(std::string_view stored);

class UserProtection {
public:
    virtual ~UserProtection() = default;
    // Gives the protected form of the text, marked with kProtectedPrefix.
    virtual support::Result<std::string> Protect(std::string_view plain) = 0;
    // Gives back the text that Protect was given. A text without the mark fails
    // with ErrNotProtected, one that this user cannot read with ErrUnreadable.
    virtual support::Result<std::string> Unprotect(std::string_view stored) = 0;
};

// The protection of this operating system. What it keeps on disk (a key file
// readable by the user alone) lives in keyFolder, which must exist.
std::unique_ptr<UserProtection> NewUserProtection(const std::filesystem::path& keyFolder);

}  // namespace platform
