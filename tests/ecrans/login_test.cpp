/*
 * Types, clicks and presses keys in the login form against a store that holds the user paul.
 * Outcomes are read from the error dialogs, the session's current user and the events collected by
 * the recorder's thread. These come some time after the key press or click, so the tests wait with
 * WaitUntil before they check them.
 */
#include <QLineEdit>
#include <QPushButton>

#include "core/metier/login.h"
#include "fixture.h"
#include "screens/login/form.h"
#include "screens/widgets/entry.h"

namespace {

using ecrans_test::ScreenTest;

class LoginTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        metier::User u;
        u.ID = 4;
        u.Login = "paul";
        // The store keeps the hash, so typing "lune" in the form is what matches this user.
        u.Password = metier::hashMD5("lune");
        u.PdvID = 1;
        u.Nom = "Durand";
        u.Prenom = "Paul";
        store->AddUser(u);
        Clear();  // nobody logged in
        form = &login::GetForm(window, events.ec);
        Show(form->container);
        form->Usernamefield->setFocus();
        // Press() sends keys to the window, not to an entry, so what Enter does depends on the
        // focus being settled here.
        ASSERT_TRUE(screensupport::WaitUntil([&] { return form->Usernamefield->hasFocus(); }));
    }

    login::Form* form = nullptr;
};

TEST_F(LoginTest, FormAsBuilt) {
    EXPECT_EQ(form->Usernamefield, ecran::widgets::GetEntry("userCE"));
    EXPECT_EQ(form->Usernamefield->placeholderText(), "Identifiant");
    EXPECT_EQ(form->Passwordfield->placeholderText(), "Mot de passe");
    EXPECT_EQ(form->Passwordfield->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->Connectbutton->text(), "Connecter");
    EXPECT_EQ(form->Quitbutton->text(), "Quitter");
    EXPECT_EQ(form->container->size(), QSize(250, 160));
}

TEST_F(LoginTest, EnterInTheUserNameOnlyMovesTheFocus) {
    Type(form->Usernamefield, "paul");
    Press(Qt::Key_Return);
    EXPECT_TRUE(screensupport::WaitUntil([&] { return form->Passwordfield->hasFocus(); }));
    // Lets pending events run first, so that a login started by mistake would show in the count
    // below.
    screensupport::ProcessEvents();
    EXPECT_EQ(store->CallCount("Authenticate"), 0);
    EXPECT_TRUE(events.Kinds().empty());
}

// Offline, no local user has an empty name: the server could not be asked, so
// the cashier is told the exchange failed.
TEST_F(LoginTest, EnterInAnEmptyPasswordStillAsksAndShowsTheAnswer) {
    form->Passwordfield->setFocus();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return form->Passwordfield->hasFocus(); }));
    Press(Qt::Key_Return);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Une erreur s'est produite, veuillez réessayer plus tard"});
    EXPECT_EQ(store->CallCount("Authenticate"), 1);
    EXPECT_TRUE(events.Kinds().empty());
}

TEST_F(LoginTest, WrongPasswordKeepsTheTexts) {
    Type(form->Usernamefield, "paul");
    Press(Qt::Key_Return);
    Type(form->Passwordfield, "soleil");
    // Submits with the button, where AcceptedLoginSendsClient submits with Enter, so both ways are
    // exercised.
    form->Connectbutton->click();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
    EXPECT_EQ(form->Usernamefield->text(), "paul");
    EXPECT_EQ(form->Passwordfield->text(), "soleil");
    EXPECT_EQ(metier::GetSession().GetCurrentUser(), nullptr);
}

TEST_F(LoginTest, AcceptedLoginSendsClient) {
    Type(form->Usernamefield, "paul");
    Press(Qt::Key_Return);
    Type(form->Passwordfield, "lune");
    // The first Enter only moved the focus to the password; this second one submits.
    Press(Qt::Key_Return);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"client"});
    // Checked without another wait: the user must already be in the session when "client" arrives.
    ASSERT_NE(metier::GetSession().GetCurrentUser(), nullptr);
    EXPECT_EQ(metier::GetSession().GetCurrentUser()->Login, "paul");
    EXPECT_TRUE(ErrorTexts().empty());
    // LoadingDialog() can be null, which counts as not shown.
    EXPECT_TRUE(ecran::widgets::LoadingDialog() == nullptr || ecran::widgets::LoadingDialog()->IsHidden());
}

TEST_F(LoginTest, QuitterSendsClose) {
    form->Quitbutton->click();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"close"});
}

TEST_F(LoginTest, ShownAgainTheEntriesAreEmptyWithTheFocusOnTheUserName) {
    Type(form->Usernamefield, "paul");
    Press(Qt::Key_Return);
    Type(form->Passwordfield, "x");
    // GetForm itself empties the entries and puts the focus back. SetUp relies on the same call to
    // start each test with a clean form, although the form object is shared.
    login::Form& again = login::GetForm(window, events.ec);
    EXPECT_EQ(&again, form);
    EXPECT_TRUE(form->Usernamefield->text().isEmpty());
    EXPECT_TRUE(form->Passwordfield->text().isEmpty());
    EXPECT_TRUE(screensupport::WaitUntil([&] { return form->Usernamefield->hasFocus(); }));
}

// The form lives as long as the window that holds it: once that is gone, the
// next call builds a new form instead of clearing entries that are gone.
TEST_F(LoginTest, AFormWhoseWindowWentIsBuiltAgain) {
    // Deleting the container destroys the widgets inside it too, so only the form returned by the
    // next call may be read afterwards.
    delete form->container;
    login::Form& again = login::GetForm(window, events.ec);
    ASSERT_NE(again.container, nullptr);
    EXPECT_EQ(again.Usernamefield, ecran::widgets::GetEntry("userCE"));
    EXPECT_TRUE(again.Usernamefield->text().isEmpty());
}

}  // namespace
