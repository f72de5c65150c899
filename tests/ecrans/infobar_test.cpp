/*
 * Drives the status bar through infobar::Get, which builds it on the first call and refreshes the
 * same one later, then reads its labels and colours through infobar::UI(). infobar::StatusCycle()
 * asks the test store for the connection and the last version: the dot is waited for with
 * WaitUntil, the version record is read at once. The bar outlives a test, so the tests on it set
 * their own state and call Bar() before they read it.
 */
#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>

#include "fixture.h"
#include "screens/infobar/infobar.h"
#include "screens/widgets/hoverablelabel.h"

namespace {

using ecrans_test::ScreenTest;

class InfobarTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        prefs->Mode = "prod";
    }
    QWidget* Bar() {
        // Hands over this test's own channel and preferences on every call, since the bar may have
        // been built by an earlier test.
        return infobar::Get(infobar::Deps{version, events.ec, window, &metier::GetSession(), prefs, nullptr});
    }
    QString Tooltip() const { return infobar::UI()->hoverablePingDot->Tooltip()->text(); }

    // One version record for the process, like the main window's.
    static inline std::shared_ptr<infobar::Version> version = std::make_shared<infobar::Version>();
    std::shared_ptr<cfg::Preferences> prefs = std::make_shared<cfg::Preferences>();
};

// The bar is built once per process: its first check is seen by the test that
// builds it. When an earlier test of this process built it (the program run
// whole or shuffled), the test runs again alone, in a process of its own.
TEST_F(InfobarTest, DotIsGreyUntilTheFirstCheck) {
    // In the child process only this test runs, so UI() is null there and it takes the path below
    // instead of starting another process.
    if (infobar::UI() != nullptr) {
        QProcess alone;
        alone.setProcessChannelMode(QProcess::MergedChannels);
        alone.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InfobarTest.DotIsGreyUntilTheFirstCheck")});
        ASSERT_TRUE(alone.waitForFinished(120000)) << alone.errorString().toStdString();
        const std::string out = alone.readAll().toStdString();
        EXPECT_EQ(alone.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(alone.exitCode(), 0) << out;
        // An exit code of 0 is not enough: gtest also returns it when the filter matches no test.
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
        return;
    }
    // Set before Bar(), because building the bar starts the first check and the dot must end up
    // green.
    store->SetConnected(true);
    Bar();  // builds it; the first check's answer is not processed yet
    EXPECT_EQ(infobar::UI()->dotColor, infobar::grey);
    EXPECT_EQ(Tooltip(), "Chargement...");
    EXPECT_EQ(infobar::UI()->pingDot->text(), QString::fromUtf8("  \u2B24  "));
    ASSERT_TRUE(screensupport::WaitUntil([&] { return infobar::UI()->dotColor == infobar::green; }));
    EXPECT_EQ(Tooltip(), "En ligne");
}

TEST_F(InfobarTest, DotFollowsTheServer) {
    Bar();
    store->SetConnected(false);
    infobar::StatusCycle();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return infobar::UI()->dotColor == infobar::red; }));
    EXPECT_EQ(Tooltip(), "Hors ligne");
    store->SetConnected(true);
    infobar::StatusCycle();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return infobar::UI()->dotColor == infobar::green; }));
    EXPECT_EQ(Tooltip(), "En ligne");
}

TEST_F(InfobarTest, TextsWithAndWithoutLogin) {
    support::SetClockForTest([] { return support::Time::LocalCivil({2026, 12, 14, 9, 30, 0, 0}); });
    metier::User u;
    u.Nom = "Martin";
    u.Prenom = "Élodie";
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(u));
    Bar();
    const infobar::InfobarUI& ui = *infobar::UI();
    EXPECT_EQ(ui.dateLabel->text(), "14.12.26");
    EXPECT_EQ(ui.hoteLabel->text(), "Hôte:");
    EXPECT_EQ(ui.hoteValue->text(), "MÉ");
    EXPECT_EQ(ui.pdvValue->text(), "Épicerie du Port");
    EXPECT_EQ(ui.caisseValue->text().toStdString(), metier::GetSession().GetCaisseNum());
    EXPECT_EQ(ui.versionValue->text(), "3.6.0");

    // The session holds a const copy, so changing u has no effect until a new copy is set and
    // Bar() refreshes the labels.
    u.Prenom = "";
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(u));
    Bar();
    EXPECT_EQ(ui.hoteLabel->text(), "Hôte:");
    EXPECT_TRUE(ui.hoteValue->text().isEmpty());

    // With nobody logged in the user and shop cells empty, but the date stays, as it needs no
    // user.
    Clear();
    Bar();
    EXPECT_TRUE(ui.hoteLabel->text().isEmpty());
    EXPECT_TRUE(ui.hoteValue->text().isEmpty());
    EXPECT_TRUE(ui.pdvValue->text().isEmpty());
    EXPECT_EQ(ui.dateLabel->text(), "14.12.26");
}

TEST_F(InfobarTest, BackgroundFollowsTheRunMode) {
    struct Case {
        const char* mode;
        QColor colour;
    };
    // An empty mode is kept as it is in the UI but gets the same colour as "prod".
    for (const Case& c : {Case{"prod", infobar::blueish}, Case{"dev", infobar::redish}, Case{"test", infobar::greenish},
                          Case{"", infobar::blueish}}) {
        prefs->Mode = c.mode;
        Bar();
        EXPECT_EQ(infobar::UI()->mode, c.mode);
        EXPECT_EQ(infobar::ModeColor(c.mode), c.colour) << c.mode;
    }
    // A refresh in the same mode does not colour the background again.
    const int paints = infobar::UI()->backgroundPaints;
    // The loop ended in mode "", which is still the mode here, so the paint count must not move.
    Bar();
    EXPECT_EQ(infobar::UI()->backgroundPaints, paints);
}

TEST_F(InfobarTest, VersionCellsFollowTheServer) {
    Bar();
    struct Case {
        const char* server;
        bool isNew;
        const char* last;
    };
    // The running version is 3.6.0: 3.7.0 counts as new, the same version or an empty answer does
    // not and clears the cells.
    for (const Case& c : {Case{"3.7.0", true, "3.7.0"}, Case{"3.6.0", false, ""}, Case{"", false, ""}}) {
        store->SetLastVersion(c.server);
        infobar::StatusCycle();
        EXPECT_EQ(version->Get(), std::make_pair(c.isNew, std::string(c.last))) << c.server;
    }
    // A failed request keeps what the cells held.
    store->SetLastVersion("3.7.0");
    // This successful cycle fills the cells first; the loop left them empty, and keeping empty
    // cells would prove nothing.
    infobar::StatusCycle();
    store->FailOn("GetLastVersion", support::Error::New("erreur requête API"));
    infobar::StatusCycle();
    EXPECT_EQ(version->Get(), std::make_pair(true, std::string("3.7.0")));
}

TEST(InitialsTest, WholeCharacters) {
    metier::User u;
    u.Nom = "Durand";
    u.Prenom = "Émile";
    // "É" takes two bytes in UTF-8, so cutting by bytes would give half a character.
    EXPECT_EQ(infobar::Initials(u), "DÉ");
    u.Nom = "";
    // A missing name gives no initials at all, even though the first name is still set.
    EXPECT_EQ(infobar::Initials(u), "");
}

}  // namespace
