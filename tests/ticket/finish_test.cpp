// Finishing a sale from the payment screen with the keys a cashier presses: the
// question, the storing, printing through the printing service, the e-mail
// pop-up, and the return to the client screen.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "screens/natif/printing.h"
#include "screens/ticket/ticket.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/window.h"
#include "screensupport/keys.h"
#include "screensupport/wait.h"
#include "support/recording_page.h"
#include "support/recording_spooler.h"
#include "testsupport/memory_store.h"

namespace ticket_test {
namespace {

using screensupport::WaitUntil;
namespace ticket = ecran::ticket;

// One shop number for the shop, the user, the clients, the articles and every listing of sales;
// Finished() asks the store with it, so a sale stored under another shop would not be counted.
constexpr int64_t kPdv = 1;

// Each test gets its own store, preferences, spooler and client, while the main window, the
// payment panel and the recorder of events live as long as the program. What a test leaves in
// those shared parts reaches the next one, which is why SetUp and TearDown clear events, dialogs
// and the current client.
class FinishTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MainWindow();
        // The recorder keeps the events of earlier tests. BackToClients() wants exactly one
        // "client" event, so a leftover would make it true too early, then false once this test
        // adds its own.
        ClearEvents();
        store = std::make_shared<testsupport::MemoryStore>();
        // Both calls give an error that tests false when all went well, so ASSERT_FALSE stops the
        // test at a failed preparation.
        ASSERT_FALSE(metier::Setup(store, "http://127.0.0.1:9"));
        ASSERT_FALSE(metier::GetSession().SetCaisseNum("2"));
        metier::Pdv pdv;
        pdv.ID = kPdv;
        pdv.Nom = "Épicerie du port";
        // The next sale takes the number after this one: 41 here gives the ticket 42 that the
        // tests look for in the store, on the receipt and in the e-mail.
        pdv.LastTicket = 41;
        store->AddPdv(pdv);
        metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
        metier::User user;
        user.ID = 3;
        user.Login = "marie";
        user.PdvID = kPdv;
        user.Nom = "Durand";
        user.Prenom = "Marie";
        metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(user));
        // NewClient writes the client and its unfinished sale to the store, so it has to come
        // after the store and the shop are in place.
        client = NewClient(5);
        metier::CurrentClient = client;

        *prefs = cfg::GetDefaultPreferences();
        // Fills the entry with the amount due, which is what lets ShowAndPay pay with Enter alone.
        prefs->PreFillEncaiss = true;
        prefs->ForceModePaiement = false;
        prefs->DefaultPaiement = "Espèces";
        // Printing, its question and the e-mail all start off; a test turns on just what it is
        // about, before the screen is shown.
        prefs->PrintTicket = false;
        prefs->SendEmail = false;
        prefs->ConfirmPrint = false;
        prefs->Printer = "Caisse";
        prefs->TicketFormat = "Ticket";
        prefs->NbPrints = 1;
        prefs->CharsPerLine = 40;
        prefs->PrinterProfile = "Epson TM-T88 compatible";
    }

    void TearDown() override {
        // Every test leaves the finishing ended; a task still waiting would
        // carry over to the next test.
        EXPECT_TRUE(WaitUntil([] { return !ticket::Finishing(); }));
        // HideDialogs only knows the KeyDialog kind. The e-mail pop-up is found another way and
        // must be hidden by itself, or it would still be over the window in the next test.
        HideDialogs();
        if (QDialog* popup = EmailPopup()) {
            popup->hide();
        }
        // The current client is global and would otherwise keep this test's client alive after its
        // store is gone from the fixture.
        metier::CurrentClient.reset();
    }

    // A client with one article of 12,30 € in a basket held by an unfinished sale.
    std::shared_ptr<metier::Client> NewClient(int64_t id) {
        // The order matters: the client goes to the store first, the basket is filled, then the
        // temporary sale is created from it and its number is written back to the basket, because
        // the sale line needs that number.
        auto c = std::make_shared<metier::Client>();
        c->ID = id;
        c->PdvID = kPdv;
        c->Nom = "Martin";
        c->Prenom = "Louise";
        c->Solde = 10000;
        store->AddClient(*c);
        auto produit = std::make_shared<metier::Produit>();
        produit->ID = 14;
        produit->PdvID = kPdv;
        produit->Code = "p14";
        produit->Nom = "Lentilles";
        produit->Quantite = 1;
        // The article has a full price of 1500 and a client's share of 1230. The screen asks for
        // the share, so the entry shows "12,30" and not "15,00".
        produit->PrixReelCentimes = 1500;
        produit->ParticipationCentimes = 1230;
        produit->Montant = 1230;
        c->Panier->Produits.push_back(produit);
        c->Panier->ParticipationTotale = 1230;
        c->Panier->RealPriceTotal = 1500;
        auto vente = store->CreateTempVente(*c);
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. With no number given the basket gets 0 and the test goes on, already marked as
        // failed.
        EXPECT_TRUE(vente.has_value());
        c->Panier->VenteID = vente.value_or(0);
        metier::VenteD line;
        line.Vid = c->Panier->VenteID;
        line.ProduitID = produit->ID;
        line.Quantite = 1;
        EXPECT_TRUE(store->CreateTempVenteD(line).has_value());
        return c;
    }

    // The printing service of the program over a recording spooler and a
    // recording page device.
    std::shared_ptr<application::PrinterService> Printer() {
        // Built at the first Show() and then kept for the test. A test must therefore change the
        // preferences before it shows the screen, as the service is made from them here.
        if (!printer) {
            printer::Backends b;
            b.spooler = spooler;
            // Called for each page device the service asks for, so the size of pages tells how
            // many were opened. The recording is shared between the list and the PageRef handed
            // out, and stays readable once the service has dropped its own. The lambda holds this,
            // so it must not run after the test object has gone.
            b.newPagePrinter = [this] {
                auto page = std::make_shared<printtest::RecordingPage>();
                pages.push_back(page);
                return std::make_unique<printtest::PageRef>(page);
            };
            printer = std::make_shared<natif::PrintingService>(*prefs, b);
        }
        return printer;
    }

    void Show() {
        const ticket::Panel panel = ticket::Get(ticket::Deps{window, Events(), Printer(), prefs, nullptr});
        // The window outlives the tests, so its layout is made by the first Show() of the program
        // only. Later calls count on Get alone to bring the panel up to date with the new client,
        // store and preferences.
        if (!window->centralWidget()) {
            auto* page = new QWidget();
            auto* col = new QVBoxLayout(page);
            col->addWidget(panel.column, 1);
            col->addWidget(panel.retour);
            window->setCentralWidget(page);
        }
        // The window must be active before the focus is asked for: Qt reports no focus widget of
        // an inactive window. An ASSERT here leaves only Show(), so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(ActivateMainWindow());
        Entry()->setFocus();
        ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    }

    // The screen shown and the pre-filled amount paid with Enter.
    void ShowAndPay() {
        ASSERT_NO_FATAL_FAILURE(Show());
        // 1230 centimes shown with a decimal comma. Enter then pays the whole due, which is what
        // makes TERMINER appear.
        ASSERT_EQ(Entry()->text(), "12,30");
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([] { return TerminerEnabled(); }));
    }

    // F8, then "Oui" to "Voulez-vous terminer la vente ?".
    void Terminer() {
        // The focus may have been left elsewhere by a dialog closed before, for instance when a
        // test calls this a second time after an error.
        Entry()->setFocus();
        ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
        Press(Qt::Key_F8);
        ASSERT_NE(WaitDialog("Voulez-vous terminer la vente ?"), nullptr);
        // Returns as soon as the key is pressed, with the finishing still under way. Callers have
        // to wait for a dialog, the event or the end of Finishing() before they check anything.
        Press(Qt::Key_O);
    }

    void Press(Qt::Key key) { screensupport::Press(key, Qt::NoModifier, window); }
    static QLineEdit* Entry() { return ticket::TicketZone->PaiementEntry; }
    static bool TerminerEnabled() {
        // isHidden() reads the button's own state; isVisible() would also depend on its parents
        // being shown.
        return !ticket::TicketZone->TerminerBtn->isHidden() && ticket::TicketZone->TerminerBtn->isEnabled();
    }
    bool BackToClients() const {
        const auto kinds = EventKinds();
        // Exactly one, so that a till sent twice to the client screen does not pass for a good
        // return.
        return std::count(kinds.begin(), kinds.end(), "client") == 1;
    }

    // The finished sales the store holds.
    std::vector<testsupport::MemoryStore::Sale> Finished() const {
        // The listing gives the sales and GetSale adds the lines of each. A failed listing counts
        // as no sale.
        std::vector<testsupport::MemoryStore::Sale> out;
        auto all = store->GetAllVentes(kPdv);
        for (const auto& v : all.value_or(std::vector<vente::Model>{})) {
            if (auto s = store->GetSale(v.ID)) {
                out.push_back(*s);
            }
        }
        return out;
    }

    // The e-mail pop-up while it is shown (a dialog over the main window).
    static QDialog* EmailPopup() {
        // The search starts from the named content, then goes up to the dialog holding it. Only
        // visible content counts, so a closed pop-up that still exists is passed over. The result
        // is null too when that window is not a QDialog.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            for (QWidget* content : w->findChildren<QWidget*>("emailPopup")) {
                if (content->isVisible()) {
                    return qobject_cast<QDialog*>(content->window());
                }
            }
        }
        return nullptr;
    }
    static QLineEdit* EmailEntry(QDialog* popup) { return popup->findChild<QLineEdit*>("emailCE"); }

    // Owned by MainWindow() and shared by all tests; a test must not delete it.
    ecran::widgets::Window* window = nullptr;
    // SetUp writes new values into this object and does not replace it; the same pointer goes to
    // the panel in Show().
    std::shared_ptr<cfg::Preferences> prefs = std::make_shared<cfg::Preferences>();
    std::shared_ptr<testsupport::MemoryStore> store;
    std::shared_ptr<metier::Client> client;
    std::shared_ptr<printtest::RecordingSpooler> spooler = std::make_shared<printtest::RecordingSpooler>();
    std::vector<std::shared_ptr<printtest::RecordingPage>> pages;
    std::shared_ptr<application::PrinterService> printer;
};

// The roads that end without the e-mail pop-up: each a setting of the
// preferences, the dialogs met on the way with the key pressed at each, and
// what got printed.
struct Road {
    // Also becomes the last part of the test's name, so it may hold only letters and digits and
    // must differ from the other roads.
    const char* name;
    // A plain function pointer: the lambdas given here cannot capture anything and get all they
    // change as arguments.
    void (*set)(cfg::Preferences&, testsupport::MemoryStore&);
    // In the order they come, after the question answered by Terminer(). The text need only be a
    // part of the dialog's message.
    std::vector<std::pair<QString, Qt::Key>> dialogs;
    // Documents sent to the spooler, which is where the "Ticket" format goes.
    size_t receipts;
    // Page devices opened, which is where the "A4" format goes.
    size_t pages;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Road.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

class FinishRoadTest : public FinishTest, public ::testing::WithParamInterface<Road> {};

TEST_P(FinishRoadTest, StoresOnceAndGoesBackToTheClients) {
    const Road& road = GetParam();
    // Before ShowAndPay, because the printing service is built from the preferences when the
    // screen is first shown.
    road.set(*prefs, *store);
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    ASSERT_NO_FATAL_FAILURE(Terminer());
    for (const auto& [text, key] : road.dialogs) {
        ASSERT_NE(WaitDialog(text), nullptr) << text.toStdString();
        Press(key);
    }
    ASSERT_TRUE(WaitUntil([this] { return BackToClients(); }));
    // The return event and the end of the task are two separate things; waiting for both keeps the
    // checks below from running while the task is still closing.
    ASSERT_TRUE(WaitUntil([] { return !ticket::Finishing(); }));
    const auto sales = Finished();
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].model.Ticket, 42);
    // The payment was made in "Espèces", the default mode, so the whole 12,30 € is found in the
    // cash amount of the sale.
    EXPECT_EQ(sales[0].model.MpEsp, 1230);
    EXPECT_EQ(sales[0].lines.size(), 1u);
    EXPECT_FALSE(store->GetSale(client->Panier->VenteID).has_value()) << "the unfinished sale is gone";
    EXPECT_EQ(metier::CurrentClient.load(), nullptr);
    EXPECT_EQ(spooler->Docs().size(), road.receipts);
    EXPECT_EQ(pages.size(), road.pages);
    EXPECT_TRUE(store->EmailedTickets().empty());
    // Docs()[0] exists only on the roads that print a receipt. There the ticket number has to be
    // somewhere in the bytes sent.
    if (road.receipts > 0) {
        EXPECT_NE(spooler->Docs()[0].bytes.find("42"), std::string::npos);
    }
}

// Each road changes as little as it can from the settings of SetUp, and all must end with one
// stored sale. The last argument names each test after its road, where GoogleTest would otherwise
// give it a number.
INSTANTIATE_TEST_SUITE_P(
    Roads, FinishRoadTest,
    ::testing::Values(
        Road{"PrintingAndEmailOff", [](cfg::Preferences&, testsupport::MemoryStore&) {}, {}, 0, 0},
        Road{"ReceiptPrinted", [](cfg::Preferences& p, testsupport::MemoryStore&) { p.PrintTicket = true; }, {}, 1, 0},
        Road{"A4Printed",
             [](cfg::Preferences& p, testsupport::MemoryStore&) {
                 // The format chooses the device: "A4" opens one page and leaves the spooler
                 // empty, the reverse of the receipt road.
                 p.PrintTicket = true;
                 p.TicketFormat = "A4";
             },
             {},
             0,
             1},
        Road{"ConfirmedPrinting",
             [](cfg::Preferences& p, testsupport::MemoryStore&) {
                 p.PrintTicket = true;
                 p.ConfirmPrint = true;
             },
             {{"Voulez-vous imprimer le ticket ?", Qt::Key_O}},
             1,
             0},
        Road{"NoToPrinting",
             [](cfg::Preferences& p, testsupport::MemoryStore&) {
                 // "Non" refuses the paper only: the sale is still stored and the till still goes
                 // back to the clients.
                 p.PrintTicket = true;
                 p.ConfirmPrint = true;
             },
             {{"Voulez-vous imprimer le ticket ?", Qt::Key_N}},
             0,
             0},
        Road{"UnknownTicketFormat",
             [](cfg::Preferences& p, testsupport::MemoryStore&) {
                 // No dialog is listed, so an unknown format has to end the sale quietly with
                 // nothing printed.
                 p.PrintTicket = true;
                 p.TicketFormat = "Etiquette";
             },
             {},
             0,
             0},
        Road{"ServerDownWithEmailOn",
             [](cfg::Preferences& p, testsupport::MemoryStore& s) {
                 // With the server away a message takes the place of the e-mail pop-up. This road
                 // would hang on the pop-up if it came, since no key is listed for it.
                 p.SendEmail = true;
                 s.SetConnected(false);
             },
             {{"Envoi par email indisponible, connexion internet défectueuse", Qt::Key_O}},
             0,
             0},
        // Storing done, the printer fails: the error is shown, then the sale
        // ends as stored, never stored again.
        Road{"PrintingFailsAfterStoring",
             [](cfg::Preferences& p, testsupport::MemoryStore&) {
                 // The expected text is just the printer's name, so the error shown must name the
                 // printer that failed.
                 p.PrintTicket = true;
                 p.Printer = "Absente";
             },
             {{"Absente", Qt::Key_O}},
             0,
             0}),
    [](const ::testing::TestParamInfo<Road>& road) { return std::string(road.param.name); });

TEST_F(FinishTest, EmailPopupWithoutAddressClosesWithEscape) {
    prefs->SendEmail = true;
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    ASSERT_NO_FATAL_FAILURE(Terminer());
    QDialog* popup = nullptr;
    // The lambda keeps the pop-up it found, so the checks after the wait work on that same dialog.
    ASSERT_TRUE(WaitUntil([&] { return (popup = EmailPopup()) != nullptr; }));
    EXPECT_EQ(popup->findChild<QLabel*>("emailMessage")->text(),
              "Aucun mail enregistré pour le client, veuillez le renseigner :");
    EXPECT_EQ(EmailEntry(popup)->text(), "");
    // Escape has to reach the pop-up and not the payment screen behind it, where the same key asks
    // whether to cancel the sale.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == EmailEntry(popup); }));
    // Escape reaches no other handler: the sale is not cancelled, it ends as stored.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([this] { return BackToClients(); }));
    EXPECT_EQ(EmailPopup(), nullptr);
    EXPECT_EQ(Finished().size(), 1u);
    EXPECT_TRUE(store->EmailedTickets().empty());
    // Leaving without an address must not write an empty one over the client's record.
    EXPECT_EQ(store->CallCount("PutClientEmail"), 0);
}

TEST_F(FinishTest, InvalidAddressIsShownThenTheCorrectedOneIsSent) {
    prefs->SendEmail = true;
    // Set on the client already current, before the screen is shown; the pop-up then starts from
    // this incomplete address.
    client->Email = "louise@";
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    ASSERT_NO_FATAL_FAILURE(Terminer());
    QDialog* popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = EmailPopup()) != nullptr; }));
    EXPECT_EQ(popup->findChild<QLabel*>("emailMessage")->text(), "Email enregistré pour le client :");
    QLineEdit* entry = EmailEntry(popup);
    EXPECT_EQ(entry->text(), "louise@");
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == entry; }));
    Press(Qt::Key_Return);
    auto* feedback = popup->findChild<QLabel*>("emailFeedback");
    // The feedback is empty until the address has been refused, so its text is the sign that Enter
    // was dealt with. The pop-up must still be open and nothing sent.
    ASSERT_TRUE(WaitUntil([&] { return !feedback->text().isEmpty(); }));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(store->EmailedTickets().empty());

    // The refused text stays in the entry and the keys add to its end: "louise@" and "exemple.fr"
    // make the address checked below.
    QTest::keyClicks(entry, "exemple.fr");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return BackToClients(); }));
    const auto emailed = store->EmailedTickets();
    ASSERT_EQ(emailed.size(), 1u);
    EXPECT_EQ(emailed[0].ClientEmail, "louise@exemple.fr");
    EXPECT_EQ(emailed[0].PdvLastTicket, 42);
    // The corrected address is also kept in the client's record, not just used for this one
    // ticket.
    EXPECT_EQ(store->StoredClient(5, kPdv)->Email, "louise@exemple.fr");
    EXPECT_EQ(Finished().size(), 1u);
}

TEST_F(FinishTest, SavingFailureLetsASecondTerminerStoreOnce) {
    // Makes the storing itself fail until ClearFailures(), so nothing is written and the sale can
    // be tried again.
    store->FailOn("PostLocalVente", support::Error::New("disque plein"));
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    ASSERT_NO_FATAL_FAILURE(Terminer());
    ASSERT_NE(WaitDialog("Erreur lors de l'enregistrement de la vente : disque plein"), nullptr);
    Press(Qt::Key_O);
    // Both conditions are needed: the second Terminer() presses F8, which does nothing while the
    // task runs or the button is disabled.
    ASSERT_TRUE(WaitUntil([] { return !ticket::Finishing() && TerminerEnabled(); }));
    EXPECT_TRUE(Finished().empty());
    EXPECT_TRUE(store->GetSale(client->Panier->VenteID).has_value()) << "the basket is still parked";

    store->ClearFailures();
    ASSERT_NO_FATAL_FAILURE(Terminer());
    ASSERT_TRUE(WaitUntil([this] { return BackToClients(); }));
    const auto sales = Finished();
    ASSERT_EQ(sales.size(), 1u);
    // Still 42: the attempt that failed did not use up a ticket number.
    EXPECT_EQ(sales[0].model.Ticket, 42);
}

// Stored, then taking the client off the waiting list fails: the screen stays
// with TERMINER disabled, also when it is shown again, and F8 does nothing.
TEST_F(FinishTest, FailureAfterStoringLeavesTerminerDisabled) {
    // This step comes after the sale is stored, so unlike a failed storing it must not open the
    // way to a second try.
    store->FailOn("DeleteVente", support::Error::New("base verrouillée"));
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    ASSERT_NO_FATAL_FAILURE(Terminer());
    // Capital B, though the error was given in lower case: the message is shown with its first
    // letter raised, and the search minds the case.
    ASSERT_NE(WaitDialog("Base verrouillée"), nullptr);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([] { return !ticket::Finishing(); }));
    EXPECT_TRUE(EventKinds().empty());
    EXPECT_EQ(metier::CurrentClient.load(), client);
    EXPECT_FALSE(ticket::TicketZone->TerminerBtn->isEnabled());

    // Showing the screen again sets up its buttons anew; the finished sale must be remembered
    // there too.
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_FALSE(ticket::TicketZone->TerminerBtn->isHidden());
    EXPECT_FALSE(ticket::TicketZone->TerminerBtn->isEnabled());
    Press(Qt::Key_F8);
    // The key and the direct call are two ways into the same action, and both must be refused. The
    // events are then run so that a question queued by either would be visible to the check.
    ticket::TapTerminer();
    screensupport::ProcessEvents();
    EXPECT_FALSE(DialogShown("Voulez-vous terminer la vente ?"));
    EXPECT_FALSE(ticket::Finishing());
    // The count of calls shows that no second storing was even tried, which the number of sales
    // alone would not.
    EXPECT_EQ(store->CallCount("PostLocalVente"), 1);
    EXPECT_EQ(Finished().size(), 1u);
}

// While the question is open the task runs: the screen's other actions are
// disabled or refused; "Non" gives them back.
TEST_F(FinishTest, OtherActionsWaitForTheFinishing) {
    // Terminer() is not used here because it answers the question at once; this test has to stay
    // between F8 and the answer.
    ASSERT_NO_FATAL_FAILURE(ShowAndPay());
    Entry()->setFocus();
    Press(Qt::Key_F8);
    ASSERT_NE(WaitDialog("Voulez-vous terminer la vente ?"), nullptr);
    EXPECT_TRUE(ticket::Finishing());
    EXPECT_FALSE(ticket::TicketZone->Retour->isEnabled());
    EXPECT_FALSE(ticket::TicketZone->AddButton->isEnabled());
    EXPECT_FALSE(ticket::TicketZone->TerminerBtn->isEnabled());
    auto* remove = ticket::TicketZone->paiementListWidget->findChild<QPushButton*>("deletePaiementButton");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // Called directly, past the disabled widgets, because the actions must refuse by themselves as
    // well. Accepted, this would add 500 to the 1230 already paid.
    ticket::SubmitPaiement("5");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    ticket::HandleKeys(&escape);
    int parked = 0;
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    // The callback stands for what F6 starts; it must not be run while the question is open, and
    // parked counts its runs.
    ticket::HandleWindowKey(&f6, [&parked] { ++parked; });
    screensupport::ProcessEvents();
    EXPECT_EQ(parked, 0);
    ASSERT_EQ(client->Paiements.size(), 1u);
    EXPECT_EQ(client->Paiements[0].Montant, 1230);
    EXPECT_FALSE(DialogShown("Voulez-vous vraiment annuler la vente ?"));
    // A second request while the first waits must not start another finishing; a single "Non"
    // below has to end everything.
    ticket::TapTerminer();

    Press(Qt::Key_N);
    ASSERT_TRUE(WaitUntil([] { return !ticket::Finishing() && TerminerEnabled(); }));
    EXPECT_TRUE(ticket::TicketZone->Retour->isEnabled());
    EXPECT_TRUE(ticket::TicketZone->AddButton->isEnabled());
    EXPECT_TRUE(ticket::TicketZone->paiementListWidget->findChild<QPushButton*>("deletePaiementButton")->isEnabled());
    EXPECT_EQ(store->CallCount("PostLocalVente"), 0);
    EXPECT_TRUE(EventKinds().empty());
    // The same key as before now reaches the callback, which shows that the refusal came from the
    // running task and not from the key.
    ticket::HandleWindowKey(&f6, [&parked] { ++parked; });
    EXPECT_EQ(parked, 1);
}

// The task finishes the client it started with; when another client (or none)
// became current meanwhile it stops with a message and stores nothing.
TEST_F(FinishTest, ClientNoLongerCurrentStopsTheFinishing) {
    // The first round puts another client in place, the second leaves none. The store is the same
    // for both, so the counts of zero at the end cover the two together.
    for (const bool none : {false, true}) {
        SCOPED_TRACE(none ? "no current client" : "another client");
        // The round before changed the current client and left a payment on this one. With that
        // payment kept, nothing would be due and the entry would not show the "12,30" ShowAndPay
        // expects.
        metier::CurrentClient = client;
        client->Paiements.clear();
        ASSERT_NO_FATAL_FAILURE(ShowAndPay());
        Entry()->setFocus();
        Press(Qt::Key_F8);
        ASSERT_NE(WaitDialog("Voulez-vous terminer la vente ?"), nullptr);
        if (none) {
            metier::CurrentClient.reset();
        } else {
            metier::CurrentClient = NewClient(6);
        }
        // The change was made with the question open, so the task has to compare the clients again
        // after "Oui". The next key closes its message.
        Press(Qt::Key_O);
        ASSERT_NE(WaitDialog("le client n'est plus le client en cours"), nullptr);
        Press(Qt::Key_O);
        ASSERT_TRUE(WaitUntil([] { return !ticket::Finishing(); }));
        EXPECT_EQ(store->CallCount("PostLocalVente"), 0);
        EXPECT_TRUE(Finished().empty());
        EXPECT_TRUE(EventKinds().empty());
    }
}

}  // namespace
}  // namespace ticket_test
