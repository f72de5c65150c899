#include "data/network/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "support/gofmt.h"

namespace network {

using support::Error;
using support::Errorf;
using support::Result;

namespace {

std::atomic<size_t> answerLimit{kMaxAnswerBytes};
std::atomic<std::shared_ptr<const std::string>> caFileForTest;

bool EqualFold(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Go's way of naming a method in a transport error: "Get", "Post", "Put".
std::string MethodWord(std::string_view method) {
    std::string w(method);
    for (size_t i = 1; i < w.size(); ++i) {
        w[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
    }
    return w;
}

std::string TrimLine(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
    const Request* req = nullptr;
    Response res;
    size_t limit = kMaxAnswerBytes;
    bool headersDone = false;  // the header block of the last answer has ended
    bool tooLarge = false;
    size_t received = 0;  // bytes of the answer's body handed to the request's sink
    size_t sent = 0;      // bytes of the request body handed to libcurl
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim 100): start over.
        t->headersDone = false;
        t->res.body.clear();
        const size_t sp = line.find(' ');
        t->res.statusLine = sp == std::string_view::npos ? std::string() : TrimLine(line.substr(sp + 1));
        int code = 0;
        std::from_chars(t->res.statusLine.data(), t->res.statusLine.data() + t->res.statusLine.size(), code);
        t->res.status = code;
        // HTTP/2 has no reason phrase: give the code alone.
    } else if (line == "\r\n" || line == "\n") {
        t->headersDone = t->res.status >= 200;
    } else if (line.size() > 15 && EqualFold(line.substr(0, 15), "content-length:")) {
        size_t len = 0;
        std::string_view v = line.substr(15);
        while (!v.empty() && v.front() == ' ') {
            v.remove_prefix(1);
        }
        std::from_chars(v.data(), v.data() + v.size(), len);
        // The announced length is only a hint: the body grows as it arrives,
        // under the answer limit.
        if (len > 0 && len <= t->limit && !t->req->discardBody && !t->req->sink) {
            t->res.body.reserve(std::min(len, kMaxReserveBytes));
        }
    }
    return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (t->req->discardBody) {
        return len;
    }
    if (t->req->sink) {
        if (t->received + len > t->limit) {
            t->tooLarge = true;
            return 0;
        }
        t->received += len;
        return t->req->sink(std::string_view(data, len)) ? len : 0;
    }
    if (t->res.body.size() + len > t->limit) {
        t->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t->res.body.append(data, len);
    return len;
}

size_t OnRead(char* buffer, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = std::min(size * n, t->req->body.size() - t->sent);
    std::copy_n(t->req->body.data() + t->sent, len, buffer);
    t->sent += len;
    return len;
}

// Lets libcurl send the body again on a retried connection.
int OnSeek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > t->req->body.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    t->sent = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// The hosts that never go through a proxy of the environment, as Go's transport does.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(name); v != nullptr && *v != '\0') {
            return std::string(v) + "," + list;
        }
    }
    return list;
}

}  // namespace

void Request::SetHeader(std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& h) { return EqualFold(h.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> Request::Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (EqualFold(k, name)) {
            return v;
        }
    }
    return std::nullopt;
}

Result<Request> NewRequest(std::string method, std::string url, std::string body) {
    InitTransport();
    CURLU* u = curl_url();
    if (u == nullptr) {
        return support::Fail(Error::New("parse: out of memory"));
    }
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(u);
    if (rc != CURLUE_OK) {
        return support::Fail(Errorf("parse %q: %s", url, curl_url_strerror(rc)));
    }
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

void InitTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetAnswerLimitForTest(size_t bytes) {
    answerLimit = bytes == 0 ? kMaxAnswerBytes : bytes;
}

void SetCAFileForTest(std::string path) {
    caFileForTest.store(path.empty() ? nullptr : std::make_shared<const std::string>(std::move(path)));
}

struct HTTPClient::Caches {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Caches*>(user)->locks.at(static_cast<size_t>(data)).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Caches*>(user)->locks.at(static_cast<size_t>(data)).unlock();
    }

    Caches() {
        share = curl_share_init();
        if (share == nullptr) {
            return;  // each request then opens its own connection
        }
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Caches::Lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Caches::Unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Caches() {
        // Every easy handle is cleaned up before its request returns, so none
        // holds the share any more.
        if (share != nullptr) {
            curl_share_cleanup(share);
        }
    }
    Caches(const Caches&) = delete;
    Caches& operator=(const Caches&) = delete;
};

HTTPClient::HTTPClient(std::chrono::milliseconds timeout, std::optional<ProxyTarget> proxy)
    : timeout_(timeout.count() > 0 ? timeout : std::chrono::milliseconds(kFallbackTimeout)),
      proxy_(std::move(proxy)),
      caches_((InitTransport(), std::make_unique<Caches>())) {}

HTTPClient::~HTTPClient() = default;

std::string HTTPClient::Redact(std::string text) const {
    if (!proxy_ || proxy_->pass.empty()) {
        return text;
    }
    for (size_t pos = text.find(proxy_->pass); pos != std::string::npos; pos = text.find(proxy_->pass, pos)) {
        text.replace(pos, proxy_->pass.size(), "xxxxx");
        pos += 5;
    }
    return text;
}

Result<Response> HTTPClient::Do(const Request& req) const {
    // A fresh handle per request: nothing one answer left in a handle can reach
    // the next request, and no connection passes from one task to another
    // (libcurl cannot share connections between concurrent threads safely);
    // DNS answers and TLS sessions are reused through the shared caches.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    CURL* h = handle.get();
    if (h == nullptr) {
        return support::Fail(Errorf("%s %q: libcurl indisponible", MethodWord(req.method), req.url));
    }
    Transfer t;
    t.req = &req;
    t.limit = answerLimit.load();
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_slist* headers = nullptr;
    for (const auto& [k, v] : req.headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        const std::string line = v.empty() ? k + ";" : k + ": " + v;
        headers = curl_slist_append(headers, line.c_str());
    }
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // The proxy's answer to CONNECT ("200 Connection established") is not the
    // server's: only the answer that comes through the tunnel is read.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A redirection would carry the request, its credentials and its body to
    // wherever the answer points, https or not: none is followed.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (caches_->share != nullptr) {
        curl_easy_setopt(h, CURLOPT_SHARE, caches_->share);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    const auto caFile = caFileForTest.load();
    if (caFile) {
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile->c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (proxy_) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxy_->url.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy_->user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy_->pass.c_str());
    } else {
        // libcurl keeps its own copy of the text.
        const std::string noProxy = NoProxyList();
        curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    }
    if (req.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        if (req.method != "POST") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        }
    }

    const CURLcode rc = curl_easy_perform(h);
    handle.reset();
    curl_slist_free_all(headers);

    if (t.res.status >= 300 && t.res.status < 400) {
        return support::Fail(
            Errorf("%s %q: %w", MethodWord(req.method), req.url, Errorf("%w (statut %d)", ErrRedirect, t.res.status)));
    }
    if (rc == CURLE_OK) {
        return std::move(t.res);
    }
    Error cause;
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        cause = Errorf("%w (plus de %d octets)", ErrAnswerTooLarge, static_cast<int64_t>(t.limit));
    } else {
        std::string reason = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        reason = Redact(TrimLine(reason));
        cause = rc == CURLE_OPERATION_TIMEDOUT ? Errorf("%w (%s)", ErrTimeout, reason) : Error::New(reason);
    }
    if (t.headersDone) {
        t.res.bodyErr = cause;
        return std::move(t.res);
    }
    return support::Fail(Errorf("%s %q: %w", MethodWord(req.method), req.url, cause));
}

}  // namespace network
