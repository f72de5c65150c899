#pragma once

#include <memory>
#include <string>

#include "core/cfg/preferences.h"
#include "data/network/http.h"

// The HTTP clients of the requests to the central server: one proxy record
// filled from the preferences, a short time-out client (the request time-out of
// the preferences) and a long time-out client (60 seconds).
namespace network {

// The proxy settings; an empty addr or port means no proxy.
struct Proxy {
    std::string addr;
    std::string port;
    std::string user;
    std::string pass;
};

// The long client's time-out.
inline constexpr std::chrono::seconds kLongTimeout{60};

// Copies the proxy settings of the preferences; no client is rebuilt.
void Setup(const cfg::Preferences& prefs);
// The short time-out client, built on the first call.
std::shared_ptr<const HTTPClient> GetHTTPClient();
// The long time-out client, built once on the first call and kept.
std::shared_ptr<const HTTPClient> GetLongTimeoutClient();
// Reads the request time-out again and rebuilds the short client with it and the
// current proxy record. Requests under way finish on the client they started with.
void UpdateShortTimeout();
// Sets "Authorization" (the token alone) and "Version" ("v" and the program version).
void SetHeader(Request& req, const std::string& token);

// Builds a client with the current proxy record and the given time-out.
std::shared_ptr<const HTTPClient> createHTTPClient(const Proxy& proxy, std::chrono::milliseconds timeout);

// Forgets both clients and empties the proxy record (tests).
void ResetForTest();

}  // namespace network
