#pragma once

#include <string>

#include "support/error.h"

// Logging in to the till, online against the server or offline against the local
// users, and the warning shown before leaving with work pending.
namespace metier {

// Logs the user in. When the server answers, it alone decides: ErrAuthenticate
// when the exchange fails, ErrNotAuth when it refuses; once accepted the token is
// kept and the reference data are refreshed (ErrSync when that fails, the token
// staying). Without the server, the local user's stored MD5 digest decides
// (ErrNotAuth), the session keeps the typed password in memory for the next
// server login and has no token; a user the local file does not hold gives
// ErrAuthenticate, as the server could not be asked. A point of sale that cannot be read gives the
// store's error. Nothing of the password, the token or the exchanges is logged.
support::Error Authenticate(const std::string& login, const std::string& password);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal characters.
std::string hashMD5(const std::string& password);

// Whether the password's digest equals the stored one read in lower case.
bool checkPasswordMD5(const std::string& password, const std::string& stored);

// The message unchanged when it is not empty or no point of sale is logged in;
// otherwise a warning about unsent sales, then about parked clients, or the
// (empty) message. A failed count gives its error's text.
std::string ExitMessage(const std::string& message);

// Overwrites the text's characters before emptying it, so that a secret does not
// linger in freed memory.
void WipeString(std::string& s);

}  // namespace metier
