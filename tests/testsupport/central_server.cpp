/*
 * Runs an HTTP or HTTPS server on its own thread and answers the till's requests from a fixture
 * held in memory. A route handler first goes through Enter, which records the request, applies a
 * pending fault and checks the headers; only when it gives true does the handler do its own work.
 * Handlers run on the server's threads while tests call the accessors, so the fixture, faults,
 * records and rendered answers are shared under mu_, which is not recursive. The condition
 * variable wakes both WaitFor and requests held in a slow fault. Start registers the routes before
 * it listens, and Stop wakes sleepers before it joins the thread.
 */
#include "testsupport/central_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include "testsupport/temp_dir.h"

namespace testsupport {

using Json = nlohmann::ordered_json;

namespace {

// The version the till puts in its "Version" header.
constexpr const char* kClientVersion = "v3.6.0";

// Names the set of headers a route must carry, which CheckHeaders expands into separate content
// type, token and version checks. A value without the token also means that Authorization must be
// absent.
enum class Needs { None, Json, Token, TokenVersion, JsonToken, JsonTokenVersion, File };

struct RouteRule {
    Needs needs;
    // A Needs value without the version just does not ask for the header; this flag turns its
    // presence into an error.
    bool noVersion;  // must not carry "Version"
};

// The names must match, character for character, those the handlers pass to Enter. A name not
// listed here falls through to the last rule, so a new route with other needs has to be added
// above it.
RouteRule RuleOf(const std::string& route) {
    if (route == "GET /status" || route == "GET /version") {
        return {Needs::None, true};
    }
    if (route == "POST /auth") {
        return {Needs::Json, true};
    }
    if (route == "POST /email" || route == "PUT /email") {
        return {Needs::JsonTokenVersion, false};
    }
    if (route == "POST /vente") {
        return {Needs::JsonToken, true};
    }
    if (route == "POST /db") {
        return {Needs::File, false};
    }
    return {Needs::TokenVersion, false};  // reference data and tension
}

// With the default, an absent header reads as "" and so fails a comparison with the expected
// value; error messages pass "(absent)" to tell the reader what happened.
std::string HeaderOr(const httplib::Request& req, const char* name, const char* missing = "") {
    return req.has_header(name) ? req.get_header_value(name) : std::string(missing);
}

// Exceptions are turned off: malformed text gives a discarded value, for which is_object() is
// false. The handlers' shape check therefore covers broken JSON too.
Json ParseJson(const std::string& body) {
    return Json::parse(body, nullptr, false);
}

// Set by a route under a "cut" fault, read once its answer is made (both on the
// thread that serves the request).
thread_local bool cutAnswer = false;

}  // namespace

CentralServer::Fault CentralServer::Fault::Status(int status, std::string body) {
    Fault f;
    f.status = status;
    f.body = std::move(body);
    return f;
}

CentralServer::Fault CentralServer::Fault::Body(std::string body) {
    Fault f;
    f.body = std::move(body);
    return f;
}

CentralServer::Fault CentralServer::Fault::Redirect(int status, std::string location) {
    Fault f;
    f.status = status;
    f.location = std::move(location);
    return f;
}

// Sets nothing but the delay, which is how Enter recognises that the normal answer must follow the
// wait.
CentralServer::Fault CentralServer::Fault::Slow(std::chrono::milliseconds delay) {
    Fault f;
    f.delay = delay;
    return f;
}

// The route's work is not done. With no body set, Enter announces 4096 spaces and sends 2048 of
// them.
CentralServer::Fault CentralServer::Fault::Drop() {
    Fault f;
    f.drop = true;
    return f;
}

CentralServer::Fault CentralServer::Fault::Cut() {
    Fault f;
    f.cut = true;
    return f;
}

// A self-signed certificate for 127.0.0.1 and its key, with the PEM file of the
// certificate in a temporary folder.
struct CentralServer::Certificate {
    // Both pointers are owned by this object and freed in its destructor, which is why copying is
    // deleted.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    TempDir dir;
    std::string file;

    Certificate() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // The field counts from zero, so 2 means X.509 version 3, the version that allows the
        // extensions added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Validity starts an hour in the past, so a slightly late clock does not reject the
        // certificate, and ends seven days after construction.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject, together with signing by its own key, makes the certificate
        // self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // Clients compare the address they connect to with the alternative name, and the CA
        // constraint lets the same certificate serve as their trust root.
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
                // X509_add_ext stores a copy, so the extension made here still has to be freed.
                X509_add_ext(cert, ext, -1);
                X509_EXTENSION_free(ext);
            }
        }
        // Signing comes after all the fields and extensions are set, because the signature covers
        // them; a later change would invalidate it.
        X509_sign(cert, key, EVP_sha256());
        // Only the certificate goes to the file; the private key stays in memory.
        file = (dir.path() / "central.pem").string();
        if (FILE* f = std::fopen(file.c_str(), "w")) {
            PEM_write_X509(f, cert);
            std::fclose(f);
        }
    }
    // X509_set_pubkey took its own reference to the key, so the certificate and the key are each
    // released once here.
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
};

CentralServer::CentralServer(central::Fixture fixture) : CentralServer(std::move(fixture), Options{}) {}

CentralServer::CentralServer(central::Fixture fixture, Options options)
    : fixture_(std::move(fixture)), options_(std::move(options)) {
    // Made once per object and not per Start, so a client that trusts the file still accepts the
    // server after a restart.
    if (options_.tls) {
        cert_ = std::make_shared<Certificate>();
    }
}

std::string CentralServer::CertificateFile() const {
    return cert_ ? cert_->file : std::string();
}

// The serving thread and the handlers use the members, so they must have ended before these are
// destroyed.
CentralServer::~CentralServer() {
    Stop();
}

// The port is 0 until a first successful Start and is kept after Stop.
std::string CentralServer::Root() const {
    return fmt::format("{}://127.0.0.1:{}", cert_ ? "https" : "http", port_);
}

std::string CentralServer::APIBase() const {
    return Root() + "/api";
}

// Calling it on a running server restarts it. An error is returned, not thrown, and a later Start
// or Stop can follow a failed bind.
support::Error CentralServer::Start(int port) {
    Stop();
    {
        std::lock_guard lock(mu_);
        // Left true from an earlier Stop, this would make a slow fault answer 503 at once.
        stopping_ = false;
    }
    if (cert_) {
        server_ = std::make_unique<httplib::SSLServer>(cert_->cert, cert_->key);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (options_.keepAliveSeconds > 0) {
        server_->set_keep_alive_timeout(options_.keepAliveSeconds);
    } else {
        // One request per connection, closed by the answer's "Connection: close":
        // no idle connection can race a client reusing it, and stopping never waits.
        server_->set_keep_alive_max_count(1);
    }
    server_->set_tcp_nodelay(true);
    // Accepts bodies up to 2 GiB (2147483648 bytes). The shift is done in size_t because it would
    // overflow a 32-bit int.
    server_->set_payload_max_length(size_t{1} << 31);
    // Each start has a new server object without handlers, so they are registered again, before
    // the first request can arrive.
    Routes();
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            return support::Error::New("central server: no free port on 127.0.0.1");
        }
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) {
            return support::Error::New(fmt::format("central server: cannot listen on 127.0.0.1:{}", port));
        }
        port_ = port;
    }
    // Binding was done on the calling thread, so its failure could be returned and the port is
    // already known; only the accept loop runs here.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond, for up to ten seconds, so that the caller can connect as soon as
    // Start returns.
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return support::Error::New("central server: did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

// The order matters: the flag is set under the lock and then announced, so that slow faults give
// up; otherwise the join would wait out their delays. Calling it twice, or before Start, does
// nothing.
void CentralServer::Stop() {
    if (!server_) {
        return;
    }
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    server_->stop();
    // There is no thread to join when Start failed at binding.
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

central::Fixture CentralServer::Fixture() const {
    std::lock_guard lock(mu_);
    return fixture_;
}

// The change runs with mu_ held, so it must not call the server's locking methods, or it
// deadlocks. All rendered answers are dropped because it may have touched any part of the fixture.
void CentralServer::Update(const std::function<void(central::Fixture&)>& change) {
    std::lock_guard lock(mu_);
    change(fixture_);
    cache_.clear();
}

// Replaces an earlier fault of the route and restarts its count, so skip and times are counted
// from this call.
void CentralServer::SetFault(const std::string& route, Fault fault) {
    std::lock_guard lock(mu_);
    faults_[route] = std::move(fault);
    seen_[route] = 0;
}

void CentralServer::ClearFault(const std::string& route) {
    std::lock_guard lock(mu_);
    faults_.erase(route);
}

void CentralServer::ClearFaults() {
    std::lock_guard lock(mu_);
    faults_.clear();
}

std::vector<CentralServer::Request> CentralServer::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

// Filters through the parallel list of route names, since the recorded path of a tension request
// contains the client id and does not equal its route name.
std::vector<CentralServer::Request> CentralServer::Requests(const std::string& route) const {
    std::lock_guard lock(mu_);
    std::vector<Request> out;
    for (size_t i = 0; i < requests_.size(); ++i) {
        if (routesOfRequests_[i] == route) {
            out.push_back(requests_[i]);
        }
    }
    return out;
}

std::vector<CentralServer::Login> CentralServer::Logins() const {
    std::lock_guard lock(mu_);
    return logins_;
}

std::vector<CentralServer::Sale> CentralServer::Sales() const {
    std::lock_guard lock(mu_);
    return sales_;
}

std::vector<nlohmann::ordered_json> CentralServer::Emails() const {
    std::lock_guard lock(mu_);
    return emails_;
}

std::vector<CentralServer::EmailChange> CentralServer::EmailChanges() const {
    std::lock_guard lock(mu_);
    return emailChanges_;
}

std::vector<CentralServer::File> CentralServer::Files() const {
    std::lock_guard lock(mu_);
    return files_;
}

std::vector<std::string> CentralServer::HeaderErrors() const {
    std::lock_guard lock(mu_);
    return headerErrors_;
}

// The two request lists are cleared together because they are matched by index. Faults, their
// counts, the ticket counter and the e-mail changes already made to the fixture are kept.
void CentralServer::ClearRecords() {
    std::lock_guard lock(mu_);
    requests_.clear();
    routesOfRequests_.clear();
    logins_.clear();
    sales_.clear();
    emails_.clear();
    emailChanges_.clear();
    files_.clear();
    headerErrors_.clear();
}

// The condition is tested at least once, even with a zero time-out. It is called without mu_ so
// that it can use the accessors. A notification arriving between the test and the wait is missed,
// and the 20 ms limit bounds that delay.
bool CentralServer::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (cond()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // cond() takes the lock itself: wait for the next request, or a short while.
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void CentralServer::Notify() {
    cv_.notify_all();
}

// Both lists grow under one lock, so that index i means the same request in each even when several
// arrive together.
void CentralServer::Record(const std::string& route, const httplib::Request& req) {
    Request r;
    r.method = req.method;
    // "/api/status" is kept as "/status". The minimum protects substr, which throws when the start
    // lies beyond the end of a shorter path.
    r.path = req.path.substr(std::min<size_t>(4, req.path.size()));  // without "/api"
    for (const auto& [k, v] : req.headers) {
        r.headers.emplace(k, v);
    }
    r.body = req.body;
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(r));
    routesOfRequests_.push_back(route);
}

// Collects all header mistakes before answering 400, so that one request shows them together. Only
// when there are none is the token's value compared; a wrong one gives 401 and is not listed in
// HeaderErrors.
bool CentralServer::CheckHeaders(const std::string& route, const httplib::Request& req, httplib::Response& res) {
    const RouteRule rule = RuleOf(route);
    std::vector<std::string> errs;
    const bool json =
        rule.needs == Needs::Json || rule.needs == Needs::JsonToken || rule.needs == Needs::JsonTokenVersion;
    const bool token = rule.needs == Needs::Token || rule.needs == Needs::TokenVersion ||
                       rule.needs == Needs::JsonToken || rule.needs == Needs::JsonTokenVersion ||
                       rule.needs == Needs::File;
    const bool version =
        rule.needs == Needs::TokenVersion || rule.needs == Needs::JsonTokenVersion || rule.needs == Needs::File;
    // The comparison is exact: "application/json; charset=utf-8" counts as an error.
    if (json && HeaderOr(req, "Content-Type") != "application/json") {
        errs.push_back(fmt::format("{}: Content-Type {:?} instead of application/json", route,
                                   HeaderOr(req, "Content-Type", "(absent)")));
    }
    if (rule.needs == Needs::File) {
        if (HeaderOr(req, "Content-Type") != "application/octet-stream") {
            errs.push_back(fmt::format("{}: Content-Type {:?} instead of application/octet-stream", route,
                                       HeaderOr(req, "Content-Type", "(absent)")));
        }
        if (!req.has_header("X-File-Name")) {
            errs.push_back(route + ": X-File-Name absent");
        }
    }
    if (token && !req.has_header("Authorization")) {
        errs.push_back(route + ": Authorization absent");
    }
    if (!token && req.has_header("Authorization")) {
        errs.push_back(route + ": Authorization present");
    }
    if (version && HeaderOr(req, "Version") != kClientVersion) {
        errs.push_back(
            fmt::format("{}: Version {:?} instead of {}", route, HeaderOr(req, "Version", "(absent)"), kClientVersion));
    }
    if (rule.noVersion && req.has_header("Version")) {
        errs.push_back(route + ": Version present");
    }
    if (!errs.empty()) {
        std::string text;
        {
            std::lock_guard lock(mu_);
            for (auto& e : errs) {
                // The text must be appended before the string is moved into the records.
                text += e + "\n";
                headerErrors_.push_back(std::move(e));
            }
        }
        res.status = 400;
        res.set_content(text, "text/plain");
        return false;
    }
    if (token) {
        std::string want;
        {
            std::lock_guard lock(mu_);
            want = fixture_.token;
        }
        if (req.get_header_value("Authorization") != want) {
            res.status = 401;
            res.set_content("jeton invalide", "text/plain");
            return false;
        }
    }
    return true;
}

// True means that the handler should go on; false means that res already holds the answer and the
// handler must return. Called without mu_, which it takes itself. Faults that replace the answer
// skip the header check.
bool CentralServer::Enter(const std::string& route, const httplib::Request& req, httplib::Response& res) {
    Record(route, req);
    std::optional<Fault> fault;
    {
        std::lock_guard lock(mu_);
        if (auto it = faults_.find(route); it != faults_.end()) {
            const int n = seen_[route]++;
            const Fault& f = it->second;
            // With After(2).Times(3), requests 0 and 1 are normal, 2, 3 and 4 get the fault, and 5
            // is normal again. The fault is copied so that it can be used after the lock is
            // released, even if it is cleared meanwhile.
            if (n >= f.skip && (f.times < 0 || n < f.skip + f.times)) {
                fault = f;
            }
        }
    }
    Notify();
    if (!fault) {
        return CheckHeaders(route, req, res);
    }
    if (fault->delay.count() > 0) {
        std::unique_lock lock(mu_);
        // The wait releases mu_, so other requests go on. The predicate matters because the same
        // variable is notified for every request received: such a wake-up does not shorten the
        // delay.
        if (cv_.wait_for(lock, fault->delay, [this] { return stopping_; })) {
            res.status = 503;  // stopped while waiting: the work is not done
            return false;
        }
        if (!fault->status && !fault->body && !fault->drop && !fault->cut) {
            // CheckHeaders locks mu_ itself, so it must be free by then.
            lock.unlock();
            return CheckHeaders(route, req, res);  // a slow but normal answer
        }
    }
    if (fault->cut) {
        // Set before the header check, so a 400 or 401 is cut as well. The post-routing handler
        // does the cutting once the route has made its answer.
        cutAnswer = true;
        return CheckHeaders(route, req, res);
    }
    if (fault->drop) {
        // Shared with the provider, which runs after this function has returned. The full size is
        // announced but half is written, so the client sees a truncated answer.
        auto body = std::make_shared<std::string>(fault->body.value_or(std::string(4096, ' ')));
        res.status = fault->status ? fault->status : 200;
        res.set_content_provider(body->size(), "application/json",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         sink.write(body->data(), body->size() / 2);
                                     }
                                     return false;  // closes the connection mid-answer
                                 });
        return false;
    }
    res.status = fault->status ? fault->status : 200;
    if (fault->location) {
        res.set_header("Location", *fault->location);
    }
    res.set_content(fault->body.value_or(""), fault->location ? "text/html" : "application/json");
    return false;
}

// Renders an endpoint on its first request and reuses the text until Update or an e-mail change
// drops it. The shared pointer lets a caller go on sending the old text after the cache is
// cleared.
std::shared_ptr<const std::string> CentralServer::Cached(const std::string& endpoint) {
    // Under mu_.
    auto it = cache_.find(endpoint);
    if (it == cache_.end()) {
        it = cache_.emplace(endpoint, std::make_shared<const std::string>(fixture_.Render(endpoint))).first;
    }
    return it->second;
}

void CentralServer::Routes() {
    auto& s = *server_;
    // Runs on the thread of the request, after its handler, which is why a thread-local flag can
    // carry the message from Enter.
    s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (!cutAnswer) {
            return;
        }
        // The thread may serve other requests later, so the flag must not outlive this one.
        cutAnswer = false;
        // An answer with nothing in res.body, such as a status or a reference endpoint sent
        // through a provider, becomes 64 spaces, of which 32 are sent.
        auto body = std::make_shared<std::string>(res.body.empty() ? std::string(64, ' ') : res.body);
        const std::string type = res.get_header_value("Content-Type");
        res.body.clear();
        // These headers describe the body just taken away; the new provider brings its own type.
        res.headers.erase("Content-Type");
        res.headers.erase("Content-Length");
        res.set_content_provider(body->size(), type.empty() ? "application/json" : type,
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         sink.write(body->data(), body->size() / 2);
                                     }
                                     return false;  // closes the connection mid-answer
                                 });
    });
    if (options_.log) {
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            options_.log(fmt::format("{} {} -> {} ({} octets reçus, {} octets envoyés)", req.method, req.path,
                                     res.status, req.body.size(), res.body.size()));
        });
    }

    s.Get("/api/status", [this](const httplib::Request& req, httplib::Response& res) {
        if (Enter("GET /status", req, res)) {
            res.status = 200;
        }
    });
    s.Get("/api/version", [this](const httplib::Request& req, httplib::Response& res) {
        if (Enter("GET /version", req, res)) {
            std::lock_guard lock(mu_);
            res.set_content(fixture_.latestVersion, "text/plain; charset=utf-8");
        }
    });
    s.Post("/api/auth", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("POST /auth", req, res)) {
            return;
        }
        const Json body = ParseJson(req.body);
        if (!body.is_object() || !body.contains("username") || !body.contains("password") ||
            !body["username"].is_string() || !body["password"].is_string()) {
            res.status = 400;
            res.set_content("requête de connexion illisible", "text/plain");
            return;
        }
        Login login{body["username"].get<std::string>(), body["password"].get<std::string>(), false};
        // Taken only after Enter, which locks mu_ itself. The log callback below runs with it
        // held, so it must not call the server's accessors.
        std::lock_guard lock(mu_);
        for (const auto& a : fixture_.users) {
            // The typed password is compared with the account's own, not with user.Password, which
            // is merely sent back in the answer. The first match wins, and all accounts receive
            // the same token.
            if (a.user.Login == login.username && a.password == login.password) {
                login.accepted = true;
                Json answer;
                answer["token"] = fixture_.token;
                answer["user"] = Json{{"Id", a.user.ID},     {"Login", a.user.Login}, {"Password", a.user.Password},
                                      {"Pdv", a.user.PdvID}, {"Nom", a.user.Nom},     {"Prenom", a.user.Prenom}};
                res.set_content(answer.dump(), "application/json");
                break;
            }
        }
        if (!login.accepted) {
            res.status = 401;
            res.set_content("identifiants incorrects", "text/plain");
        }
        if (options_.log) {
            options_.log(
                fmt::format("connexion de {:?} : {}", login.username, login.accepted ? "acceptée" : "refusée"));
        }
        // Refused attempts are recorded too, but a body rejected as unreadable is not.
        logins_.push_back(std::move(login));
        cv_.notify_all();
    });
    for (std::string_view ep : central::kReferenceEndpoints) {
        const std::string endpoint(ep);
        s.Get("/api" + endpoint, [this, endpoint](const httplib::Request& req, httplib::Response& res) {
            if (!Enter("GET " + endpoint, req, res)) {
                return;
            }
            // The lock covers only the lookup, so a slow download does not block other requests;
            // the provider's copy of the pointer keeps the text alive.
            std::shared_ptr<const std::string> body;
            {
                std::lock_guard lock(mu_);
                body = Cached(endpoint);
            }
            res.set_content_provider(body->size(), "application/json",
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Writes at most 1 MiB per call, and the library calls
                                         // again with the next offset: a body of 2.5 MiB takes
                                         // three calls.
                                         const size_t n = std::min<size_t>(length, 1 << 20);
                                         return sink.write(body->data() + offset, n);
                                     });
        });
    }
    s.Get(R"(/api/client/(-?\d+)/tension)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("GET /client/tension", req, res)) {
            return;
        }
        // The route's pattern admits only digits with an optional minus sign, so there is a number
        // to read.
        const int64_t id = std::stoll(req.matches[1].str());
        std::lock_guard lock(mu_);
        res.set_content(fixture_.RenderTension(id), "application/json");
    });
    s.Post("/api/email", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("POST /email", req, res)) {
            return;
        }
        Json ticket = ParseJson(req.body);
        // Any JSON object is accepted as a ticket; it is kept for Emails() and nothing is mailed.
        if (!ticket.is_object()) {
            res.status = 400;
            res.set_content("ticket illisible", "text/plain");
            return;
        }
        if (options_.log) {
            options_.log(fmt::format("ticket à envoyer à {}", ticket.value("ClientEmail", std::string("?"))));
        }
        std::lock_guard lock(mu_);
        emails_.push_back(std::move(ticket));
        cv_.notify_all();
    });
    s.Put("/api/email", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("PUT /email", req, res)) {
            return;
        }
        const Json body = ParseJson(req.body);
        if (!body.is_object() || !body.contains("clientID") || !body["clientID"].is_number_integer() ||
            !body.contains("email") || !body["email"].is_string()) {
            res.status = 400;
            res.set_content("changement d'adresse illisible", "text/plain");
            return;
        }
        EmailChange c{body["clientID"].get<int64_t>(), body["email"].get<std::string>()};
        if (options_.log) {
            options_.log(fmt::format("adresse du client {} : {}", c.clientID, c.email));
        }
        std::lock_guard lock(mu_);
        // The change is applied to the fixture, so the next client list shows the new address. An
        // unknown id changes nothing but is still recorded and answered as a success.
        for (auto& cl : fixture_.clients) {
            if (cl.ID == c.clientID) {
                cl.Email = c.email;
                // Only the client list is rendered again; the other cached answers stay.
                cache_.erase("/client");
            }
        }
        emailChanges_.push_back(std::move(c));
        cv_.notify_all();
    });
    s.Post("/api/vente", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("POST /vente", req, res)) {
            return;
        }
        Json body = ParseJson(req.body);
        if (!body.is_object() || !body.contains("vente") || !body["vente"].is_object() || !body.contains("ventes_d") ||
            !body["ventes_d"].is_array()) {
            res.status = 400;
            res.set_content("vente illisible", "text/plain");
            return;
        }
        Sale sale{body["vente"], body["ventes_d"], req.body};
        std::lock_guard lock(mu_);
        // On a sale without "Ticket", operator[] adds it as null to the recorded vente; sale.body
        // still holds the text as received.
        const Json& t = sale.vente["Ticket"];
        // A number sent by the till is echoed and leaves the counter alone; otherwise the server
        // numbers the sales itself, from 1. It is read before the sale is moved into the records,
        // since t refers into it.
        const int64_t num = t.is_number_integer() ? t.get<int64_t>() : ++ticketNum_;
        if (options_.log) {
            options_.log(fmt::format("vente reçue : point de vente {}, ticket {}, {} ligne(s)",
                                     sale.vente.value("PdvID", int64_t{0}), num, sale.lignes.size()));
        }
        sales_.push_back(std::move(sale));
        res.set_content(Json{{"TicketNum", num}}.dump(), "application/json");
        cv_.notify_all();
    });
    s.Post("/api/db", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Enter("POST /db", req, res)) {
            return;
        }
        // The body is kept as raw bytes, without parsing; Enter has already made sure that the
        // name header is present.
        File f{req.get_header_value("X-File-Name"), req.body};
        if (options_.log) {
            options_.log(fmt::format("fichier reçu : {:?}, {} octets", f.name, f.data.size()));
        }
        std::lock_guard lock(mu_);
        files_.push_back(std::move(f));
        cv_.notify_all();
    });
}

}  // namespace testsupport
