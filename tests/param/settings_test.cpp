#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTabWidget>

#include "core/cfg/config.h"
#include "core/metier/session.h"
#include "fixture.h"
#include "screens/style/theme.h"
#include "screensupport/picture.h"
#include "screensupport/wait.h"

namespace param_test {
namespace {

namespace fs = std::filesystem;

TEST_F(SettingsTest, CancelWithoutChangesClosesAtOnce) {
    prefs->Printer = "Caisse";
    printer->printers = {"Caisse"};
    ShowBar();
    ASSERT_NE(OpenSettings(), nullptr);
    Click(Button("cancelSettings"));
    ASSERT_TRUE(WaitBack());
    EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
    EXPECT_TRUE(settings.isNull() || !settings->isVisible());
}

TEST_F(SettingsTest, NoPrinterStoredWritesTheRecordSoCancelAsks) {
    prefs->Printer.clear();
    printer->printers.clear();
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().selectPrinter->currentText(), "Aucune imprimante détectée");
    EXPECT_EQ(Ui().selectPrinter->count(), 1);
    EXPECT_EQ(prefs->Printer, "Aucune imprimante détectée");
    Click(Button("cancelSettings"));
    auto* q = Confirm();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Message()->text(),
              "Si vous annulez, vos modifications seront perdues.\nSouhaitez-vous vraiment annuler ?");
    Click(q->ConfirmButton());
    ASSERT_TRUE(WaitBack());
    EXPECT_EQ(prefs->Printer, "");
}

TEST_F(SettingsTest, StoredPrinterNotListedIsNotSelected) {
    prefs->Printer = "Ancienne";
    printer->printers = {"Caisse", "Bureau"};
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().selectPrinter->currentIndex(), -1);
    EXPECT_EQ(Ui().selectPrinter->placeholderText(), "Choisissez une imprimante");
    EXPECT_EQ(prefs->Printer, "Ancienne");
}

TEST_F(SettingsTest, ProxyTypedWithoutEnterIsSavedProtected) {
    ShowBar();
    OpenSettings();
    Retype(Ui().proxyUI.addrEntry, "10.0.0.7");
    Retype(Ui().proxyUI.passEntry, "s3cret");
    EXPECT_EQ(Ui().proxyUI.passEntry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Ui().proxyUI.passEntry->displayText().contains("s3cret"), false);
    EXPECT_EQ(prefs->ProxyAddr, "");  // no Enter: not taken yet
    Click(Button("saveSettings"));
    ASSERT_TRUE(WaitBack());
    auto saved = cfg::LoadPreferences();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ProxyAddr, "10.0.0.7");
    EXPECT_EQ(saved->ProxyPass, "s3cret");
    EXPECT_EQ(printer->updates, 1);
    std::ifstream in(fs::path(cfg::GetDataPath()) / "preferences.json");
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("10.0.0.7"), std::string::npos);
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
}

TEST_F(SettingsTest, SombreWithRougeThenCancelKeepsTheTheme) {
    prefs->Theme = "Clair";
    prefs->FontColor = "Rouge";
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().appTab->tabText(1), "Affichage && Son");  // shows "Affichage & Son"
    Ui().appTab->setCurrentIndex(1);
    EXPECT_EQ(Ui().colorSelect->currentText(), "Rouge");
    Pick(Ui().themeSelect, "Sombre");
    EXPECT_EQ(prefs->Theme, "Sombre");
    EXPECT_EQ(prefs->FontColor, "Défaut");
    EXPECT_EQ(Ui().colorSelect->currentText(), "Défaut");
    Click(Button("cancelSettings"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(WaitBack());
    EXPECT_EQ(prefs->Theme, "Clair");
    EXPECT_EQ(prefs->FontColor, "Rouge");
    EXPECT_EQ(ecran::style::Current().Variant, "Clair");
    OpenSettings();
    EXPECT_EQ(Ui().themeSelect->currentText(), "Clair");
    EXPECT_EQ(Ui().colorSelect->currentText(), "Rouge");
}

TEST_F(SettingsTest, UnknownStoredColourKeepsThePlaceholder) {
    prefs->FontColor = "Violet";
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().colorSelect->currentIndex(), -1);
    EXPECT_EQ(prefs->FontColor, "Violet");
}

// "Plein écran" switches the window at once; "Annuler" puts the window back as
// the pop-up opened with it, so that the window and the stored preference agree,
// then and at the next opening.
TEST_F(SettingsTest, FullScreenCancelledPutsTheWindowBack) {
    size_t backs = 0;
    prefs->Printer = "Caisse";
    printer->printers = {"Caisse"};
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored full screen" : "stored in a window");
        prefs->FullScreen = stored;
        ASSERT_FALSE(cfg::SavePreferences(*prefs));
        window->setWindowState(stored ? Qt::WindowFullScreen : Qt::WindowNoState);
        ShowBar();
        OpenSettings();
        Ui().appTab->setCurrentIndex(1);
        Toggle(Ui().fullScreenCheck);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowFullScreen), !stored);
        Click(Button("cancelSettings"));
        auto* q = Confirm();
        ASSERT_NE(q, nullptr);
        Click(q->ConfirmButton());
        ASSERT_TRUE(WaitBack(++backs));
        EXPECT_EQ(bool(window->windowState() & Qt::WindowFullScreen), stored);
        EXPECT_EQ(prefs->FullScreen, stored);
        EXPECT_EQ(cfg::LoadPreferences()->FullScreen, stored);
        OpenSettings();
        EXPECT_EQ(Ui().fullScreenCheck->isChecked(), stored);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowFullScreen), stored);
        Click(Button("cancelSettings"));
        ASSERT_TRUE(WaitBack(++backs));
        EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowFullScreen), stored);
    }
    window->setWindowState(Qt::WindowNoState);
}

// A stored value that a select does not offer shows its placeholder at every
// opening: a choice made and cancelled at an earlier opening never shows as if
// the record held it.
TEST_F(SettingsTest, UnofferedStoredValueShowsThePlaceholderAgainAfterACancel) {
    struct Case {
        const char* name;
        int tab;
        std::function<QComboBox*()> select;
        std::string cfg::Preferences::*field;
        std::string stored;
        QString picked;
    };
    const Case cases[] = {
        {"colour", 1, [&] { return Ui().colorSelect; }, &cfg::Preferences::FontColor, "Violet", "Rouge"},
        {"printer", 2, [&] { return Ui().selectPrinter; }, &cfg::Preferences::Printer, "Ancienne", "Bureau"},
    };
    printer->printers = {"Caisse", "Bureau"};
    prefs->Printer = "Caisse";  // an opening writes none of the fields but the one under test
    prefs->PrintTicket = true;
    ShowBar();
    size_t backs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (*prefs).*c.field = c.stored;
        OpenSettings();
        Ui().appTab->setCurrentIndex(c.tab);
        EXPECT_EQ(c.select()->currentIndex(), -1);
        Pick(c.select(), c.picked);
        EXPECT_EQ((*prefs).*c.field, c.picked.toStdString());
        Click(Button("cancelSettings"));
        Click(Confirm()->ConfirmButton());
        ASSERT_TRUE(WaitBack(++backs));
        EXPECT_EQ((*prefs).*c.field, c.stored);

        OpenSettings();
        EXPECT_EQ(c.select()->currentIndex(), -1) << c.select()->currentText().toStdString();
        EXPECT_EQ((*prefs).*c.field, c.stored);
        Click(Button("cancelSettings"));
        ASSERT_TRUE(WaitBack(++backs));
        EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
    }
}

TEST_F(SettingsTest, TestModeButtonOnlyOnTheLoginScreenOfANormalRun) {
    ShowBar();
    OpenSettings();
    EXPECT_FALSE(Button("testModeButton")->isVisible());  // a point of sale is logged in
    settings->hide();
    metier::GetSession().SetCurrentPdv(nullptr);
    OpenSettings();
    EXPECT_TRUE(Button("testModeButton")->isVisible());
    settings->hide();
    prefs->Mode = "test";
    OpenSettings();
    EXPECT_FALSE(Button("testModeButton")->isVisible());
}

TEST_F(SettingsTest, FailingPreferencesWriteKeepsThePopUpOpen) {
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(2);
    Toggle(Ui().emailCheck);
    const bool email = prefs->SendEmail;
    // A folder in place of the file: the write cannot replace it.
    const fs::path file = fs::path(cfg::GetDataPath()) / "preferences.json";
    fs::remove(file);
    fs::create_directories(file / "x");
    Click(Button("saveSettings"));
    EXPECT_EQ(ErrorTexts().size(), 1u);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(prefs->SendEmail, email);
    EXPECT_EQ(printer->updates, 0);
    fs::remove_all(file);
}

TEST_F(SettingsTest, TillNumberTypedKeyByKey) {
    ShowBar();
    OpenSettings();
    auto* e = Ui().caisseNumValue;
    Retype(e, "");
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), metier::GetSession().GetCaisseNum());
    const std::string before = metier::GetSession().GetCaisseNum();
    EXPECT_FALSE(before.empty());
    QTest::keyClicks(e, "1");
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), "1");
    QTest::keyClicks(e, "2");
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), "12");
    EXPECT_EQ(*cfg::GetCaisseNum(), "12");
    QTest::keyClicks(e, "0");
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Le numéro de caisse doit être entre 1 et 99");
    EXPECT_EQ(e->text(), "12");
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), "12");
}

// The till number is saved key by key; "Annuler" counts it as a change, asks,
// and on "Oui" puts back the number the pop-up opened with, in the session and
// the configuration file ("Non" keeps the pop-up and the number typed).
TEST_F(SettingsTest, CancelPutsTheTillNumberBack) {
    ASSERT_FALSE(metier::GetSession().SetCaisseNum("3"));
    ShowBar();
    OpenSettings();
    Retype(Ui().caisseNumValue, "42");
    ASSERT_EQ(metier::GetSession().GetCaisseNum(), "42");
    ASSERT_EQ(*cfg::GetCaisseNum(), "42");

    Click(Button("cancelSettings"));
    auto* q = Confirm();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Message()->text(),
              "Si vous annulez, vos modifications seront perdues.\nSouhaitez-vous vraiment annuler ?");
    Click(q->DismissButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Shown<ecran::widgets::ConfirmDialog>() == nullptr; }));
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), "42");

    Click(Button("cancelSettings"));
    q = Confirm();
    ASSERT_NE(q, nullptr);
    Click(q->ConfirmButton());
    ASSERT_TRUE(WaitBack());
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(metier::GetSession().GetCaisseNum(), "3");
    EXPECT_EQ(*cfg::GetCaisseNum(), "3");
    OpenSettings();
    EXPECT_EQ(Ui().caisseNumValue->text(), "3");
}

TEST_F(SettingsTest, ForcedPaymentModeDisablesTheDefault) {
    prefs->ForceModePaiement = true;
    ShowBar();
    OpenSettings();
    EXPECT_FALSE(Ui().defaultPaiementSelect->isEnabled());
    Toggle(Ui().forceModePaiementCheck);
    EXPECT_TRUE(Ui().defaultPaiementSelect->isEnabled());
    EXPECT_FALSE(prefs->ForceModePaiement);
}

// The reserved modes of a point of sale with labels of its own show under
// those labels at the next opening; the stored mode keeps its selection.
TEST_F(SettingsTest, ReservedModesLabelsAtTheNextOpening) {
    prefs->DefaultPaiement = "Réservé 2";
    prefs->ForceModePaiement = false;
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().defaultPaiementSelect->currentText(), "Réservé 2");
    settings->hide();

    metier::Pdv pdv = *metier::GetSession().GetCurrentPdv();
    pdv.MpR1 = "Chèque service";
    pdv.MpR2 = "Bon d'achat";
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    OpenSettings();
    std::vector<std::string> choices;
    for (int i = 0; i < Ui().defaultPaiementSelect->count(); ++i) {
        choices.push_back(Ui().defaultPaiementSelect->itemText(i).toStdString());
    }
    EXPECT_EQ(choices, (std::vector<std::string>{"Espèces", "Chèque", "Carte Bancaire", "Autre", "Chèque service",
                                                 "Bon d'achat", "Réservé 3", "Réservé 4"}));
    EXPECT_EQ(Ui().defaultPaiementSelect->currentText(), "Bon d'achat");
    EXPECT_EQ(prefs->DefaultPaiement, "Réservé 2");
    Pick(Ui().defaultPaiementSelect, "Chèque service");
    EXPECT_EQ(prefs->DefaultPaiement, "Réservé 1");
}

TEST_F(SettingsTest, VolumeCancelledShowsTheStoredVolumeAgain) {
    prefs->Volume = 0.5;
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(1);
    EXPECT_EQ(Ui().volumeCaption->text(), "Volume des notifications : 50%");
    Ui().volumeSlider->setFocus();
    QTest::keyClick(Ui().volumeSlider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(prefs->Volume, 0.6);
    EXPECT_EQ(Ui().volumeCaption->text(), "Volume des notifications : 60%");
    Click(Button("cancelSettings"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(WaitBack());
    OpenSettings();
    EXPECT_EQ(Ui().volumeSlider->value(), 5);
    EXPECT_EQ(Ui().volumeCaption->text(), "Volume des notifications : 50%");
}

TEST_F(SettingsTest, CopiesOneTenNine) {
    prefs->PrintTicket = true;
    prefs->NbPrints = 3;
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(2);
    auto* e = Ui().numberOfPrintsEntry;
    Retype(e, "1");
    EXPECT_EQ(prefs->NbPrints, 1);
    QTest::keyClicks(e, "0");
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Choisissez une valeur entre 1 et 9");
    EXPECT_EQ(e->text(), "1");
    CloseDialogs();
    Retype(e, "9");
    EXPECT_EQ(prefs->NbPrints, 9);
    Retype(e, "x");
    EXPECT_EQ(ErrorTexts().back(), "Le nombre d'impression doit être un nombre entier");
    EXPECT_EQ(e->text(), "9");
}

TEST_F(SettingsTest, RowsFollowThePrintAndFormatChoices) {
    prefs->PrintTicket = true;
    prefs->SendEmail = true;
    prefs->TicketFormat = "Ticket";
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(2);
    const auto& u = Ui();
    EXPECT_TRUE(u.ticketPrinterOptionsContainer->isVisible());
    Toggle(u.printTicketCheck);
    for (QWidget* w :
         {static_cast<QWidget*>(u.confirmBeforePrintCheck), u.nbOfPrintsContainer, u.selectPrinterContainer,
          u.ticketFormatContainer, u.ticketPrinterOptionsContainer, static_cast<QWidget*>(u.testPrintBtn)}) {
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_TRUE(u.printBudgetDateContainer->isVisible());
    Toggle(u.emailCheck);
    EXPECT_FALSE(u.printBudgetDateContainer->isVisible());
    Toggle(u.printTicketCheck);
    EXPECT_TRUE(u.ticketPrinterOptionsContainer->isVisible());
    Pick(u.ticketFormatSelect, "A4");
    EXPECT_FALSE(u.ticketPrinterOptionsContainer->isVisible());
    EXPECT_EQ(prefs->TicketFormat, "A4");
    Pick(u.ticketFormatSelect, "Ticket");
    EXPECT_TRUE(u.ticketPrinterOptionsContainer->isVisible());
    Click(u.testPrintBtn);
    EXPECT_TRUE(screensupport::WaitUntil([&] { return printer->Tests().size() == 1u; }));
}

// The printer list read at start may come after the settings were opened: the
// tab says it is being read, stores no placeholder as the printer, and fills
// the select when the list comes; a list that could not be read says that the
// print server does not answer.
class PrinterListTest : public SettingsTest {
protected:
    void OpenWhileListing() {
        prefs->Printer.clear();
        prefs->PrintTicket = true;
        printer->listState = application::PrinterListState::Pending;
        ShowBar();
        OpenSettings();
        Ui().appTab->setCurrentIndex(2);
        const auto& u = Ui();
        EXPECT_EQ(u.selectPrinter->count(), 0);
        EXPECT_TRUE(u.printerStatus->isVisible());
        EXPECT_EQ(u.printerStatus->text(), "Recherche des imprimantes…");
        EXPECT_EQ(prefs->Printer, "");
    }
};

TEST_F(PrinterListTest, SelectFillsWhenTheListComes) {
    OpenWhileListing();
    const auto& u = Ui();
    printer->FinishListing({"Caisse", "Bureau"}, false);
    EXPECT_TRUE(screensupport::WaitUntil([&] { return u.selectPrinter->count() == 2; }));
    EXPECT_EQ(u.selectPrinter->currentText(), "Caisse");
    EXPECT_EQ(prefs->Printer, "Caisse");
    EXPECT_FALSE(u.printerStatus->isVisible());
}

TEST_F(PrinterListTest, SilentPrintServerIsSaid) {
    OpenWhileListing();
    const auto& u = Ui();
    printer->FinishListing({}, true);
    EXPECT_TRUE(
        screensupport::WaitUntil([&] { return u.printerStatus->text() == "Le serveur d'impression ne répond pas"; }));
    EXPECT_TRUE(u.printerStatus->isVisible());
    EXPECT_EQ(u.selectPrinter->currentText(), "Aucune imprimante détectée");
}

// A list that comes once the settings were closed changes nothing then: the
// next opening shows it and selects its first printer as when the list was
// there from the start, so that "Annuler" asks.
TEST_F(PrinterListTest, ListComingAfterTheCloseWaitsForTheNextOpening) {
    OpenWhileListing();
    Click(Button("cancelSettings"));
    ASSERT_TRUE(WaitBack());
    printer->FinishListing({"Caisse", "Bureau"}, false);
    screensupport::ProcessEvents();
    EXPECT_EQ(prefs->Printer, "");

    OpenSettings();
    const auto& u = Ui();
    EXPECT_EQ(u.selectPrinter->count(), 2);
    EXPECT_EQ(u.selectPrinter->currentText(), "Caisse");
    EXPECT_EQ(prefs->Printer, "Caisse");
    EXPECT_TRUE(u.printerStatus->text().isEmpty());
    Click(Button("cancelSettings"));
    auto* q = Confirm();
    ASSERT_NE(q, nullptr);
    Click(q->ConfirmButton());
    ASSERT_TRUE(WaitBack(2));
    EXPECT_EQ(prefs->Printer, "");
}

// A test print waits for the print server on a task of its own: the window
// goes on, the button stays disabled until the print ends.
TEST_F(SettingsTest, TestPrintNeverHoldsTheWindow) {
    prefs->PrintTicket = true;
    prefs->Printer = "Caisse";
    printer->printers = {"Caisse"};
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(2);
    const auto& u = Ui();
    auto release = std::make_shared<std::promise<void>>();
    printer->holdTests = release;
    Click(u.testPrintBtn);
    EXPECT_FALSE(u.testPrintBtn->isEnabled()) << "the click returned while the print runs";
    EXPECT_TRUE(printer->Tests().empty());
    release->set_value();
    EXPECT_TRUE(screensupport::WaitUntil([&] { return u.testPrintBtn->isEnabled(); }));
    EXPECT_EQ(printer->Tests(), std::vector<std::string>{"Caisse"});
}

TEST_F(SettingsTest, BudgetDateFiveOpensOnBoth) {
    prefs->PrintBudgetDate = 5;
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().printBudgetAndDateSelect->currentText(), "Imprimer les deux");
    EXPECT_EQ(prefs->PrintBudgetDate, 2);
}

// A time-out the next start would not take is refused at Enter with the reason,
// the record keeping the value it had; the ends of the range are taken.
TEST_F(SettingsTest, TimeoutsZeroMinusThreeAndText) {
    prefs->ReqTimeout = 10;
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(3);
    auto* e = Ui().timeoutValue;
    struct Case {
        QString typed;
        std::string message;  // empty: taken
        int want;
    };
    const std::vector<Case> cases = {
        {"0", kTimeoutOutOfRange, 10},
        {"-3", kTimeoutOutOfRange, 10},
        {"9999", kTimeoutOutOfRange, 10},
        {"601", kTimeoutOutOfRange, 10},
        {"abc", kTimeoutAbcRefused, 10},
        {"600", "", 600},
        {"1", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Retype(e, c.typed);
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(prefs->ReqTimeout, c.want);
        if (c.message.empty()) {
            EXPECT_TRUE(ErrorTexts().empty());
            continue;
        }
        auto* d = WaitDialog<ecran::widgets::MessageDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.message});
        QTest::keyClick(d, Qt::Key_O);
        ASSERT_TRUE(screensupport::WaitUntil([&] { return ErrorTexts().empty(); }));
    }
}

// Enregistrer with a refused entry saves nothing, not even the settings changed
// on the other tabs: the pop-up stays open on that entry, focused with its text
// selected, so that the next typing replaces it; then the save goes through.
TEST_F(SettingsTest, RefusedTimeoutStopsTheSaveOnItsEntry) {
    const fs::path file = fs::path(cfg::GetDataPath()) / "preferences.json";
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<std::pair<QString, std::string>> cases = {
        {"0", kTimeoutOutOfRange},
        {"9999", kTimeoutOutOfRange},
        {"abc", kTimeoutAbcRefused},
    };
    const cfg::Preferences before = *prefs;
    ShowBar();
    size_t backs = 0;
    for (const auto& [typed, message] : cases) {
        SCOPED_TRACE(typed.toStdString());
        *prefs = before;
        ASSERT_FALSE(cfg::SavePreferences(before));
        const std::string stored = read();
        ASSERT_NE(OpenSettings(), nullptr);
        Toggle(Ui().remiseCheck);
        auto* e = TypeTimeoutElsewhere(typed);
        Click(Button("saveSettings"));

        auto* d = WaitDialog<ecran::widgets::MessageDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{message});
        EXPECT_EQ(read(), stored);
        EXPECT_EQ(prefs->ReqTimeout, before.ReqTimeout);
        ASSERT_NO_FATAL_FAILURE(ExpectBackOnTheRefusedEntry(d, e, typed));
        EXPECT_EQ(read(), stored);

        QTest::keyClicks(e, "30");
        Click(Button("saveSettings"));
        ASSERT_TRUE(WaitBack(++backs));
        EXPECT_TRUE(ErrorTexts().empty());
        auto saved = cfg::LoadPreferences();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->ReqTimeout, 30);
        EXPECT_EQ(saved->RemisePourcent, !before.RemisePourcent);
    }
}

// When the refusal's message closes, a window manager may hand the activation
// to the pop-up, then to the main window (the message's parent) for a moment,
// then to the pop-up again, before the toolkit has run what it queued at the
// first activation (it drops the selection of an entry that has not the focus
// by then). The text is selected all the same when the keyboard comes back,
// and the next typing replaces it.
TEST_F(SettingsTest, RefusedTimeoutStaysSelectedWhateverTheActivationOrder) {
    ShowBar();
    ASSERT_NE(OpenSettings(), nullptr);
    auto* e = TypeTimeoutElsewhere("abc");
    Click(Button("saveSettings"));
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d, Qt::Key_O);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return ErrorTexts().empty() && e->hasFocus(); }));
    ASSERT_EQ(e->selectedText(), QStringLiteral("abc"));

    // The window manager's order: the pop-up, the main window, and only then
    // what the toolkit queued, then the pop-up again.
    QApplication::setActiveWindow(window);
    QApplication::setActiveWindow(settings);
    QApplication::setActiveWindow(window);
    QCoreApplication::sendPostedEvents();
    QApplication::setActiveWindow(settings);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return e->hasFocus() && QApplication::activeWindow() == settings; }));
    EXPECT_EQ(e->selectedText(), QStringLiteral("abc"));

    QTest::keyClicks(e, "30");
    ASSERT_EQ(e->text(), QStringLiteral("30"));
    Click(Button("saveSettings"));
    ASSERT_TRUE(WaitBack());
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(prefs->ReqTimeout, 30);
}

TEST_F(SettingsTest, TestModeShowsTheTestFolder) {
    prefs->Mode = "test";
    ShowBar();
    OpenSettings();
    EXPECT_EQ(Ui().dataPathValue->text().toStdString(), (fs::path(cfg::GetDataPath()) / "test").string());
}

TEST_F(SettingsTest, CurrentFolderAsMoveTargetChangesNothingAndRestarts) {
    ShowBar();
    OpenSettings();
    const std::string current = cfg::GetDataPath();
    const auto before = cfg::LoadConfig();
    ecran::param::SetFolderPickerForTest(
        [current](QWidget*, std::function<void(const std::string&)> chosen) { chosen(current); });
    Ui().actionMenu->actions().at(0)->trigger();
    auto* q = Confirm();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->ConfirmButton()->text().startsWith("Redémarrer"));
    Click(q->ConfirmButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return restarts == 1; }));
    EXPECT_EQ(cfg::LoadConfig()->DataPath, before->DataPath);
    EXPECT_EQ(cfg::LoadConfig()->OldDataPath, before->OldDataPath);
}

TEST_F(SettingsTest, FailedRestartAfterAMovePointsTheConfigurationBack) {
    ShowBar();
    OpenSettings();
    const auto before = cfg::LoadConfig();
    const fs::path target = fs::path(cfg::getDefaultDataPath()).parent_path() / "Ailleurs";
    ecran::param::SetFolderPickerForTest(
        [target](QWidget*, std::function<void(const std::string&)> chosen) { chosen(target.string()); });
    restartErr = support::Error::New("exec impossible");
    Ui().actionMenu->actions().at(0)->trigger();
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Échec du redémarrage : exec impossible");
    EXPECT_EQ(cfg::LoadConfig()->DataPath, before->DataPath);
    EXPECT_EQ(cfg::GetDataPath(), before->DataPath.empty() ? cfg::getDefaultDataPath() : before->DataPath);
}

// The whole database goes: the question names the unsent sales of every point
// of sale, on the login screen too.
TEST_F(SettingsTest, DataResetNamesTheUnsentSales) {
    metier::Pdv other;
    other.ID = 2;
    store->AddPdv(other);
    for (int64_t pdv : {1, 1, 1, 2, 2}) {
        vente::Model v;
        v.PdvID = pdv;
        v.ClientID = 5;
        v.Total = 100;
        ASSERT_TRUE(store->PostLocalVente(v, {}, 0));
    }
    ShowBar();
    for (bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "a point of sale logged in" : "the login screen");
        if (!loggedIn) {
            metier::GetSession().SetCurrentPdv(nullptr);
        }
        OpenSettings();
        Ui().actionMenu->actions().at(2)->trigger();
        auto* q = Confirm();
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q->Message()->text().toStdString().find("5 vente(s) non synchronisée(s) seront perdues."),
                  std::string::npos)
            << q->Message()->text().toStdString();
        Click(q->DismissButton());
        EXPECT_EQ(restarts, 0);
        settings->hide();
    }
}

// A drop-down opens at its box: the list of choices drops from the box, at its
// left edge, whichever choice is current (it never covers the rows above).
TEST_F(SettingsTest, DropDownsOpenAtTheirBox) {
    prefs->PrintTicket = true;
    printer->printers = {"Caisse"};
    ShowBar();
    OpenSettings();
    Ui().appTab->setCurrentIndex(2);
    screensupport::ProcessEvents();
    for (const char* format : {"Ticket", "A4"}) {
        SCOPED_TRACE(format);
        Pick(Ui().ticketFormatSelect, QString::fromLatin1(format));
        QComboBox* select = Ui().ticketFormatSelect;
        select->showPopup();
        QWidget* list = select->view()->window();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return list->isVisible(); }));
        const QRect box(select->mapToGlobal(QPoint(0, 0)), select->size());
        const QRect shown = list->geometry();
        EXPECT_LE(std::abs(shown.left() - box.left()), 2);
        EXPECT_GE(shown.top(), box.top());
        EXPECT_LE(shown.top(), box.bottom() + 2);
        select->hidePopup();
    }
}

// Every entry of the "Actions" menu shows its icon.
TEST_F(SettingsTest, ActionsEntriesShowTheirIcons) {
    ShowBar();
    OpenSettings();
    ASSERT_FALSE(Ui().actionMenu->actions().isEmpty());
    for (QAction* a : Ui().actionMenu->actions()) {
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
}

// Pictures of each tab, for a person to look at.
TEST_F(SettingsTest, PictureOfEachTab) {
    prefs->PrintTicket = true;
    prefs->TicketFormat = "Ticket";
    printer->printers = {"Caisse"};
    ShowBar();
    OpenSettings();
    const char* names[] = {"param-general", "param-affichage", "param-ticket", "param-technique"};
    for (int i = 0; i < 4; ++i) {
        Ui().appTab->setCurrentIndex(i);
        screensupport::ProcessEvents();
        screensupport::SavePicture(settings, names[i]);
    }
}

}  // namespace
}  // namespace param_test
