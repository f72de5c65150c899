#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/ticket.h"
#include "fixture.h"
#include "screens/client/infos.h"
#include "screens/infobar/infobar.h"
#include "screens/natif/application.h"
#include "screens/natif/window.h"
#include "screens/panier/state.h"
#include "screens/panier/tables.h"
#include "screens/widgets/entry.h"
#include "testsupport/finish.h"
#include "testsupport/held_store.h"

namespace {

using ecrans_test::ScreenTest;

// The main window of the program, made once like the program does.
natif::MainWindow& MainWin() {
    static natif::MainWindow* w = new natif::MainWindow();
    return *w;
}

class ApplicationTest : public ScreenTest {
protected:
    // The program makes one application per process; a test makes its own over
    // the screens' parts, which are built once per process. The application of
    // an earlier test leaves the window with its pages kept whole (the parts in
    // them live on, and the new application takes them into its own pages), and
    // the basket's parts send this test's events.
    std::shared_ptr<natif::Application> Make(const std::string& url, natif::InitErrors errs = {}) {
        static auto* earlierPages = new std::vector<QWidget*>();
        if (QWidget* pages = MainWin().takeCentralWidget()) {
            earlierPages->push_back(pages);
        }
        if (ecran::panier::Bound().events) {
            ecran::panier::Deps deps = ecran::panier::Bound();
            deps.events = events.ec;
            ecran::panier::Bind(deps);
        }
        auto gui = natif::NewNatifApplication(*qApp, MainWin(), events.ec, url, std::move(errs));
        window = &MainWin();
        MainWin().activateWindow();
        return gui;
    }
    void TearDown() override {
        MainWin().SetOnTypedKey(nullptr);
        ScreenTest::TearDown();
    }
    void Activate() {
        MainWin().show();
        MainWin().activateWindow();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return QApplication::activeWindow() == &MainWin(); }));
    }
    bool Showing(const char* page) {
        auto* w = MainWin().findChild<QWidget*>(QString::fromLatin1(page));
        return w != nullptr && w->isVisible();
    }
};

TEST_F(ApplicationTest, RunModeFollowsTheServerRoot) {
    EXPECT_EQ(Make(std::string(natif::DefaultServerRoot))->Prefs()->Mode, "prod");
    EXPECT_EQ(Make("http://127.0.0.1:9")->Prefs()->Mode, "dev");
    EXPECT_EQ(Make(std::string(natif::DefaultServerRoot) + "/")->Prefs()->Mode, "dev");
}

TEST_F(ApplicationTest, DevModeColoursTheStatusBar) {
    auto gui = Make("http://127.0.0.1:9");
    gui->Login();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("loginPage"); }));
    ASSERT_NE(infobar::UI(), nullptr);
    EXPECT_EQ(infobar::UI()->mode, "dev");
}

TEST_F(ApplicationTest, LoginShowsTheStartUpErrorsEachTime) {
    Clear();
    auto gui = Make("http://127.0.0.1:9", {"première erreur", "seconde erreur"});
    for (int round = 0; round < 2; ++round) {
        gui->Login();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return ErrorTexts().size() == 2; }));
        auto texts = ErrorTexts();
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"Première erreur", "Seconde erreur"}));
        CloseDialogs();
    }
    EXPECT_TRUE(Showing("loginPage"));
}

TEST_F(ApplicationTest, QuitsAtOnceWithNothingToWarnAbout) {
    auto gui = Make("http://127.0.0.1:9");
    Activate();
    gui->Client();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("clientPage"); }));
    // No parked client: the waiting list is hidden.
    EXPECT_FALSE(Showing("attenteBlock"));
    bool confirmed = false;
    gui->AskQuitConfirm([&] { confirmed = true; }, "");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !MainWin().isVisible(); }));
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
}

TEST_F(ApplicationTest, CloseWithParkedClientsAsksFirst) {
    store->AddClient(Client(7));
    ASSERT_FALSE(metier::StartVente(7));
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(metier::AddClientAttente(Current()));
    metier::CurrentClient.reset();

    auto gui = Make("http://127.0.0.1:9");
    bool confirmed = false;
    gui->AskQuitConfirm([&] { confirmed = true; }, "");
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Vous avez des clients en attente.\nÊtes-vous sûr de vouloir quitter ?");
    Press(Qt::Key_O);
    EXPECT_TRUE(screensupport::WaitUntil([&] { return confirmed; }));
}

TEST_F(ApplicationTest, CloseDuringASaleAsksWithTheStateMachinesMessage) {
    auto gui = Make("http://127.0.0.1:9");
    bool confirmed = false;
    gui->AskQuitConfirm([&] { confirmed = true; }, "Vous risquez de perdre votre vente.");
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Vous risquez de perdre votre vente.\nÊtes-vous sûr de vouloir quitter ?");
    Press(Qt::Key_N);
    screensupport::ProcessEvents();
    EXPECT_FALSE(confirmed);
}

TEST_F(ApplicationTest, EscapeOutsideTheClientEntryLogsOut) {
    auto gui = Make("http://127.0.0.1:9");
    Activate();
    gui->Client();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("clientPage"); }));
    ASSERT_TRUE(screensupport::WaitUntil([&] { return ecran::widgets::GetEntry("clientCE")->hasFocus(); }));
    MainWin().setFocus();
    Press(Qt::Key_Escape);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"toLogin"});
}

// After a logout the client screen's keys no longer act: Escape or F5 outside
// the entries do nothing on the login screen.
TEST_F(ApplicationTest, LoginScreenHasNoKeyMap) {
    Clear();
    auto gui = Make("http://127.0.0.1:9");
    Activate();
    gui->Client();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("clientPage"); }));
    gui->Login();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("loginPage"); }));
    ASSERT_TRUE(screensupport::WaitUntil([&] { return ecran::widgets::GetEntry("userCE")->hasFocus(); }));
    MainWin().setFocus();
    Press(Qt::Key_Escape);
    Press(Qt::Key_F5);
    screensupport::ProcessEvents();
    EXPECT_TRUE(events.Kinds().empty());
    EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
}

TEST_F(ApplicationTest, BasketShowsTheClientAndCancelsWithEscape) {
    ASSERT_FALSE(metier::StartVente(5));
    auto gui = Make("http://127.0.0.1:9");
    Activate();
    gui->Basket("basket");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("basketPage"); }));
    EXPECT_EQ(ecran::client::GetInfos().ClientNumber->text(), "5");
    MainWin().setFocus();
    Press(Qt::Key_Escape);
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Voulez-vous vraiment annuler la vente ?");
    Press(Qt::Key_O);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"client"});
    EXPECT_EQ(Current(), nullptr);
}

// "Non" to "annuler la vente ?" from the cancel button leaves the sale as it
// stood: the same screen, client and basket, nothing sent to the state machine,
// and the focus back in the code entry.
TEST_F(ApplicationTest, NonToTheCancelButtonKeepsTheBasket) {
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz"));
    auto gui = Make("http://127.0.0.1:9");
    Activate();
    gui->Basket("basket");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Showing("basketPage") && !Showing("paymentSlot"); }));
    auto* code = ecran::widgets::GetEntry("codeCE");
    code->setFocus();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return code->hasFocus(); }));
    auto* cancel = MainWin().findChild<QPushButton*>(QStringLiteral("accueilButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Voulez-vous vraiment annuler la vente ?");
    const auto client = Current();
    Press(Qt::Key_N);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Shown<ecran::widgets::KeyDialog>() == nullptr; }));
    screensupport::ProcessEvents();
    EXPECT_TRUE(events.Kinds().empty());
    EXPECT_TRUE(code->isVisible());
    ASSERT_EQ(Current(), client);
    EXPECT_EQ(client->Panier->Produits.size(), 1u);
    EXPECT_TRUE(store->GetSale(client->Panier->VenteID).has_value());
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
    EXPECT_TRUE(screensupport::WaitUntil([&] { return QApplication::focusWidget() == code; }));
}

// Each basket shown for a client selects its own last line, whatever was
// selected in the basket shown before it: a basket restored from the store (as
// after a start of the till), a new one, one taken back from the waiting list.
// The quantity typed then (F4, 3, Enter) goes to that line.
class SelectionPerClientTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        store->AddClient(Client(1018));
        store->AddClient(Client(1020));
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(30 + i);
            AddProduit(30 + i, "Produit " + n, 200 + 10 * i, 50, {"p" + n});
        }
        AddProduit(40, "Produit 40", 300, 50, {"p40"});
    }

    static QTableView* Table() { return MainWin().findChild<QTableView*>(QStringLiteral("basketTable")); }
    static int Rows() { return Table() ? Table()->model()->rowCount() : -1; }
    static int Selected() { return ecran::panier::Tables ? ecran::panier::Tables->SelectedRow : -2; }
    static bool RowShownSelected(int row) {
        return Table()->selectionModel()->selectedRows() == QModelIndexList{Table()->model()->index(row, 0)};
    }

    // The client's sale started or taken back, and its basket shown, as
    // choosing the client does.
    void Serve(natif::Application& gui, int64_t id, int lines) {
        ASSERT_FALSE(metier::StartVente(id));
        gui.Basket("basket");
        ASSERT_TRUE(screensupport::WaitUntil([&] {
            return Showing("basketPage") && Rows() == lines && Current()->Panier->Produits.size() == size_t(lines);
        }));
        screensupport::ProcessEvents();
    }
    // Parks the sale as "Oui" to "Attendre" does; the client screen then lists
    // the parked clients again from the store.
    void Park() {
        ASSERT_FALSE(metier::AddClientAttente(Current()));
        ASSERT_FALSE(metier::GetEnAttentes());
    }
    void TypeKeys(const char* text) {
        for (const char* k = text; *k != '\0'; ++k) {
            QTest::keyClicks(QApplication::focusWidget(), QString(QChar::fromLatin1(*k)));
        }
        Press(Qt::Key_Return);
    }
};

TEST_F(SelectionPerClientTest, ABasketShownForAClientSelectsItsOwnLastLine) {
    // 1018's basket, parked before the basket screen was shown: run alone (as
    // ctest runs each test) its first showing in the program, as after a start.
    ASSERT_FALSE(metier::StartVente(1018));
    for (const char* code : {"p30", "p31", "p32", "p33"}) {
        ASSERT_FALSE(Add(code));
    }
    Park();
    auto gui = Make("http://127.0.0.1:9");
    Activate();

    Serve(*gui, 1018, 4);
    EXPECT_EQ(Selected(), 3);
    EXPECT_TRUE(RowShownSelected(3));
    Park();

    // 1020, new: nothing to select; p40 rung up and its line clicked.
    Serve(*gui, 1020, 0);
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(Table()->selectionModel()->selectedRows().isEmpty());
    TypeKeys("p40");
    ASSERT_TRUE(screensupport::WaitUntil([] { return Rows() == 1; }));
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                      Table()->visualRect(Table()->model()->index(0, 1)).center());
    ASSERT_EQ(Selected(), 0);
    Park();

    // 1018 taken back: its last line, p33, is selected and takes the quantity.
    Serve(*gui, 1018, 4);
    EXPECT_EQ(Selected(), 3);
    EXPECT_TRUE(RowShownSelected(3));
    auto* qte = ecran::widgets::GetEntry("qteCE");
    Press(Qt::Key_F4);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return QApplication::focusWidget() == qte; }));
    TypeKeys("3");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return qte->text().isEmpty(); })) << ErrorTexts().size();
    std::vector<int64_t> quantities;
    for (const auto& line : Current()->Panier->Produits) {
        quantities.push_back(line->Quantite);
    }
    EXPECT_EQ(quantities, (std::vector<int64_t>{1, 1, 1, 3}));
    EXPECT_TRUE(ErrorTexts().empty());
}

// The basket reloaded on the state machine's task (as each showing of the
// basket or payment screen does) while the cashier scans on the GUI thread.
class BasketReloadTest : public ApplicationTest {
protected:
    std::shared_ptr<testsupport::MemoryStore> NewStore() override {
        held = std::make_shared<testsupport::HeldStore>();
        return held;
    }

    // The basket screen of client 5's sale, shown by the state machine's first call.
    std::shared_ptr<natif::Application> StartBasket() {
        EXPECT_FALSE(metier::StartVente(5));
        auto gui = Make("http://127.0.0.1:9");
        Activate();
        gui->Basket("basket");
        EXPECT_TRUE(screensupport::WaitUntil([&] { return Showing("basketPage"); }));
        return gui;
    }

    // Types the code into the code entry and presses Enter, as a scanner does.
    static void Scan(const char* code) {
        auto* entry = ecran::widgets::GetEntry("codeCE");
        ASSERT_NE(entry, nullptr);
        entry->setFocus();
        QTest::keyClicks(entry, QString::fromLatin1(code));
        QTest::keyClick(entry, Qt::Key_Return);
    }

    static size_t Lines() {
        auto c = metier::CurrentClient.load();
        return c ? c->Panier->Produits.size() : 0;
    }

    // Pays in cash, finishes the sale as "Terminer" does and gives the product
    // ids of the stored sale's lines.
    std::vector<int64_t> FinishAndReadStored() {
        return testsupport::FinishAndReadStored(*store, metier::CurrentClient.load());
    }

    std::shared_ptr<testsupport::HeldStore> held;
};

TEST_F(BasketReloadTest, ACodeScannedDuringTheReloadIsInTheStoredSale) {
    auto gui = StartBasket();
    Scan("riz");
    ASSERT_TRUE(screensupport::WaitUntil([] { return Lines() == 1; }));

    held->Hold();
    std::thread machine([gui] { gui->Basket("basket"); });
    ASSERT_TRUE(screensupport::WaitUntil([&] { return held->Holding(); }));
    Scan("lait");
    held->Release();
    machine.join();

    EXPECT_TRUE(screensupport::WaitUntil([] { return Lines() == 2; }));
    EXPECT_EQ(store->GetVentesD(metier::CurrentClient.load()->Panier->VenteID)->size(), 2u);
    EXPECT_EQ(FinishAndReadStored(), (std::vector<int64_t>{12, 13}));
}

// A code scanned while the reload holds the basket, then the sale parked (F6)
// or cancelled (Escape) with "Oui" before the reload ends: the park or the
// cancellation waits behind the scan and takes its line along.
class LeaveDuringReloadTest : public BasketReloadTest {
protected:
    void ScanHeldThenLeave(Qt::Key key) {
        auto gui = StartBasket();
        Scan("riz");
        ASSERT_TRUE(screensupport::WaitUntil([] { return Lines() == 1; }));
        venteID = metier::CurrentClient.load()->Panier->VenteID;

        held->Hold();
        std::thread machine([gui] { gui->Basket("basket"); });
        ASSERT_TRUE(screensupport::WaitUntil([&] { return held->Holding(); }));
        Scan("lait");
        Press(key);
        auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
        EXPECT_NE(confirm, nullptr);
        Press(Qt::Key_O);
        screensupport::ProcessEvents();
        held->Release();
        machine.join();

        ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
        screensupport::ProcessEvents();
        EXPECT_EQ(events.Kinds(), std::vector<std::string>{"client"});
        EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
        EXPECT_EQ(metier::CurrentClient.load(), nullptr);
    }

    int64_t venteID = 0;
};

TEST_F(LeaveDuringReloadTest, ParkedSaleHasTheHeldScan) {
    ScanHeldThenLeave(Qt::Key_F6);
    ASSERT_EQ(metier::ClientsEnAttente.size(), 1u);
    const auto parked = (*metier::ClientsEnAttente.Load())[0];
    EXPECT_EQ(parked->ID, 5);
    EXPECT_EQ(parked->Panier->Produits.size(), 2u);
    EXPECT_EQ(store->GetVentesD(venteID)->size(), 2u);
    metier::CurrentClient = parked;
    EXPECT_EQ(FinishAndReadStored(), (std::vector<int64_t>{12, 13}));
}

TEST_F(LeaveDuringReloadTest, CancelledSaleLeavesNoLineBehind) {
    ScanHeldThenLeave(Qt::Key_Escape);
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
    EXPECT_FALSE(store->GetSale(venteID).has_value());
    auto all = store->GetAllVentes(1);
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->empty());
}

TEST_F(BasketReloadTest, ScansAgainstLoopingReloadsLoseNothing) {
    constexpr size_t kScans = 60;
    auto gui = StartBasket();
    // Reads of the stored lines as slow as a small database file's.
    held->SetReadLatency(std::chrono::microseconds(300));
    std::atomic<bool> typing{true};
    std::thread machine([gui, &typing] {
        for (int i = 0; i < 5000 && typing; ++i) {
            gui->Basket("basket");
        }
    });
    for (size_t i = 0; i < kScans; ++i) {
        Scan(i % 2 ? "riz" : "lait");
        if (i % 5 == 4) {
            screensupport::ProcessEvents();
        }
    }
    typing = false;
    machine.join();

    EXPECT_TRUE(screensupport::WaitUntil([] { return Lines() == kScans; }));
    EXPECT_EQ(Lines(), kScans);
    EXPECT_EQ(store->GetVentesD(metier::CurrentClient.load()->Panier->VenteID)->size(), kScans);
    EXPECT_EQ(FinishAndReadStored().size(), kScans);
}

}  // namespace
