/*
 * Checks logging in with and without the server, then the till number and the message shown on
 * leaving. Online, the server's answer sets the token, a refresh follows, and the point of sale
 * and user are put in the session; offline, the password is compared with the digest in the local
 * store. The tests tell a refused password (ErrNotAuth) from a failed exchange (ErrAuthenticate)
 * and a failed refresh (ErrSync). They share the session, whose till number outlives the fixture's
 * clearing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cfg/config.h"
#include "core/metier/errors.h"
#include "core/metier/login.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "testsupport/log_capture.h"

namespace {

using metier_test::MetierTest;

// md5("secret")
constexpr const char* kSecretMD5 = "5eb65d433a752f20d1da4eb86c784c8a";

class LoginTest : public MetierTest {
protected:
    // The base SetUp comes first because it creates the store filled here. The user's PdvID must
    // match the stored point of sale, since login looks it up. The digest serves the offline path.
    void SetUp() override {
        MetierTest::SetUp();
        metier::Pdv pdv;
        pdv.ID = 2;
        pdv.Nom = "Port";
        store->AddPdv(pdv);
        metier::User u;
        u.ID = 9;
        u.Login = "marie";
        u.Password = kSecretMD5;
        u.PdvID = 2;
        store->AddUser(u);
    }
};

TEST(MD5, DigestAndComparison) {
    EXPECT_EQ(metier::hashMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(metier::hashMD5("secret"), kSecretMD5);
    EXPECT_EQ(metier::hashMD5("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");  // the UTF-8 bytes

    // The stored digest may be in either letter case, but neither side is trimmed. An empty stored
    // digest refuses even the empty password, whose digest is d41d8cd98f00b204e9800998ecf8427e and
    // not an empty text.
    struct Case {
        std::string password, stored;
        bool ok;
    } cases[] = {
        {"secret", kSecretMD5, true},
        {"secret", "5EF50BDFAEBA5BE9DABDC9804099A663", true},
        {"secret", " 5eb65d433a752f20d1da4eb86c784c8a", false},
        {"secret", "5eb65d433a752f20d1da4eb86c784c8a ", false},
        {"secret ", kSecretMD5, false},
        {"Secret", kSecretMD5, false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metier::checkPasswordMD5(c.password, c.stored), c.ok) << c.password << " / " << c.stored;
    }
}

TEST_F(LoginTest, OfflineLoginKeepsTheTypedPasswordAndNoToken) {
    store->SetConnected(false);
    // A token left from an earlier session must be gone after an offline login, hence the old
    // value set first.
    metier::GetSession().SetToken("old");
    testsupport::LogCapture log;
    ASSERT_FALSE(metier::Authenticate("marie", "secret"));
    auto user = metier::GetSession().GetCurrentUser();
    ASSERT_TRUE(user);
    // The session holds the password as typed, not the digest from the store.
    EXPECT_EQ(user->Password, "secret");
    EXPECT_EQ(metier::GetSession().GetToken(), "");
    ASSERT_TRUE(metier::GetSession().GetCurrentPdv());
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->ID, 2);
    EXPECT_EQ(store->CallCount("AuthenticateAPI"), 0);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST_F(LoginTest, OfflineRefusals) {
    // Only the stored digest of a known user refuses a password offline.
    store->SetConnected(false);
    EXPECT_TRUE(metier::Authenticate("marie", "wrong").Is(metier::ErrNotAuth));
    EXPECT_TRUE(metier::Authenticate("marie", " secret").Is(metier::ErrNotAuth));
    EXPECT_FALSE(metier::GetSession().GetCurrentUser());
}

TEST_F(LoginTest, WithoutTheServerAnUnknownUserIsAFailedExchangeNotAWrongPassword) {
    // The server unreachable (a certificate that does not verify, a refused
    // connection): the till cannot tell whether the user exists.
    store->SetConnected(false);
    auto err = metier::Authenticate("nobody", "secret");
    EXPECT_TRUE(err.Is(metier::ErrAuthenticate)) << err.message();
    EXPECT_FALSE(err.Is(metier::ErrNotAuth));
    // The user is known this time, but the local read itself fails; that too counts as a failed
    // exchange, not a wrong password.
    store->FailOn("Authenticate", support::Error::New("disque"));
    EXPECT_TRUE(metier::Authenticate("marie", "secret").Is(metier::ErrAuthenticate));
    EXPECT_FALSE(metier::GetSession().GetCurrentUser());
}

TEST_F(LoginTest, OnlineLoginSetsTokenRefreshesThenUser) {
    metier::User u;
    u.ID = 9;
    u.Login = "marie";
    u.PdvID = 2;
    // The answer carries the user, the token and the acceptance flag.
    store->SetAuthAPI({u, "tok-123", true, {}});
    testsupport::LogCapture log;
    ASSERT_FALSE(metier::Authenticate("marie", "secret"));
    EXPECT_EQ(metier::GetSession().GetToken(), "tok-123");
    ASSERT_TRUE(metier::GetSession().GetCurrentUser());
    EXPECT_EQ(metier::GetSession().GetCurrentUser()->ID, 9);
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->ID, 2);
    // One refresh, and no local password check, since the server has already answered.
    EXPECT_EQ(store->CallCount("Exec"), 1);
    EXPECT_EQ(store->CallCount("Authenticate"), 0);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST_F(LoginTest, OnlineFailures) {
    // Refused, failed exchange, failed refresh (token kept, no user), missing point of sale.
    store->SetAuthAPI({{}, "", false, {}});
    EXPECT_TRUE(metier::Authenticate("marie", "secret").Is(metier::ErrNotAuth));

    store->FailOn("AuthenticateAPI", support::Error::New("délai dépassé"));
    auto err = metier::Authenticate("marie", "secret");
    EXPECT_TRUE(err.Is(metier::ErrAuthenticate));
    // The message is exactly that of ErrAuthenticate, so the cause "délai dépassé" does not appear
    // in it.
    EXPECT_EQ(err.message(), metier::ErrAuthenticate.message());
    store->ClearFailures();

    metier::User u;
    u.PdvID = 2;
    store->SetAuthAPI({u, "tok", true, {}});
    store->FailOn("Exec", support::Error::New("téléchargement"));
    {
        // The caller sees ErrSync; the capture checks that something is logged for the failure as
        // well.
        testsupport::LogCapture log;
        EXPECT_TRUE(metier::Authenticate("marie", "secret").Is(metier::ErrSync));
        EXPECT_FALSE(log.Lines().empty());
    }
    // The token is set before the refresh and the user after it, so a failure between them leaves
    // the first without the second.
    EXPECT_EQ(metier::GetSession().GetToken(), "tok");
    EXPECT_FALSE(metier::GetSession().GetCurrentUser());
    store->ClearFailures();

    // Point of sale 77 is not in the store. Login is accepted and the refresh passes, yet no user
    // is set.
    u.PdvID = 77;
    store->SetAuthAPI({u, "tok", true, {}});
    err = metier::Authenticate("marie", "secret");
    EXPECT_TRUE(err);
    EXPECT_FALSE(metier::GetSession().GetCurrentUser());
}

TEST_F(LoginTest, SetCaisseNumChecksTheRangeAndKeepsTheText) {
    metier::Session& s = metier::GetSession();
    ASSERT_FALSE(s.SetCaisseNum("7"));
    // A refused text must leave the earlier "7" in place. "5 " shows that blanks are not trimmed,
    // and 0 and 100 lie just outside the range.
    for (const std::string bad : {"0", "100", "", "a", "-3", "5 ", "1.5"}) {
        auto err = s.SetCaisseNum(bad);
        EXPECT_EQ(err.message(), "le numéro de caisse doit être entre 1 et 99") << bad;
        EXPECT_EQ(s.GetCaisseNum(), "7") << bad;
    }
    // The number is parsed for the range check alone: "+5" counts as 5, but the session and the
    // configuration keep the typed text. Likewise "099" counts as 99 and keeps its zero.
    ASSERT_FALSE(s.SetCaisseNum("+5"));
    EXPECT_EQ(s.GetCaisseNum(), "+5");
    EXPECT_EQ(cfg::GetCaisseNum().value_or(""), "+5");
    ASSERT_FALSE(s.SetCaisseNum("099"));
    EXPECT_EQ(s.GetCaisseNum(), "099");
    // Puts back a plain number, because the fixture's clearing does not reset it for later tests.
    ASSERT_FALSE(s.SetCaisseNum("1"));
}

TEST_F(LoginTest, CaisseNumIsWrittenWhenTheConfigurationHasNone) {
    // An empty configuration makes the call choose "1" and write it to the file; the "12" saved
    // further down is returned as it stands.
    ASSERT_FALSE(cfg::WriteConfig(cfg::Config{}));
    auto num = metier::getOrSetCaisseNum();
    ASSERT_TRUE(num);
    EXPECT_EQ(*num, "1");
    EXPECT_EQ(cfg::GetCaisseNum().value_or(""), "1");
    ASSERT_FALSE(cfg::SaveConfig(cfg::Config{"12", "", ""}));
    EXPECT_EQ(metier::getOrSetCaisseNum().value_or(""), "12");
}

TEST_F(LoginTest, ExitMessageOrder) {
    EXPECT_EQ(metier::ExitMessage(""), "");  // no point of sale
    store->SetConnected(false);
    ASSERT_FALSE(metier::Authenticate("marie", "secret"));
    EXPECT_EQ(metier::ExitMessage(""), "");

    // The checks build up in priority: the parked client gives a message, the unsynchronized sale
    // then hides it, and a text passed by the caller hides both.
    auto parked = std::make_shared<metier::Client>();
    parked->ID = 4;
    metier::ClientsEnAttente.Store({parked});
    EXPECT_EQ(metier::ExitMessage(""), "Vous avez des clients en attente.");

    // A finished sale not yet uploaded comes first.
    vente::Model v;
    // The same point of sale as the one the login put in the session, whose pending sales are
    // counted.
    v.PdvID = 2;
    ASSERT_TRUE(store->PostLocalVente(v, {}, 0));
    EXPECT_EQ(metier::ExitMessage(""), "Vous avez des ventes non synchronisées.");
    EXPECT_EQ(metier::ExitMessage("Quitter ?"), "Quitter ?");

    // When the count fails, its error text is returned in place of the warning about parked
    // clients, although one is still waiting.
    store->FailOn("CountVentes", support::Error::New("base verrouillée"));
    EXPECT_EQ(metier::ExitMessage(""), "base verrouillée");
}

}  // namespace
