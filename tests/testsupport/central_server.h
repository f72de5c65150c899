#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.h"
#include "testsupport/central_fixture.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

// A double of the central server on 127.0.0.1: it serves every request of the
// till's API under "/api" from a fixture, checks the headers each request must
// carry, records what it receives, and can be told to misbehave per route.
//
// Routes are named by method and path under "/api", the tension request with
// its id left out: "GET /status", "GET /version", "POST /auth", "GET /pdv" (and
// the seven other reference endpoints), "GET /client/tension", "POST /email",
// "PUT /email", "POST /vente", "POST /db".
class CentralServer {
public:
    // What a route does instead of its normal answer. The first `skip`
    // requests of the route are served normally; the fault then applies to the
    // next `times` requests (-1: to all of them).
    struct Fault {
        int status = 0;                       // answer this status (0: the route's own)
        std::optional<std::string> body;      // answer this body (with `status`, or 200)
        std::optional<std::string> location;  // a "Location" header (with a 3xx status)
        std::chrono::milliseconds delay{0};   // wait this long before answering
        bool drop = false;                    // send the status line and half of the body, then close the connection
        bool cut = false;                     // do the route's work, then send half of its answer and close
        int skip = 0;
        int times = -1;

        static Fault Status(int status, std::string body = {});
        static Fault Body(std::string body);  // status 200
        // Points the client elsewhere: a 3xx status and its "Location".
        static Fault Redirect(int status, std::string location);
        static Fault Slow(std::chrono::milliseconds delay);
        static Fault Drop();
        // The connection breaks after the server did the work: the answer is lost.
        static Fault Cut();
        Fault& After(int requests) {
            skip = requests;
            return *this;
        }
        Fault& Times(int requests) {
            times = requests;
            return *this;
        }
    };

    struct Request {
        std::string method;
        std::string path;  // under "/api", with the tension id
        std::multimap<std::string, std::string> headers;
        std::string body;
    };
    struct Login {
        std::string username;
        std::string password;
        bool accepted = false;
    };
    struct Sale {
        nlohmann::ordered_json vente;
        nlohmann::ordered_json lignes;  // "ventes_d"
        std::string body;               // the request body as received
    };
    struct EmailChange {
        int64_t clientID = 0;
        std::string email;
    };
    struct File {
        std::string name;  // "X-File-Name"
        std::string data;
    };

    struct Options {
        // How long an idle connection is kept open, in seconds (0: connections
        // are not kept, so that stopping never waits for idle clients).
        int keepAliveSeconds = 0;
        // Called with one line per request received (the demo program logs them).
        std::function<void(const std::string&)> log;
        // Serves https with a certificate of its own for 127.0.0.1, made at
        // construction (CertificateFile() holds it for the clients to trust).
        bool tls = false;
    };

    explicit CentralServer(central::Fixture fixture = central::Fixture::Demo());
    CentralServer(central::Fixture fixture, Options options);
    ~CentralServer();
    CentralServer(const CentralServer&) = delete;
    CentralServer& operator=(const CentralServer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port) and returns once it serves.
    // A stopped server starts again with its records, faults and fixture kept:
    // Start(Port()) brings it back where the till expects it.
    support::Error Start(int port = 0);
    // Stops serving (connections are then refused); requests waiting in a slow
    // fault end at once, without their work done.
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https://" with tls), the root the till's -server
    // option takes.
    std::string Root() const;
    // The PEM file of the server's certificate (tls only; empty otherwise).
    std::string CertificateFile() const;
    // Root() followed by "/api", the store's API base.
    std::string APIBase() const;

    const std::string& Token() const { return fixture_.token; }
    // The fixture as served (changes through Update).
    central::Fixture Fixture() const;
    // Changes the fixture; the next answers serve the new data.
    void Update(const std::function<void(central::Fixture&)>& change);

    void SetFault(const std::string& route, Fault fault);
    void ClearFault(const std::string& route);
    void ClearFaults();

    // What was received, in order of arrival.
    std::vector<Request> Requests() const;
    std::vector<Request> Requests(const std::string& route) const;
    std::vector<Login> Logins() const;
    std::vector<Sale> Sales() const;
    std::vector<nlohmann::ordered_json> Emails() const;  // tickets sent for e-mailing
    std::vector<EmailChange> EmailChanges() const;
    std::vector<File> Files() const;
    // Requests that lacked a header they must carry or carried one they must not,
    // one text each.
    std::vector<std::string> HeaderErrors() const;
    void ClearRecords();

    // Waits until cond() holds (checked after each request), up to the time-out.
    bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) const;

private:
    void Routes();
    // Common entry of every route; gives false when a fault answered instead.
    bool Enter(const std::string& route, const httplib::Request& req, httplib::Response& res);
    void Record(const std::string& route, const httplib::Request& req);
    bool CheckHeaders(const std::string& route, const httplib::Request& req, httplib::Response& res);
    void Notify();
    std::shared_ptr<const std::string> Cached(const std::string& endpoint);

    central::Fixture fixture_;
    Options options_;
    struct Certificate;
    std::shared_ptr<Certificate> cert_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool stopping_ = false;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::map<std::string, std::shared_ptr<const std::string>> cache_;  // rendered reference answers
    std::map<std::string, Fault> faults_;
    std::map<std::string, int> seen_;  // requests per route since its fault was set
    std::vector<Request> requests_;
    std::vector<std::string> routesOfRequests_;
    std::vector<Login> logins_;
    std::vector<Sale> sales_;
    std::vector<nlohmann::ordered_json> emails_;
    std::vector<EmailChange> emailChanges_;
    std::vector<File> files_;
    std::vector<std::string> headerErrors_;
    int64_t ticketNum_ = 0;
};

}  // namespace testsupport
