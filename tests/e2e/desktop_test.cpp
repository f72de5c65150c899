// The till on a desktop with a window manager, driven from the keyboard as a
// cashier drives it: after every step the test knows which widget has the
// keyboard, that the till's window is the active one, and that the window keeps
// its size and stays on the screen.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "desktop.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kWindowWidth = 1270;
constexpr int kWindowHeight = 700;

// One "at" line of the driver.
struct At {
    size_t step = 0;
    int x = 0, y = 0, w = 0, h = 0;      // the window's content
    int fx = 0, fy = 0, fw = 0, fh = 0;  // its frame
    int sw = 0, sh = 0;                  // the screen's available size
    std::string focus, active;
};

At Parse(const std::string& line) {
    At a;
    std::istringstream in(line);
    std::string word;
    in >> a.step >> word >> a.x >> a.y >> a.w >> a.h >> word >> a.fx >> a.fy >> a.fw >> a.fh >> word >> a.sw >> a.sh >>
        word >> a.focus >> word >> a.active;
    return a;
}

// An action followed by the widget that must then have the keyboard.
Steps Then(const std::string& action, const std::string& focused) {
    return {action, "focused " + focused};
}

// Checks the condition every few milliseconds until it holds or the deadline passes.
bool Until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Desktop::Available()) {
            GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/setup.sh installs them)";
        }
        desktop_ = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop_->Ready()) << desktop_->Error();
    }

    // Runs the script to its end on the desktop; with CAISSE_DESKTOP_SHOTS set
    // to a folder, a picture of the screen is saved there after every step.
    std::unique_ptr<Till> Run(Shop& shop, const Steps& steps, const std::string& name) {
        auto till = Start(shop, steps, name);
        // Pictures of the whole screen take a while each.
        EXPECT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
        return till;
    }

    // Starts the script on the desktop (with the pictures of Run) and returns
    // at once: the test goes on through its gates.
    std::unique_ptr<Till> Start(Shop& shop, const Steps& steps, const std::string& name) {
        Steps script;
        const char* shots = std::getenv("CAISSE_DESKTOP_SHOTS");
        for (size_t i = 0; i < steps.size(); ++i) {
            script.push_back(steps[i]);
            if (shots != nullptr) {
                fs::create_directories(fs::path(shots) / name);
                script.push_back("shot " + (fs::path(shots) / name / (std::to_string(i) + ".png")).string());
            }
        }
        Till::Options options;
        options.env = desktop_->Env();
        return std::make_unique<Till>(shop, script, options);
    }

    static std::chrono::seconds Limit() {
        return std::chrono::seconds(std::getenv("CAISSE_DESKTOP_SHOTS") != nullptr ? 900 : 120);
    }

    // The last state the driver reported, for failure messages.
    static std::string Last(const Till& till) {
        return till.at.empty() ? std::string() : "\nlast reported: " + till.at.back();
    }

    // After every step: the window keeps its size and its frame lies on the screen.
    static void ExpectWindowKeptItsPlace(const Till& till) {
        ASSERT_FALSE(till.at.empty());
        for (const std::string& line : till.at) {
            const At a = Parse(line);
            SCOPED_TRACE("after step " + std::to_string(a.step) + ": " + line);
            EXPECT_EQ(a.w, kWindowWidth);
            EXPECT_EQ(a.h, kWindowHeight);
            EXPECT_GE(a.fx, 0);
            EXPECT_GE(a.fy, 0);
            EXPECT_LE(a.fx + a.fw, a.sw);
            EXPECT_LE(a.fy + a.fh, a.sh);
        }
    }

    // At the script's gate NAME, a dialog has the keyboard: a click with the
    // pointer on the window's left edge, halfway down (beside the dialogs,
    // which are centred on it), then the script goes on once the keyboard is
    // back where it was (or after a while, if it never comes back).
    void ClickBeside(Till& till, const std::string& gate) {
        ASSERT_TRUE(till.ToGate(gate, Limit())) << till.Failure() << Last(till);
        const uint32_t dialog = desktop_->InputFocus();
        ASSERT_NE(dialog, 0u);
        const At a = Parse(till.at.back());
        ASSERT_TRUE(desktop_->Click(a.x + 20, a.y + a.h / 2));
        // The window manager gives the window clicked on the focus; it must go
        // back to the dialog before the keys come (a person is slower than that).
        Until([&] { return desktop_->InputFocus() != dialog; }, std::chrono::seconds(2));
        Until([&] { return desktop_->InputFocus() == dialog; }, std::chrono::seconds(3));
        till.Open(gate);
    }

    std::unique_ptr<Desktop> desktop_;
};

// Log in as marie; the client screen has the keyboard.
Steps LoggedIn() {
    Steps s = {"focused userCE"};
    s += Then("type marie", "userCE");
    s += Then("key Return", "passwordEntry");
    s += Then("type soleil", "passwordEntry");
    s += Then("key Return", "clientCE");
    return s;
}

// Client 1012's basket with product 7, then the payment screen.
Steps ToPayment() {
    Steps s = LoggedIn();
    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    s += {"type p7", "key Return", "rows 1", "focused codeCE"};
    s += Then("key F5", "paieCE");
    return s;
}

// A first hour at the till with the keyboard alone: a mistyped password, the
// login, a client and products, the basket parked and taken back, payments in
// two modes with a change of mode, a payment deleted, the sale finished, the
// settings opened and closed, the logout.
TEST_F(DesktopTest, FirstHourWithTheKeyboardKeepsFocusAndWindowInPlace) {
    Shop shop;
    Steps s = {"focused userCE"};
    s += Then("type marie", "userCE");
    s += Then("key Return", "passwordEntry");
    s += Then("type lune", "passwordEntry");
    s += {"key Return", "dialog Nom d'utilisateur ou mot de passe incorrect", "focused messageDialog"};
    // The refused password is selected: typing replaces it.
    s += Then("key O", "passwordEntry");
    s += {"selected passwordEntry lune"};
    s += Then("type soleil", "passwordEntry");
    s += {"is passwordEntry soleil"};
    s += Then("key Return", "clientCE");

    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    s += {"type p7", "key Return", "rows 1", "focused codeCE"};
    s += {"type p3", "key Return", "rows 2", "focused codeCE"};

    // Parked, then taken back by the client's number.
    s += {"key F6", "dialog Voulez-vous mettre la vente en attente ?", "focused confirmDialog"};
    s += Then("key O", "clientCE");
    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    s += {"rows 2"};

    // A cheque of 1 cent, then cash: the mode changes with the keyboard and the
    // amount typed after it is what is recorded.
    s += Then("key F5", "paieCE");
    s += Then("key Shift+Tab", "modePaiementSelect");
    s += Then("key Down", "paieCE");
    s += {"is modePaiementSelect Chèque"};
    s += Then("type 0,01", "paieCE");
    s += Then("key Return", "paieCE");
    s += {"visible deletePaiementButton"};
    s += Then("key Shift+Tab", "modePaiementSelect");
    s += Then("key Up", "paieCE");
    s += {"is modePaiementSelect Espèces"};
    s += Then("type 100", "paieCE");
    s += Then("key Return", "paieCE");
    s += {"visible terminerButton"};

    // The cheque deleted: the amount entry has the keyboard again.
    s += {"tabto deletePaiementButton"};
    s += {"key Space", "dialog Voulez-vous supprimer ce paiement ?", "focused confirmDialog"};
    s += Then("key O", "paieCE");
    s += {"type 7"};
    s += {"is paieCE 7"};
    s += Then("key Backspace", "paieCE");

    // Finished; the e-mail pop-up is passed with Escape.
    s += {"key F8", "dialog Voulez-vous terminer la vente ?", "focused confirmDialog"};
    s += Then("key O", "emailCE");
    s += Then("key Escape", "clientCE");

    // The settings, opened from the menu and closed with the keyboard.
    s += {"tabto menuButton", "key Space", "visible burgerPopup", "key Down", "key Return", "visible settingsPopup"};
    s += {"tabto cancelSettings", "key Space", "hidden settingsPopup", "focused clientCE"};

    // Logout, then quit.
    s += Then("key Escape", "userCE");
    s += {"tabto quitButton", "key Space"};

    auto till = Run(shop, s, "first-hour");
    ExpectWindowKeptItsPlace(*till);
    EXPECT_EQ(till->Exit(), 0);
    const auto logins = shop.server.Logins();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_FALSE(logins[0].accepted);
    EXPECT_TRUE(logins[1].accepted);
}

// Back from the payment screen to the basket: the window does not grow, on
// that screen or any later one.
TEST_F(DesktopTest, BackFromPaymentKeepsTheWindowSize) {
    Shop shop;
    Steps s = ToPayment();
    s += Then("type 20", "paieCE");
    s += Then("key Return", "paieCE");
    s += {"visible deletePaiementButton"};
    s += {"click retourButton", "dialog Voulez-vous annuler l'encaissement ?"};
    s += Then("key O", "codeCE");
    s += Then("key F5", "paieCE");
    s += {"click retourButton", "dialog Voulez-vous annuler l'encaissement ?"};
    s += Then("key O", "codeCE");
    s += {"visible accueilButton"};
    auto till = Run(shop, s, "back-from-payment");
    ExpectWindowKeptItsPlace(*till);
}

// With the due amount pre-filled, an amount typed after a change of mode
// replaces the text of the entry, whatever it held.
TEST_F(DesktopTest, AmountTypedAfterAModeChangeReplacesTheEntry) {
    Shop shop;
    shop.Preferences({{"pre_fill_encaiss", true}});
    Steps s = ToPayment();
    s += Then("key Shift+Tab", "modePaiementSelect");
    s += Then("key Down", "paieCE");
    s += {"is modePaiementSelect Chèque"};
    s += Then("type 20", "paieCE");
    s += {"is paieCE 20"};
    s += {"key Return", "dialog dépasse le reste à régler", "focused confirmDialog"};
    s += Then("key N", "paieCE");
    s += {"selected paieCE 20"};
    s += Then("key Shift+Tab", "modePaiementSelect");
    s += Then("key Up", "paieCE");
    s += {"is modePaiementSelect Espèces", "selected paieCE 20"};
    s += Then("type 5", "paieCE");
    s += {"is paieCE 5"};
    s += Then("key Return", "paieCE");
    s += {"visible deletePaiementButton", "text paiementMontant"};
    auto till = Run(shop, s, "amount-replaces");
    ASSERT_FALSE(till->texts.empty());
    EXPECT_EQ(till->texts.back(), "paiementMontant 5,00 €");
    ExpectWindowKeptItsPlace(*till);
}

// The keys and the focus come back after each dialog: the error dialog of a
// save whose screen is rebuilt beneath it, the refused login, the deleted
// payment.
TEST_F(DesktopTest, RefusedSettingGivesTheKeyboardBackToItsEntry) {
    Shop shop;
    Steps s = {"focused userCE", "tabto menuButton",     "key Space", "visible burgerPopup", "key Down",
               "key Return",     "visible settingsPopup"};
    // Once the window manager has activated the pop-up (a key typed before
    // goes to the window it blocks, and the toolkit drops it), the keyboard is
    // on the tabs: the Technique tab (the fourth), its time-out set to a text.
    s += {"wait appTab",   "key Ctrl+Tab", "key Ctrl+Tab", "key Ctrl+Tab",       "visible timeout",
          "tabto timeout", "key Ctrl+A",   "type abc",     "tabto saveSettings", "key Space"};
    s += {"dialog Le délai doit être un nombre entier", "focused messageDialog"};
    // The refusal stops the save: the pop-up stays on the refused entry, whose
    // text is selected for the next typing to replace it.
    s += {"key O", "hidden messageDialog", "visible settingsPopup", "focused timeout", "selected timeout abc"};
    s += {"type 30", "tabto saveSettings", "key Space", "hidden settingsPopup", "focused userCE"};
    s += {"tabto quitButton", "key Space"};
    auto till = Run(shop, s, "refused-setting");
    ExpectWindowKeptItsPlace(*till);
}

// A cashier touching the screen beside an open error or question (a click on
// the window behind it, with a real pointer) and going on with the keyboard:
// the dialog's key closes it, and the code typed after it is taken.
TEST_F(DesktopTest, ClickBesideADialogLeavesItTheKeyboard) {
    struct Case {
        std::string name;
        Steps open;          // from the basket's code entry to the dialog shown
        std::string dialog;  // its object name
        std::string key;     // the key that closes it
        std::string code;    // then typed in the code entry
        int rows;            // the basket's rows after it
    };
    const std::vector<Case> cases = {
        {"error", {"type zzz", "key Return"}, "messageDialog", "Escape", "p7", 1},
        {"question", {"key F6", "dialog Voulez-vous mettre la vente en attente ?"}, "confirmDialog", "n", "p3", 2},
        {"error-o", {"type zzz", "key Return"}, "messageDialog", "o", "p5", 3},
    };
    Shop shop;
    Steps s = LoggedIn();
    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    for (const Case& c : cases) {
        s += c.open;
        s += {"focused " + c.dialog, "gate " + c.name + "-beside"};
        // The click must leave the dialog shown, with the keyboard.
        s += {"visible " + c.dialog, "focused " + c.dialog, "gate " + c.name + "-key"};
        s += {"hidden " + c.dialog, "focused codeCE", "gate " + c.name + "-code"};
        s += {"rows " + std::to_string(c.rows), "focused codeCE"};
    }
    auto till = Start(shop, s, "click-beside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickBeside(*till, c.name + "-beside");
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(till->ToGate(c.name + "-key", Limit())) << till->Failure() << Last(*till);
        ASSERT_TRUE(desktop_->Key(c.key));
        till->Open(c.name + "-key");
        ASSERT_TRUE(till->ToGate(c.name + "-code", Limit())) << till->Failure() << Last(*till);
        ASSERT_TRUE(desktop_->Type(c.code));
        ASSERT_TRUE(desktop_->Key("Return"));
        till->Open(c.name + "-code");
    }
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
}

// The same in the settings, over their pop-up: the error of a refused till
// number, then the keyboard back in the pop-up's entry.
TEST_F(DesktopTest, ClickBesideAnErrorOverTheSettingsLeavesItTheKeyboard) {
    Shop shop;
    Steps s = LoggedIn();
    s += {"click menuButton",
          "visible burgerPopup",
          "action Paramètres",
          "visible settingsPopup",
          "focus caisseNum",
          "key End",
          "type a",
          "focused messageDialog",
          "gate beside"};
    s += {"visible messageDialog", "focused messageDialog", "gate key"};
    s += {"hidden messageDialog", "is caisseNum 1", "focused caisseNum", "gate typed", "is caisseNum 12"};
    auto till = Start(shop, s, "click-beside-settings");
    ClickBeside(*till, "beside");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(till->ToGate("key", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Key("o"));
    till->Open("key");
    ASSERT_TRUE(till->ToGate("typed", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Type("2"));
    till->Open("typed");
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
}

// And beside the settings' pop-up alone: the keyboard stays in its entry.
TEST_F(DesktopTest, ClickBesideAPopUpLeavesItTheKeyboard) {
    Shop shop;
    Steps s = LoggedIn();
    s += {"click menuButton", "visible burgerPopup", "action Paramètres", "visible settingsPopup", "focus caisseNum",
          "key End",          "gate beside"};
    s += {"visible settingsPopup", "focused caisseNum", "gate typed", "is caisseNum 12"};
    // The till number typed is a change: "Annuler" asks before putting it back.
    s += {"tabto cancelSettings", "key Space", "dialog Si vous annulez", "focused confirmDialog", "key O"};
    s += {"hidden settingsPopup", "focused clientCE", "text caisseValue"};
    auto till = Start(shop, s, "click-beside-popup");
    ClickBeside(*till, "beside");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(till->ToGate("typed", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Type("2"));
    till->Open("typed");
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
    ASSERT_FALSE(till->texts.empty());
    EXPECT_EQ(till->texts.back(), "caisseValue 1");
}

// "Plein écran" ticked in the settings puts the window in full screen at once;
// "Annuler" puts it back in its window, at its size, as the stored preference
// says.
TEST_F(DesktopTest, FullScreenCancelledPutsTheWindowBack) {
    Shop shop;
    Steps s = {"focused userCE", "tabto menuButton",     "key Space", "visible burgerPopup", "key Down",
               "key Return",     "visible settingsPopup"};
    s += {"tab Affichage & Son", "button Plein écran",
          "size " + std::to_string(Desktop::kWidth) + " " + std::to_string(Desktop::kHeight)};
    s += {"click cancelSettings", "dialog Si vous annulez", "focused confirmDialog", "key O", "hidden settingsPopup"};
    s += {"size " + std::to_string(kWindowWidth) + " " + std::to_string(kWindowHeight), "focused userCE"};
    s += {"tabto quitButton", "key Space"};
    auto till = Run(shop, s, "full-screen-cancelled");
    EXPECT_EQ(till->Exit(), 0);
}

// Keys typed on the basket screen while "Synchronisation..." shows (a scan, the
// payment key, Escape) start nothing: the basket stays as it was, on its screen.
TEST_F(DesktopTest, KeysTypedDuringASynchronisationStartNothing) {
    Shop shop;
    Steps s = LoggedIn();
    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    s += {"gate slow",    "click menuButton",      "visible burgerPopup", "action Synchroniser",
          "focus codeCE", "visible loadingDialog", "gate typed"};
    s += {"dialog Synchronisation terminée", "focused messageDialog", "key O", "hidden messageDialog"};
    s += {"focused codeCE", "rows 0", "visible accueilButton"};
    auto till = Start(shop, s, "keys-during-sync");
    ASSERT_TRUE(till->ToGate("slow", Limit())) << till->Failure() << Last(*till);
    // The synchronisation lasts while the keys come.
    shop.server.SetFault("GET /produit", testsupport::CentralServer::Fault::Slow(std::chrono::seconds(3)));
    till->Open("slow");
    ASSERT_TRUE(till->ToGate("typed", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Type("p7"));
    for (const char* key : {"Return", "F5", "Escape"}) {
        ASSERT_TRUE(desktop_->Key(key));
    }
    till->Open("typed");
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
}

// A cashier who goes to another program while the till logs in behind its
// loading dialog keeps the keyboard in that program when the dialog closes;
// back on the till, its keyboard is where the till left it.
TEST_F(DesktopTest, AnotherProgramKeepsTheKeyboardWhenTheLoadingDialogCloses) {
    Shop shop;
    Steps s = {"focused userCE"};
    s += Then("type marie", "userCE");
    s += Then("key Return", "passwordEntry");
    s += Then("type soleil", "passwordEntry");
    s += {"gate slow", "key Return", "visible loadingDialog", "gate away"};
    // Still loading once the other program has the keyboard.
    s += {"visible loadingDialog", "hidden loadingDialog", "visible clientCE", "gate closed"};
    s += {"focused clientCE"};
    s += Then("type 1012", "clientCE");
    s += Then("key Return", "codeCE");
    auto till = Start(shop, s, "switched-away");
    ASSERT_TRUE(till->ToGate("slow", Limit())) << till->Failure() << Last(*till);
    // The login's download lasts while the person switches (with room for a
    // slow machine: the dialog must still show once the switch is done).
    shop.server.SetFault("GET /produit", testsupport::CentralServer::Fault::Slow(std::chrono::seconds(5)).Times(1));
    till->Open("slow");
    ASSERT_TRUE(till->ToGate("away", Limit())) << till->Failure() << Last(*till);
    const uint32_t tillWindow = desktop_->InputFocus();
    const uint32_t other = desktop_->OpenWindow();
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(desktop_->Activate(other));
    ASSERT_TRUE(Until([&] { return desktop_->InputFocus() == other; }, std::chrono::seconds(5)));
    till->Open("away");
    ASSERT_TRUE(till->ToGate("closed", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Settle());
    EXPECT_EQ(desktop_->InputFocus(), other) << "the till's window is " << tillWindow;
    // The person comes back to the till.
    ASSERT_TRUE(desktop_->Activate(tillWindow));
    till->Open("closed");
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
}

TEST_F(DesktopTest, RefusedLoginGivesTheFocusBackWithThePasswordSelected) {
    Shop shop;
    Steps s = {"focused userCE"};
    s += Then("type marie", "userCE");
    s += Then("key Return", "passwordEntry");
    s += Then("type lune", "passwordEntry");
    s += {"key Return", "dialog Nom d'utilisateur ou mot de passe incorrect", "focused messageDialog"};
    s += Then("key O", "passwordEntry");
    s += {"selected passwordEntry lune"};
    s += Then("type soleil", "passwordEntry");
    s += Then("key Return", "clientCE");
    auto till = Run(shop, s, "refused-login");
    ExpectWindowKeptItsPlace(*till);
}

TEST_F(DesktopTest, DeletedPaymentGivesTheKeyboardBackToTheAmountEntry) {
    Shop shop;
    Steps s = ToPayment();
    s += Then("type 2", "paieCE");
    s += Then("key Return", "paieCE");
    s += {"tabto deletePaiementButton"};
    s += {"key Space", "dialog Voulez-vous supprimer ce paiement ?", "focused confirmDialog"};
    s += Then("key O", "paieCE");
    s += {"hidden deletePaiementButton"};
    s += Then("type 3", "paieCE");
    s += {"is paieCE 3"};
    auto till = Run(shop, s, "deleted-payment");
    ExpectWindowKeptItsPlace(*till);
}

// The e-mail pop-up of a finished sale, its address mistyped, corrected and
// sent: the client screen then has the keyboard, and the next client's number
// typed on the keyboard reaches it.
TEST_F(DesktopTest, SentEmailGivesTheKeyboardToTheClientScreen) {
    Shop shop;
    Steps s = ToPayment();
    s += Then("type 100", "paieCE");
    s += Then("key Return", "paieCE");
    s += {"visible terminerButton"};
    s += {"key F8", "dialog Voulez-vous terminer la vente ?", "focused confirmDialog"};
    s += Then("key O", "emailCE");
    s += {"key Ctrl+A", "type louise@"};
    s += Then("key Return", "emailCE");
    s += {"label adresse mail invalide"};
    s += {"type exemple.fr", "key Return", "hidden emailPopup", "visible clientCE", "gate sent"};
    s += {"focused clientCE", "is clientCE 1013"};
    auto till = Start(shop, s, "email-sent");
    ASSERT_TRUE(till->ToGate("sent", Limit())) << till->Failure() << Last(*till);
    ASSERT_TRUE(desktop_->Type("1013"));
    till->Open("sent");
    ASSERT_TRUE(till->Finish(Limit())) << till->Failure() << Last(*till);
    ExpectWindowKeptItsPlace(*till);
    const auto emails = shop.server.Emails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails[0].value("ClientEmail", ""), "louise@exemple.fr");
}

}  // namespace
}  // namespace e2e
