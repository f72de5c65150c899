// The demo server program: a login and a refresh against it succeed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server_fixture.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"

namespace {

using namespace std::chrono_literals;

using testsupport::FreePort;

// Runs the server program as a child process on a local port, points the fixture's store at it
// over HTTP, then logs in before refreshing, because the refresh takes the login's token.
class DemoServerTest : public storetest::StoreTest {};

TEST_F(DemoServerTest, LoginAndRefreshSucceed) {
    storetest::UsePreferences(5);
    const int port = FreePort();
    testsupport::Process demo(DEMO_SERVER, {"-port", std::to_string(port), "-produits", "2000"});
    s->SetAPIURL("http://127.0.0.1:" + std::to_string(port) + "/api");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The child may not be listening yet: failed tries repeat after 20 ms, and the test fails
    // after 20 s instead of hanging.
    while (!s->CheckConnect()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the demo server did not answer";
        std::this_thread::sleep_for(20ms);
    }
    auto login = s->AuthenticateAPI("paul", "lune");
    ASSERT_FALSE(login.err) << login.err.message();
    ASSERT_TRUE(login.accepted);
    // This is the store's own Exec, given the token, not the fixture's Exec, which runs an SQL
    // script.
    auto err = s->Exec(login.token);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM produit"), 2000);
    // Twice the 2000 products requested by -produits, so two codes per product on average.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM code"), 4000);
    EXPECT_TRUE(s->Authenticate("paul", ""));
}

}  // namespace
