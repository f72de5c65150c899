/*
 * Builds and shares the HTTP clients from one proxy record. Setup fills the record, and the
 * getters build a client from it on first use, so Setup has to run before them for its proxy to
 * count. A client keeps the proxy it was built with: after a later Setup, UpdateShortTimeout
 * renews the short client, while the long one stays as it is. Callers hold shared pointers, so a
 * replaced client lives until its last user lets go.
 */
#include "data/network/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/metier/state.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace network {

namespace {

// Guards the four variables below. It is not recursive: createHTTPClient runs with it held and so
// must not lock it.
std::mutex mu;
Proxy proxy;
std::chrono::seconds shortTimeout{0};
std::shared_ptr<const HTTPClient> shortClient;
std::shared_ptr<const HTTPClient> longClient;

// Percent-encodes a user name or password for the user part of a URL, so that
// "@", "/", ":" or "#" in it cannot change where the URL points.
std::string EscapeUserInfo(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        // std::isalnum is undefined for negative values, which a plain char may hold for bytes
        // above 127.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // High half first: "@" is 0x40, so 4 then 0 give "%40".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// An absent part and a failed read both give an empty string. libcurl allocates the text, so it is
// copied and then released with curl_free.
std::string Part(CURLU* u, CURLUPart part) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK || v == nullptr) {
        return {};
    }
    std::string out(v);
    curl_free(v);
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The proxy of the record, or the reason it cannot be used. The reason shows the
// address with the password masked.
std::expected<ProxyTarget, std::string> ParseProxy(const Proxy& p) {
    // Only this masked form goes into error texts; the full one below holds the real password.
    const std::string shown =
        support::Sprintf("http://%s:%s@%s:%s", EscapeUserInfo(p.user), p.pass.empty() ? "" : "xxxxx", p.addr, p.port);
    const std::string full =
        support::Sprintf("http://%s:%s@%s:%s", EscapeUserInfo(p.user), EscapeUserInfo(p.pass), p.addr, p.port);
    CURLU* u = curl_url();
    if (u == nullptr) {
        return std::unexpected(support::Sprintf("parse %q: out of memory", shown));
    }
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, full.c_str(), 0);
    std::string reason;
    if (rc != CURLUE_OK) {
        reason = curl_url_strerror(rc);
    } else {
        // The address and port must be what was typed: a "/" or "@" in the address
        // would otherwise send the credentials elsewhere.
        std::string host = Part(u, CURLUPART_HOST);
        // Brackets come off both sides before comparing, so an IPv6 address such as [::1] matches
        // itself.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        std::string addr = p.addr;
        if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') {
            addr = addr.substr(1, addr.size() - 2);
        }
        const std::string path = Part(u, CURLUPART_PATH);
        // With address "proxy/x" and port 3128, the parsed host is "proxy", which differs from
        // what was typed, so the record is refused.
        if (Lower(host) != Lower(addr) || Part(u, CURLUPART_PORT) != p.port || (!path.empty() && path != "/")) {
            reason = "invalid proxy host or port";
        }
    }
    // Must read the handle before its cleanup. The host keeps any IPv6 brackets here, as a URL
    // needs them before the port.
    std::string hostPort = Part(u, CURLUPART_HOST) + ":" + Part(u, CURLUPART_PORT);
    curl_url_cleanup(u);
    if (!reason.empty()) {
        return std::unexpected(support::Sprintf("parse %q: %s", shown, reason));
    }
    // The credentials go out unescaped because Do gives them to libcurl as separate options, not
    // inside a URL.
    return ProxyTarget{"http://" + hostPort, p.user, p.pass};
}

}  // namespace

std::shared_ptr<const HTTPClient> createHTTPClient(const Proxy& p, std::chrono::milliseconds timeout) {
    InitTransport();
    std::optional<ProxyTarget> target;
    if (!p.addr.empty() && !p.port.empty()) {
        auto parsed = ParseProxy(p);
        if (parsed) {
            target = std::move(*parsed);
        } else {
            // A refused proxy is not fatal: target stays empty and the client is built as if none
            // were set.
            support::log::Printf("Erreur de parsing de l'URL du proxy : %s", parsed.error());
        }
    }
    return std::make_shared<const HTTPClient>(timeout, std::move(target));
}

void Setup(const cfg::Preferences& prefs) {
    InitTransport();
    std::lock_guard lock(mu);
    proxy = Proxy{prefs.ProxyAddr, prefs.ProxyPort, prefs.ProxyUser, prefs.ProxyPass};
}

std::shared_ptr<const HTTPClient> GetHTTPClient() {
    std::lock_guard lock(mu);
    // Tested under the lock, so two simultaneous first callers get the same client.
    if (!shortClient) {
        shortTimeout = std::chrono::seconds(cfg::GetTimeout());
        shortClient = createHTTPClient(proxy, shortTimeout);
    }
    return shortClient;
}

std::shared_ptr<const HTTPClient> GetLongTimeoutClient() {
    std::lock_guard lock(mu);
    if (!longClient) {
        longClient = createHTTPClient(proxy, kLongTimeout);
    }
    return longClient;
}

void UpdateShortTimeout() {
    std::lock_guard lock(mu);
    shortTimeout = std::chrono::seconds(cfg::GetTimeout());
    shortClient = createHTTPClient(proxy, shortTimeout);
}

void SetHeader(Request& req, const std::string& token) {
    std::string version = metier::GetVersion();
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    version.erase(version.begin(), std::find_if_not(version.begin(), version.end(), blank));
    // base() turns the reverse position into the one just after the last non-blank, so " 1.4\n"
    // ends as "1.4"; a line break left in would split the header.
    version.erase(std::find_if_not(version.rbegin(), version.rend(), blank).base(), version.end());
    req.SetHeader("Authorization", token);
    req.SetHeader("Version", "v" + version);
}

void ResetForTest() {
    std::lock_guard lock(mu);
    proxy = Proxy{};
    shortClient.reset();
    longClient.reset();
}

}  // namespace network
