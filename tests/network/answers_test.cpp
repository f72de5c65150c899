// The HTTP client against peers that answer whatever a test scripts, byte for
// byte: redirections, odd header blocks, lengths that lie, connections kept open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/network/http.h"
#include "support/gofmt.h"
#include "testsupport/central_server.h"

namespace {

using namespace std::chrono_literals;

// A raw loopback peer. Each request (head and body) gets the answer the
// responder makes; after an answer marked `close` the connection is closed,
// otherwise it stays open for the next request.
class ScriptedPeer {
public:
    struct Answer {
        std::string bytes;
        bool close = false;
    };
    using Responder = std::function<Answer(const std::string& head)>;

    explicit ScriptedPeer(Responder respond) : respond_(std::move(respond)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_; }
    int requests() const { return requests_; }

private:
    // Waits until the descriptor can be read, or the peer stops.
    bool Readable(int fd) const {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void Serve() {
        while (Readable(fd_)) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            ++connections_;
            Converse(c);
            ::close(c);
        }
    }

    void Converse(int c) {
        std::string in;
        char buf[4096];
        for (;;) {
            size_t end = in.find("\r\n\r\n");
            while (end == std::string::npos) {
                if (!Readable(c)) {
                    return;
                }
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
                end = in.find("\r\n\r\n");
            }
            const std::string head = in.substr(0, end + 4);
            size_t length = 0;
            if (const size_t at = head.find("Content-Length: "); at != std::string::npos) {
                std::from_chars(head.data() + at + 16, head.data() + head.size(), length);
            }
            while (in.size() < head.size() + length) {
                if (!Readable(c)) {
                    return;
                }
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
            }
            in.erase(0, head.size() + length);
            ++requests_;
            const Answer a = respond_(head);
            (void)!::write(c, a.bytes.data(), a.bytes.size());
            if (a.close) {
                return;
            }
        }
    }

    Responder respond_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

network::Request Make(const std::string& method, const std::string& url, std::string body = {}) {
    auto r = network::NewRequest(method, url, std::move(body));
    EXPECT_TRUE(r) << r.error().message();
    return *r;
}

const network::HTTPClient& Client() {
    static const network::HTTPClient client(2s, std::nullopt);
    return client;
}

// An answer whose header block folds a line onto nothing, after an ordinary
// answer on the same client: the client must not carry anything of the first
// answer into the second (it once read freed memory there).
TEST(ScriptedAnswersTest, AFoldedHeaderAfterAnOrdinaryAnswerIsHandledSafely) {
    struct Case {
        const char* name;
        ScriptedPeer::Answer first, second;
    };
    const Case cases[] = {
        {"status line then a folded empty header",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false},
         {"HTTP/1.1 200 OK\r\n :\r\n", true}},
        {"smallest pair", {"HTTP/20\n:\n", true}, {"HTTP/20\n :\n", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mu;
        int n = 0;
        ScriptedPeer peer([&](const std::string&) {
            std::lock_guard lock(mu);
            return n++ % 2 == 0 ? c.first : c.second;
        });
        const network::HTTPClient client(2s, std::nullopt);
        for (int round = 0; round < 3; ++round) {
            auto first = client.Do(Make("GET", peer.URL("/api/status")));
            if (std::string_view(c.first.bytes).starts_with("HTTP/1.1")) {
                ASSERT_TRUE(first) << first.error().message();
                EXPECT_EQ(first->body, "ok");
            }
            // Whatever the verdict on the folded answer, it is a verdict.
            auto second = client.Do(Make("POST", peer.URL("/api/vente"), "{}"));
            if (second) {
                EXPECT_GT(second->status, 0);
            } else {
                EXPECT_FALSE(second.error().message().empty());
            }
        }
    }
}

// No request follows a redirection, whatever its method, status and target.
TEST(ScriptedAnswersTest, RedirectionsAreFailedRequestsWithTheirStatus) {
    testsupport::CentralServer elsewhere;
    ASSERT_FALSE(elsewhere.Start());
    for (int status : {301, 302, 303, 307, 308}) {
        for (const char* method : {"GET", "POST"}) {
            SCOPED_TRACE(support::Sprintf("%s %d", method, status));
            ScriptedPeer peer([&](const std::string&) {
                return ScriptedPeer::Answer{support::Sprintf("HTTP/1.1 %d Ailleurs\r\nLocation: %s/auth\r\n"
                                                             "Content-Length: 0\r\n\r\n",
                                                             status, elsewhere.APIBase()),
                                            false};
            });
            auto res = Client().Do(Make(method, peer.URL("/api/auth"), R"({"password":"x","username":"y"})"));
            ASSERT_FALSE(res);
            EXPECT_TRUE(res.error().Is(network::ErrRedirect)) << res.error().message();
            EXPECT_NE(res.error().message().find(support::Sprintf("statut %d", status)), std::string::npos)
                << res.error().message();
            EXPECT_EQ(peer.requests(), 1);
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_TRUE(elsewhere.Logins().empty());
}

// A length announced far beyond what arrives sets only a little memory aside.
TEST(ScriptedAnswersTest, AnAnnouncedLengthIsNotTrustedForMemory) {
    for (const char* length : {"900000000", "1073741824"}) {
        SCOPED_TRACE(length);
        ScriptedPeer peer([&](const std::string&) {
            return ScriptedPeer::Answer{std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\nabc",
                                        true};
        });
        auto res = Client().Do(Make("GET", peer.URL("/api/produit")));
        ASSERT_TRUE(res) << res.error().message();
        EXPECT_EQ(res->body, "abc");
        EXPECT_TRUE(res->bodyErr);
        EXPECT_LE(res->body.capacity(), network::kMaxReserveBytes);
    }
}

// An answer given to a sink arrives there whole and leaves the response's body
// empty; the answer limit holds, and a sink that refuses stops the transfer as a
// failure of the body.
TEST(ScriptedAnswersTest, ASinkTakesTheBodyAsItArrives) {
    const std::string body(300000, 'a');
    ScriptedPeer peer([&](const std::string&) {
        return ScriptedPeer::Answer{
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, true};
    });
    struct Case {
        const char* name;
        size_t refuseAfter;  // bytes the sink takes before it refuses
        size_t limit;        // the answer limit (0: the default)
        bool whole;
    };
    const std::vector<Case> cases = {
        {"taken", SIZE_MAX, 0, true},
        {"refused", 1000, 0, false},
        {"over the limit", SIZE_MAX, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network::SetAnswerLimitForTest(c.limit);
        std::string got;
        auto req = Make("GET", peer.URL("/api/produit"));
        req.sink = [&](std::string_view bytes) {
            if (got.size() >= c.refuseAfter) {
                return false;
            }
            got.append(bytes);
            return true;
        };
        auto res = Client().Do(req);
        network::SetAnswerLimitForTest(0);
        ASSERT_TRUE(res || !c.whole) << res.error().message();
        if (res) {
            EXPECT_EQ(res->status, 200);
            EXPECT_TRUE(res->body.empty());
            EXPECT_EQ(static_cast<bool>(res->bodyErr), !c.whole);
        }
        if (c.whole) {
            EXPECT_EQ(got, body);
        } else {
            EXPECT_LT(got.size(), body.size());
        }
    }
}

// Each request has a handle, and so a connection, of its own: libcurl cannot
// share a connection between concurrent tasks safely, so none passes from one
// request to the next, in one task or across tasks, even to a peer that keeps
// its connections open.
TEST(ScriptedAnswersTest, NoConnectionPassesFromOneRequestToAnother) {
    ScriptedPeer peer([](const std::string&) {
        return ScriptedPeer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false};
    });
    const network::HTTPClient client(2s, std::nullopt);
    for (int i = 0; i < 5; ++i) {
        auto res = client.Do(Make(i % 2 ? "POST" : "GET", peer.URL("/api/status"), "{}"));
        ASSERT_TRUE(res) << res.error().message();
        EXPECT_EQ(res->body, "ok");
    }
    EXPECT_EQ(peer.connections(), 5);
    EXPECT_EQ(peer.requests(), 5);
    std::thread([&] {
        auto res = client.Do(Make("GET", peer.URL("/api/status")));
        EXPECT_TRUE(res && res->body == "ok");
    }).join();
    EXPECT_EQ(peer.connections(), 6);
}

// Many tasks at once on one client: the shared caches are locked.
TEST(ScriptedAnswersTest, ManyTasksShareOneClient) {
    testsupport::CentralServer::Options opts;
    opts.keepAliveSeconds = 5;
    testsupport::CentralServer server(testsupport::central::Fixture::Demo(), opts);
    ASSERT_FALSE(server.Start());
    const network::HTTPClient client(5s, std::nullopt);
    std::atomic<int> ok{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 8; ++t) {
        tasks.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                auto res = client.Do(Make("GET", server.APIBase() + "/status"));
                if (res && res->status == 200) {
                    ++ok;
                }
            }
        });
    }
    for (auto& t : tasks) {
        t.join();
    }
    EXPECT_EQ(ok.load(), 160);
}

}  // namespace
