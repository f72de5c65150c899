// The HTTP clients: proxy record, time-outs, headers, and requests through a
// real proxy with basic authentication.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "data/network/client.h"
#include "support/gofmt.h"
#include "testsupport/central_server.h"
#include "testsupport/log_capture.h"
#include "testsupport/ports.h"
#include "testsupport/temp_dir.h"
#include "testsupport/tinyproxy.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CentralServer;

// The preferences of a temporary configuration folder, with a request time-out.
void UsePreferences(int reqTimeout) {
    // The pointer is never deleted, so the folder's destructor does not run at exit. Every call in
    // this process therefore writes to one shared folder, and a test sees whatever preferences
    // were saved there last.
    static testsupport::TempDir* conf = new testsupport::TempDir();
    ::setenv("XDG_CONFIG_HOME", conf->path().c_str(), 1);
    // XDG_CONFIG_HOME has to be set before the data path is asked for, or the folder would be
    // created in the real user's configuration.
    std::filesystem::create_directories(cfg::GetDataPath());
    cfg::Preferences p = cfg::GetDefaultPreferences();
    p.ReqTimeout = reqTimeout;
    // An error converts to true, so this asserts that the save succeeded. A failed ASSERT leaves
    // this helper only: the calling test still runs on.
    ASSERT_FALSE(cfg::SavePreferences(p));
}

// Fills the proxy fields alone. ReqTimeout keeps its default here and plays no part in the tests:
// the time-outs they expect come from the preferences saved by UsePreferences.
cfg::Preferences WithProxy(std::string addr, std::string port, std::string user, std::string pass) {
    cfg::Preferences p;
    p.ProxyAddr = std::move(addr);
    p.ProxyPort = std::move(port);
    p.ProxyUser = std::move(user);
    p.ProxyPass = std::move(pass);
    return p;
}

using testsupport::FreePort;

// A listener that answers one request with 200 and keeps the request's head.
class OneRequest {
public:
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back. The socket listens before the thread starts, so a client may connect as soon as
    // the constructor returns, even if accept has not been reached.
    OneRequest() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // When the destructor shuts the listening socket down, accept fails and c is -1. The
            // read then fails too, the loop breaks, and the thread can be joined.
            const int c = ::accept(fd_, nullptr, nullptr);
            char buf[4096];
            // The search covers all bytes received so far, so a blank line split between two reads
            // is still found. Only the head is waited for; a request body would not be read to its
            // end.
            while (head_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                head_.append(buf, static_cast<size_t>(n));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        });
    }
    // Covers a test that left before calling Head(): the thread may still be blocked in accept,
    // and the shutdown wakes it so that the join can return.
    ~OneRequest() {
        if (thread_.joinable()) {
            ::shutdown(fd_, SHUT_RDWR);
            thread_.join();
        }
        ::close(fd_);
    }
    int port() const { return port_; }
    // The head received, once the answer is sent.
    std::string Head() {
        // The join is what makes head_ readable without a lock, since the thread writes to it
        // until it ends. Call this once per object: joining a second time throws.
        thread_.join();
        return head_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::string head_;
    std::thread thread_;
};

network::Request Get(const std::string& url) {
    auto r = network::NewRequest("GET", url);
    EXPECT_TRUE(r) << r.error().message();
    return *r;
}

// The clients and their proxy settings are shared by the whole process, hence a reset both before
// and after each test. The 10-second time-out is saved before the first reset, so clients built
// afterwards find it in the preferences.
class ClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UsePreferences(10);
        network::ResetForTest();
        ASSERT_FALSE(server.Start());
    }
    void TearDown() override { network::ResetForTest(); }
    CentralServer server;
};

TEST_F(ClientsTest, SettingsReachTheShortClientOnlyTheLongOneKeepsItsFirstProxy) {
    network::Setup(WithProxy("127.0.0.1", "3128", "u", "p"));
    auto longClient = network::GetLongTimeoutClient();
    // The 10 seconds come from the preferences saved in SetUp, not from the ones handed to Setup,
    // which carry only the proxy.
    EXPECT_EQ(network::GetHTTPClient()->timeout(), 10s);
    EXPECT_EQ(longClient->timeout(), 60s);

    UsePreferences(3);
    network::Setup(WithProxy("127.0.0.1", "8080", "", ""));
    EXPECT_EQ(network::GetHTTPClient()->timeout(), 10s);  // not rebuilt by Setup
    // This call brings both changes to the short client: the 3 seconds now in the saved
    // preferences and the proxy on port 8080 from the latest Setup.
    network::UpdateShortTimeout();
    auto shortClient = network::GetHTTPClient();
    EXPECT_EQ(shortClient->timeout(), 3s);
    ASSERT_TRUE(shortClient->proxy());
    EXPECT_EQ(shortClient->proxy()->url, "http://127.0.0.1:8080");
    // Compares the pointers, not the settings: the long client must be the very object obtained
    // earlier, and so still use port 3128.
    EXPECT_EQ(network::GetLongTimeoutClient(), longClient);
    EXPECT_EQ(longClient->proxy()->url, "http://127.0.0.1:3128");
}

TEST_F(ClientsTest, ATimeOutOfZeroOrLessIsFiveSeconds) {
    // The fixture saved 10 seconds, so reading 5 shows that the update took place and replaced the
    // unusable value.
    for (int t : {0, -3}) {
        UsePreferences(t);
        network::UpdateShortTimeout();
        EXPECT_EQ(network::GetHTTPClient()->timeout(), 5s) << t;
    }
}

TEST_F(ClientsTest, ProxyAddressesThatAreNotUsed) {
    struct Case {
        cfg::Preferences prefs;
        // True for an address and port that are both given but malformed, which must leave exactly
        // one log line. When either is empty, the proxy is left out silently.
        bool logged;
    };
    const Case cases[] = {
        {WithProxy("127.0.0.1", "", "u", "secret1"), false},          // no port: no proxy
        {WithProxy("", "3128", "u", "secret1"), false},               // no address
        {WithProxy("127.0.0.1", "abc", "u", "secret1"), true},        // port not a number
        {WithProxy("evil.example/x", "3128", "u", "secret1"), true},  // a path in the address
        {WithProxy("a b", "3128", "u", "secret1"), true},             // not a host name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefs.ProxyAddr + ":" + c.prefs.ProxyPort);
        testsupport::LogCapture log;
        network::Setup(c.prefs);
        network::UpdateShortTimeout();
        auto client = network::GetHTTPClient();
        EXPECT_FALSE(client->proxy());
        // Counted before the request below, so that only the lines logged while the proxy is being
        // set up matter.
        ASSERT_EQ(log.Lines().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_TRUE(log.Lines()[0].starts_with("Erreur de parsing de l'URL du proxy : ")) << log.Lines()[0];
            // The password is set in every case, so a message quoting the full proxy URL would
            // show it here.
            EXPECT_EQ(log.Lines()[0].find("secret1"), std::string::npos) << log.Lines()[0];
        }
        // The client works without the proxy.
        auto res = client->Do(Get(server.APIBase() + "/status"));
        ASSERT_TRUE(res) << res.error().message();
        EXPECT_EQ(res->status, 200);
    }
}

TEST_F(ClientsTest, HeadersCarryTheTokenAloneAndTheVersion) {
    // "Bearer x" shows that no prefix is added or removed, and the empty token that the header is
    // sent even without a value.
    for (std::string token : {"abc.def", "Bearer x", ""}) {
        SCOPED_TRACE(token);
        OneRequest peer;
        network::Request r = Get("http://127.0.0.1:" + std::to_string(peer.port()) + "/api/pdv");
        // Set in lower case first to show that names are matched without regard to case: the token
        // replaces "old", leaving two headers (Authorization and Version), not three.
        r.SetHeader("authorization", "old");
        network::SetHeader(r, token);
        EXPECT_EQ(r.Header("Authorization"), token);
        EXPECT_EQ(r.Header("Version"), "v3.6.0");
        EXPECT_EQ(r.headers.size(), 2u);
        ASSERT_TRUE(network::GetHTTPClient()->Do(r));
        const std::string head = peer.Head();
        // The leading line break ties the match to the start of a header line. For "abc.def" the
        // line is "Authorization: abc.def"; for the empty token it ends right after the colon,
        // without a space.
        EXPECT_NE(head.find("\r\nAuthorization:" + (token.empty() ? "" : " " + token) + "\r\n"), std::string::npos)
            << head;
        EXPECT_NE(head.find("\r\nVersion: v3.6.0\r\n"), std::string::npos) << head;
    }
}

TEST_F(ClientsTest, ProxyErrorsNeverShowThePassword) {
    // Nobody listens on the free port, so connecting to the proxy fails while the client holds the
    // password, which is when an error text could quote it.
    network::Setup(WithProxy("127.0.0.1", std::to_string(FreePort()), "caisse", "m0t2passe"));
    network::UpdateShortTimeout();
    auto res = network::GetHTTPClient()->Do(Get(server.APIBase() + "/status"));
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message().find("m0t2passe"), std::string::npos) << res.error().message();
}

TEST_F(ClientsTest, CredentialsGoToTheProxyAsTyped) {
    // Empty ones too; and "@", "/", ":" or "#" in them do not change the proxy's host.
    for (auto [user, pass, basic] :
         {std::tuple{"", "", "Og=="}, std::tuple{"caisse", "p@ss/w:rd#1", "Y2Fpc3NlOnBAc3MvdzpyZCMx"}}) {
        SCOPED_TRACE(pass);
        OneRequest proxy;
        network::Setup(WithProxy("127.0.0.1", std::to_string(proxy.port()), user, pass));
        network::UpdateShortTimeout();
        // Nothing has to listen on port 9: the request goes to the OneRequest peer, which answers
        // in the proxy's place.
        auto res = network::GetHTTPClient()->Do(Get("http://127.0.0.1:9/api/status"));
        const std::string head = proxy.Head();
        ASSERT_TRUE(res) << res.error().message();
        // The full URL in the request line is the form used towards a proxy; a direct request
        // would carry only the path.
        EXPECT_TRUE(head.starts_with("GET http://127.0.0.1:9/api/status HTTP/1.1\r\n")) << head;
        EXPECT_NE(head.find(std::string("Proxy-Authorization: Basic ") + basic + "\r\n"), std::string::npos) << head;
    }
}

// tinyproxy on a loopback port, asking for basic credentials.
class TinyproxyTest : public ClientsTest {
protected:
    // Runs after the base fixture has reset the clients. No request uses tinyproxy until a test
    // passes its port to Setup and updates the short client.
    void SetUp() override {
        ClientsTest::SetUp();
        const support::Error err = proxy.Start();
        ASSERT_FALSE(err) << err.message();
        port = proxy.port();
    }
    static constexpr const char* kPass = testsupport::Tinyproxy::kPass;
    testsupport::Tinyproxy proxy;
    int port = 0;
};

TEST_F(TinyproxyTest, RequestsGoThroughTheProxyWithItsCredentials) {
    network::Setup(WithProxy("127.0.0.1", std::to_string(port), "caisse", kPass));
    network::UpdateShortTimeout();
    auto res = network::GetHTTPClient()->Do(Get(server.APIBase() + "/status"));
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status, 200);
    const auto sent = server.Requests("GET /status").back().headers;
    EXPECT_EQ(sent.count("Via"), 1u);  // tinyproxy marks what it forwards

    // A password holding "@" and "/" still reaches this proxy, which refuses it.
    network::Setup(WithProxy("127.0.0.1", std::to_string(port), "caisse", "mot@de/passe"));
    network::UpdateShortTimeout();
    res = network::GetHTTPClient()->Do(Get(server.APIBase() + "/status"));
    ASSERT_TRUE(res) << res.error().message();
    // Over plain HTTP the proxy's refusal is an ordinary answer, so Do succeeds and the refusal
    // shows only in the status.
    EXPECT_TRUE(res->status == 407 || res->status == 401) << res->status;
    // Still the one request from the first half: the refused one did not get past the proxy.
    EXPECT_EQ(server.Requests("GET /status").size(), 1u);
}

// Through the proxy's tunnel the answer is the server's own or none: when the
// server's certificate is not trusted, the proxy's "200 Connection established"
// is not taken for the server's answer, whatever the method.
TEST_F(TinyproxyTest, TheTunnelsAnswerIsNeverTakenForTheServers) {
    testsupport::CentralServer::Options opts;
    opts.tls = true;
    testsupport::CentralServer https(testsupport::central::Fixture::Demo(), opts);
    ASSERT_FALSE(https.Start());
    // A status unlike the proxy's 200 shows who answered: 503 can only be the server's.
    https.SetFault("GET /status", testsupport::CentralServer::Fault::Status(503));
    network::Setup(WithProxy("127.0.0.1", std::to_string(port), "caisse", kPass));
    network::UpdateShortTimeout();
    const std::string url = https.APIBase() + "/status";
    for (auto [method, word] : {std::pair{"GET", "Get"}, std::pair{"POST", "Post"}, std::pair{"PUT", "Put"}}) {
        SCOPED_TRACE(method);
        auto req = network::NewRequest(method, url, "{}");
        ASSERT_TRUE(req) << req.error().message();
        auto res = network::GetHTTPClient()->Do(*req);
        ASSERT_FALSE(res) << "status " << res->status << ", " << res->bodyErr.message();
        // Expects the method capitalised and the URL in quotes, so for GET the text begins with
        // Get, the quoted URL, a colon and a space.
        EXPECT_TRUE(res.error().message().starts_with(support::Sprintf("%s %q: ", word, url))) << res.error().message();
    }
    // The certificate is rejected during the TLS handshake, before any HTTP request is sent inside
    // the tunnel, so the server has recorded none.
    EXPECT_TRUE(https.Requests().empty());

    // Trusted, the same server answers through the tunnel with its own status.
    network::SetCAFileForTest(https.CertificateFile());
    // The short client is not rebuilt after the CA file is set, so the setting must take effect on
    // an existing client.
    auto res = network::GetHTTPClient()->Do(Get(url));
    // Put back before the assertions, because a failed ASSERT would leave the test with the CA
    // file still set for the tests that follow.
    network::SetCAFileForTest("");
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status, 503);
    EXPECT_FALSE(res->bodyErr) << res->bodyErr.message();
    EXPECT_EQ(https.Requests("GET /status").size(), 1u);
}

}  // namespace
