#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.h"

// An HTTP client over libcurl: one request at a time per call, any number of
// calls at once from any task, DNS answers and TLS sessions kept for reuse.
namespace network {

// The exchange did not end within the client's time-out.
inline const support::Error ErrTimeout = support::Error::New("délai de la requête HTTP dépassé");
// The answer is larger than any catalogue could be.
inline const support::Error ErrAnswerTooLarge = support::Error::New("réponse du serveur trop volumineuse");
// The server answered with a redirection, which no request follows.
inline const support::Error ErrRedirect = support::Error::New("redirection refusée");

// No answer is read beyond this size (1 GiB).
inline constexpr size_t kMaxAnswerBytes = size_t{1} << 30;
// No more than this is set aside for an answer before its bytes arrive, whatever
// length it announces.
inline constexpr size_t kMaxReserveBytes = size_t{4} << 20;
// A request time-out of 0 or less means this one.
inline constexpr std::chrono::seconds kFallbackTimeout{5};

// One request. Header names are matched without regard to letter case.
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The answer's body is not kept (only its status matters).
    bool discardBody = false;
    // When set, the answer's body goes to sink as it arrives, under the answer
    // limit, instead of into the response; a sink that gives false stops the
    // transfer (a failure of the body).
    std::function<bool(std::string_view)> sink;

    // Sets a header, replacing any value it had.
    void SetHeader(std::string_view name, std::string value);
    // The header's value, or nothing.
    std::optional<std::string> Header(std::string_view name) const;
};

// An answer whose status line arrived. A failure while its body was read is kept
// in bodyErr (what was read stays in body).
struct Response {
    int status = 0;
    std::string statusLine;  // the code and its reason phrase: "404 Not Found"
    std::string body;
    support::Error bodyErr;

    // Releases the answer. The transfer has ended when Do gives it back, so
    // closing always succeeds; callers report a failure all the same, for a
    // client whose closing could fail.
    support::Error Close() { return {}; }
};

// A proxy the client sends every request through, with the basic credentials it
// always passes (even empty ones).
struct ProxyTarget {
    std::string url;  // "http://host:port", without credentials
    std::string user;
    std::string pass;
};

class HTTPClient {
public:
    // A time-out of 0 or less is taken as kFallbackTimeout. Without a proxy the
    // client follows a proxy given by the process environment, except for
    // loopback addresses.
    HTTPClient(std::chrono::milliseconds timeout, std::optional<ProxyTarget> proxy);
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // Sends the request and reads the answer. A failure before the status line
    // arrived is an error ("Get \"URL\": reason"); a time-out wraps ErrTimeout.
    // Redirections are never followed: a 3xx answer is an error wrapping
    // ErrRedirect, with its status.
    support::Result<Response> Do(const Request& req) const;

    std::chrono::milliseconds timeout() const { return timeout_; }
    const std::optional<ProxyTarget>& proxy() const { return proxy_; }

private:
    // Removes any credential of the proxy from a text.
    std::string Redact(std::string text) const;

    // The DNS and TLS-session caches that every request of the client shares;
    // each request has an easy handle, and so a connection, of its own.
    struct Caches;

    std::chrono::milliseconds timeout_;
    std::optional<ProxyTarget> proxy_;
    std::unique_ptr<Caches> caches_;
};

// A request whose URL is checked first: an absolute http or https URL.
support::Result<Request> NewRequest(std::string method, std::string url, std::string body = {});

// libcurl's process-wide set-up; runs once, on the first call.
void InitTransport();

// Lowers the answer size limit (tests). 0 restores kMaxAnswerBytes.
void SetAnswerLimitForTest(size_t bytes);
// Makes every later request trust the certificates of this PEM file instead of
// the system's (tests that serve https on loopback). Empty restores the system's.
void SetCAFileForTest(std::string path);

}  // namespace network
