// Faults while selling: the server stopped, answering 500, answering past the
// till's time-out or dropping the connection, at the login, the reference
// refresh, the tension fetch, the e-mail and the upload; the printer queue
// refusing or hanging; the database locked by another process. Each time the
// sale is kept, stored once and uploaded once.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Fault = testsupport::CentralServer::Fault;

// The login after the fault is set, with a second try after an error.
Steps LoginAgain(const char* error) {
    Steps s = {"visible userCE", "focus userCE", "key Ctrl+A",  "type marie",
               "key Return",     "key Ctrl+A",   "type soleil", "key Return"};
    if (error) {
        s += {std::string("dialog ") + error, "key O", "click connectButton"};
    }
    s += {"wait clientCE"};
    return s;
}

// Client 1002, a product under tension and another, paid cash, up to "F8
// TERMINER".
Steps Basket() {
    Steps s = OpenClient("1002");
    s += Scan("p25", 1);
    s += Scan("p1", 2);
    s += Pay({{"", "20"}});
    return s;
}

Steps Sale() {
    Steps s = Basket();
    s += Terminate();
    return s;
}

// The checks every fault shares once the server is healthy again: ticket 101
// stored once and received (at least once, at most once unless said), nothing
// left in the database.
void ExpectOneSaleKept(Shop& shop, bool repeatsAllowed) {
    auto received = ReceivedTickets(shop.server);
    std::sort(received.begin(), received.end());
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), 101);
    EXPECT_EQ(received.back(), 101);
    if (!repeatsAllowed) {
        EXPECT_EQ(received.size(), 1u);
    }
    Stored stored = ReadStore(shop.Database());
    EXPECT_TRUE(stored.tickets.empty());
    EXPECT_TRUE(stored.unfinished.empty());
    EXPECT_EQ(stored.lastTicket, 101);
}

// How the server misbehaves in a case.
enum class Kind {
    Route,         // the route answers with the fault until healed
    Stopped,       // the whole server is stopped before the login
    StoppedDuring  // the server stops while the route's request waits for its answer
};

struct ServerCase {
    const char* name;
    Kind kind;
    const char* route;
    std::function<Fault()> fault;
    const char* loginError;  // the error the cashier sees at the login, which a second try passes
    bool emailOffered;       // the e-mail pop-up opens (the server answered when the sale ended)
    const char* emailError;  // after the e-mail pop-up is sent: the error shown, else nothing
    int emails;              // e-mails the server records
    bool uploadRepeats;      // the answer was lost after the server took the sale: it is sent again
    bool email = true;       // e-mail offered at the end of the sale (the preference)
};

Fault Once(Fault f) {
    return f.Times(1);
}

Fault Never() {
    return Fault::Slow(60s);
}

constexpr const char* kAuthError = "erreur s'est produite, veuillez réessayer plus tard";
constexpr const char* kRefused = "om d'utilisateur ou mot de passe incorrect";
constexpr const char* kSyncError = "rreur lors de la synchronisation des données";
constexpr const char* kEmailError = "rreur lors de l'envoi du ticket par email";
// A request cut by the stop may end with the stopped server's status (refused
// credentials) or without an answer (a failed exchange).
constexpr const char* kAuthCut =
    "erreur s'est produite, veuillez réessayer plus tard || om d'utilisateur ou mot de passe incorrect";
constexpr const char* kEmailOffline = "nvoi par email indisponible, connexion internet défectueuse";

const ServerCase kServerCases[] = {
    // Any status but 200 to the login means refused credentials.
    {"Auth500", Kind::Route, "POST /auth", [] { return Once(Fault::Status(500)); }, kRefused, true, nullptr, 1, false},
    {"AuthSlow", Kind::Route, "POST /auth", [] { return Once(Fault::Slow(2500ms)); }, kAuthError, true, nullptr, 1,
     false},
    {"AuthDropped", Kind::Route, "POST /auth", [] { return Once(Fault::Drop()); }, kAuthError, true, nullptr, 1, false},
    {"Refresh500", Kind::Route, "GET /produit", [] { return Once(Fault::Status(500)); }, kSyncError, true, nullptr, 1,
     false},
    // The reference download has a long time-out of its own: slow is only slow.
    {"RefreshSlow", Kind::Route, "GET /produit", [] { return Once(Fault::Slow(2500ms)); }, nullptr, true, nullptr, 1,
     false},
    {"RefreshDropped", Kind::Route, "GET /produit", [] { return Once(Fault::Drop()); }, kSyncError, true, nullptr, 1,
     false},
    {"Tension500", Kind::Route, "GET /client/tension", [] { return Fault::Status(500); }, nullptr, true, nullptr, 1,
     false},
    {"TensionSlow", Kind::Route, "GET /client/tension", [] { return Fault::Slow(2500ms); }, nullptr, true, nullptr, 1,
     false},
    {"TensionDropped", Kind::Route, "GET /client/tension", [] { return Fault::Drop(); }, nullptr, true, nullptr, 1,
     false},
    {"Email500", Kind::Route, "POST /email", [] { return Fault::Status(500); }, nullptr, true, kEmailError, 0, false},
    // Past the time-out the till reports the failure; the server still takes it, once.
    {"EmailSlow", Kind::Route, "POST /email", [] { return Fault::Slow(2500ms); }, nullptr, true, kEmailError, 1, false},
    // The status came: the e-mail went, whatever became of the rest of the answer.
    {"EmailDropped", Kind::Route, "POST /email", [] { return Fault::Cut(); }, nullptr, true, nullptr, 1, false},
    {"Upload500", Kind::Route, "POST /vente", [] { return Fault::Status(500); }, nullptr, true, nullptr, 1, false},
    // The server took the sale but the till stopped waiting: the till cannot know
    // and sends it again (the server must take a ticket number once).
    {"UploadSlow", Kind::Route, "POST /vente", [] { return Fault::Slow(2500ms); }, nullptr, true, nullptr, 1, true},
    // The server took the sale but its answer was cut: without the ticket number
    // the till cannot know, keeps the sale and sends it again.
    {"UploadDropped", Kind::Route, "POST /vente", [] { return Fault::Cut(); }, nullptr, true, nullptr, 1, true},
    {"Stopped", Kind::Stopped, "", nullptr, nullptr, false, kEmailOffline, 0, false},
    {"StoppedDuringLogin", Kind::StoppedDuring, "POST /auth", Never, kAuthCut, false, kEmailOffline, 0, false},
    {"StoppedDuringRefresh", Kind::StoppedDuring, "GET /produit", Never, kSyncError, false, kEmailOffline, 0, false},
    {"StoppedDuringTension", Kind::StoppedDuring, "GET /client/tension", Never, nullptr, false, kEmailOffline, 0,
     false},
    {"StoppedDuringEmail", Kind::StoppedDuring, "POST /email", Never, nullptr, true, kEmailError, 0, false},
    // Without the e-mail, whose offer would race with the stop.
    {"StoppedDuringUpload", Kind::StoppedDuring, "POST /vente", Never, nullptr, false, nullptr, 0, false, false},
};

class ServerFaultTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerFaultTest, SaleIsKeptAndSentOnce) {
    const ServerCase& c = GetParam();
    Shop shop;
    shop.Preferences({{"send_email", c.email}});
    Steps s = Login("marie", "soleil");
    s += {"key Escape", "visible userCE", "gate fault"};
    s += LoginAgain(c.loginError);
    s += Sale();
    if (c.emailOffered) {
        s += {"wait emailCE", "key Return"};
    }
    if (c.emailError) {
        s += {std::string("dialog ") + c.emailError, "key O"};
    }
    s += {"wait clientCE", "gate heal", "gate uploaded"};
    s += LogoutAndQuit();
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("fault")) << till.Failure();
    const int port = shop.server.Port();
    std::thread stopper;
    if (c.kind == Kind::Stopped) {
        shop.server.Stop();
    } else {
        shop.server.SetFault(c.route, c.fault());
    }
    if (c.kind == Kind::StoppedDuring) {
        const size_t before = shop.server.Requests(c.route).size();
        stopper = std::thread([&, before] {
            shop.server.WaitFor([&] { return shop.server.Requests(c.route).size() > before; }, 60s);
            shop.server.Stop();
        });
    }
    till.Open("fault");
    const bool healed = till.ToGate("heal");
    if (stopper.joinable()) {
        stopper.join();
    }
    ASSERT_TRUE(healed) << till.Failure();
    // Whatever the fault, the sale is in the database or already on the server.
    EXPECT_EQ(ReadStore(shop.Database()).lastTicket, 101);
    shop.server.ClearFaults();
    if (c.kind != Kind::Route) {
        ASSERT_FALSE(shop.server.Start(port));
    }
    till.Open("heal");
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    if (c.emails > 0) {
        EXPECT_TRUE(shop.server.WaitFor([&] { return !shop.server.Emails().empty(); }, 10s));
    }
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    ExpectOneSaleKept(shop, c.uploadRepeats);
    EXPECT_EQ(static_cast<int>(shop.server.Emails().size()), c.emails);
    EXPECT_TRUE(shop.server.HeaderErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaultTest, ::testing::ValuesIn(kServerCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The queue refuses the receipt: the cashier is told, the sale is finished and
// uploaded once, nothing is printed later behind the cashier's back.
TEST(PrinterFaultTest, QueueThatRefusesStopsNothing) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    shop.cups->Reject();
    Steps s = Login("marie", "soleil");
    s += Sale();
    s += {"dialog Erreur lors de l'initialisation de l'imprimante", "key O", "wait clientCE", "gate uploaded"};
    s += LogoutAndQuit();
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    ExpectOneSaleKept(shop, false);
    shop.cups->Accept();
    EXPECT_TRUE(shop.sink.Received().empty());
}

// The print system hangs while the receipt is sent: the sale is already
// stored and goes up; once the print system answers again the receipt comes
// out once and the till goes on.
TEST(PrinterFaultTest, HangingQueueDelaysOnlyTheReceipt) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    Steps s = Login("marie", "soleil");
    s += {"gate hang"};
    s += Sale();
    const size_t finishing = s.size();
    s += {"wait clientCE", "gate uploaded"};
    s += LogoutAndQuit();
    Till::Options opts;
    opts.stepSeconds = 60;
    Till till(shop, s, opts);
    ASSERT_TRUE(till.ToGate("hang")) << till.Failure();
    shop.cups->Pause();
    till.Open("hang");
    ASSERT_TRUE(till.ToStep(finishing)) << till.Failure();
    // Stored and uploaded while the print system does not answer.
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    EXPECT_TRUE(shop.sink.Received().empty());
    shop.cups->Resume();
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    ExpectOneSaleKept(shop, false);
    EXPECT_EQ(shop.sink.WaitFor(1, 30s).size(), 1u) << shop.cups->ErrorLog();
}

// Another process holds the database's write lock while the sale is stored.
class Locker {
public:
    explicit Locker(const std::filesystem::path& db) {
        sqlite3_open(db.c_str(), &db_);
        sqlite3_busy_timeout(db_, 30000);
    }
    ~Locker() {
        Release();
        sqlite3_close(db_);
    }
    bool Lock() { return sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    void Release() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// Held a short while (the till waits on it), the lock only delays the sale.
TEST(DatabaseLockTest, ShortLockDelaysTheSale) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    Steps s = Login("marie", "soleil");
    s += Basket();
    s += {"gate lock"};
    s += Terminate();
    s += {"dialog Enregistrement...", "gate unlock", "wait clientCE", "gate uploaded"};
    s += LogoutAndQuit();
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("lock")) << till.Failure();
    Locker locker(shop.Database());
    ASSERT_TRUE(locker.Lock());
    till.Open("lock");
    ASSERT_TRUE(till.ToGate("unlock")) << till.Failure();
    locker.Release();
    till.Open("unlock");
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    ExpectOneSaleKept(shop, false);
}

// Held past the till's busy time-out, the lock fails the storing: the cashier
// is told, tries again once the lock is gone, and the sale gets one number.
TEST(DatabaseLockTest, LongLockFailsTheSaveWhichSucceedsOnTheNextTry) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    Steps s = Login("marie", "soleil");
    s += Basket();
    s += {"gate lock"};
    s += Terminate();
    s += {"dialog rreur lors de l'enregistrement de la vente", "gate unlock", "key O"};
    s += Terminate();
    s += {"wait clientCE", "gate uploaded"};
    s += LogoutAndQuit();
    Till::Options opts;
    opts.stepSeconds = 60;
    Till till(shop, s, opts);
    ASSERT_TRUE(till.ToGate("lock")) << till.Failure();
    Locker locker(shop.Database());
    ASSERT_TRUE(locker.Lock());
    till.Open("lock");
    ASSERT_TRUE(till.ToGate("unlock")) << till.Failure();
    locker.Release();
    EXPECT_EQ(ReadStore(shop.Database()).lastTicket, 100);  // nothing stored by the failed try
    till.Open("unlock");
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    ExpectOneSaleKept(shop, false);
}

}  // namespace
}  // namespace e2e
