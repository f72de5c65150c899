/*
 * Drives the client screen with key presses and button clicks and checks what comes out: the
 * events sent to the state machine, the dialogs, the session and the current client.
 * ClientScreenTest shows the form with the focus in its entry before a test body runs, and its
 * Park fills the waiting list straight through metier, without the screen. SilentServerTest swaps
 * in a store whose server check can be held, so that the screen can be looked at while the check
 * still waits. Results come through the event loop: the bodies wait for them with WaitUntil, and
 * run ProcessEvents before they check that nothing was sent.
 */
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/tension.h"
#include "fixture.h"
#include "screens/client/attente.h"
#include "screens/client/form.h"
#include "screens/client/infos.h"
#include "screens/widgets/entry.h"

namespace {

using ecrans_test::ScreenTest;
using namespace std::chrono_literals;

class ClientScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        form = &ecran::client::GetForm(events.ec);
        // The form may still hold text typed in an earlier test, which would be joined to the code
        // typed in this one.
        form->ClientInput->clear();
        Show(form->clientContainer);
        form->ClientInput->setFocus();
        // Press names no widget, so a key sent before the entry has the focus would miss it. The
        // form has to be shown first, as a hidden widget can't take the focus.
        ASSERT_TRUE(screensupport::WaitUntil([&] { return form->ClientInput->hasFocus(); }));
    }

    // Parks client id with one product in its basket.
    void Park(int64_t id) {
        // The metier calls give back an error, so ASSERT_FALSE means success. A failure here ends
        // only Park, not the test that called it.
        store->AddClient(Client(id));
        ASSERT_FALSE(metier::StartVente(id));
        ASSERT_FALSE(Add("riz"));
        ASSERT_FALSE(metier::AddClientAttente(Current()));
        // Parking is followed by a reset of the current client, so that the next StartVente, or
        // the test body, starts with nobody being served.
        metier::CurrentClient.reset();
    }

    ecran::client::FormUI* form = nullptr;
};

// A central server that takes the connection and stays silent: while held,
// asking whether it answers waits until the test lets it go (or, so that a
// window frozen by the wait still ends the test, a few seconds).
class SilentServerStore : public testsupport::MemoryStore {
public:
    bool CheckConnect() override {
        // A unique_lock, because the wait has to give the mutex back while it sleeps: Waiting,
        // Hold and Release all need it meanwhile.
        std::unique_lock lk(mu_);
        if (held_) {
            ++waiting_;
            cv_.notify_all();
            // Ends when held_ is cleared or after 3 s, whichever comes first; the result isn't
            // looked at, and both ways go on to the normal check.
            cv_.wait_for(lk, 3s, [&] { return !held_; });
            --waiting_;
        }
        // The base class's check runs without the mutex, so it can't hold up the test's calls to
        // this store.
        lk.unlock();
        return MemoryStore::CheckConnect();
    }
    void Hold() {
        std::lock_guard lk(mu_);
        held_ = true;
    }
    void Release() {
        // held_ changes under the mutex, so a check about to sleep can't miss the change between
        // testing it and waiting.
        std::lock_guard lk(mu_);
        held_ = false;
        cv_.notify_all();
    }
    // How many checks wait for the server now.
    int Waiting() const {
        std::lock_guard lk(mu_);
        return waiting_;
    }

private:
    // Guards held_ and waiting_; mutable so that the const Waiting can lock it.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false;
    int waiting_ = 0;
};

class SilentServerTest : public ClientScreenTest {
protected:
    std::shared_ptr<testsupport::MemoryStore> NewStore() override {
        // The same object is kept under its own type, because the base class's pointer has no
        // Hold, Release or Waiting.
        silent = std::make_shared<SilentServerStore>();
        return silent;
    }
    void TearDown() override {
        // Release comes first, or a check still held by a failed test would sit out its 3 s. The
        // wait then lets running checks end before the base class tears down what they use.
        silent->Release();
        EXPECT_TRUE(metier::WaitTensionForTest(10s));
        ClientScreenTest::TearDown();
    }

    std::shared_ptr<SilentServerStore> silent;
};

// Choosing a client, by its code or in the waiting list, while the server is
// silent: the choice returns to the event loop at once, and the loading dialog
// and the basket event come while the check of the server still waits.
TEST_F(SilentServerTest, ChoosingAClientNeverWaitsForTheServer) {
    struct Case {
        const char* name;
        int64_t id;
        std::function<void()> choose;
    };
    // The lambdas run later, in the loop, so the waiting list is read after Park(7) has filled it.
    // An ASSERT inside one leaves only that lambda.
    const std::vector<Case> cases = {
        {"typed code", 5,
         [&] {
             Type(form->ClientInput, "5");
             Press(Qt::Key_Return);
         }},
        {"waiting list", 7,
         [&] {
             Show(ecran::client::GetWaitingList(events.ec));
             const auto& list = ecran::client::WaitingList();
             ASSERT_EQ(list.Btns.size(), 1u);
             list.Btns[0]->click();
         }},
    };
    // Parked before the first Hold, so that the checks its own sale may start aren't held.
    Park(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks left from Park or from the previous case must be over before Hold, or they would
        // be counted in Waiting beside this case's own.
        ASSERT_TRUE(metier::WaitTensionForTest(10s));
        metier::CurrentClient.reset();
        // The events of both cases pile up in one list, so the second case has to see it grow past
        // this count rather than just be non-empty.
        const size_t sent = events.Kinds().size();
        silent->Hold();
        c.choose();
        // Passes on a failed ASSERT of the lambda, which would otherwise let the loop go on
        // without a chosen client.
        if (HasFatalFailure()) {
            return;
        }
        // The check of the server waits: the rest comes meanwhile.
        ASSERT_TRUE(screensupport::WaitUntil([&] { return silent->Waiting() == 1; }, 1000ms));
        ASSERT_TRUE(screensupport::WaitUntil([&] { return events.Kinds().size() > sent; }));
        EXPECT_EQ(events.Kinds().back(), "basket");
        auto* loading = dynamic_cast<ecran::widgets::LoadingBox*>(ecran::widgets::LoadingDialog());
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(loading->isVisible() && !loading->IsHidden());
        EXPECT_EQ(loading->Message()->text(), "Chargement du panier...");
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->ID, c.id);
        // Still 1 after the event and the dialog were seen: they came before the check ended, not
        // because of its end.
        EXPECT_EQ(silent->Waiting(), 1);
        silent->Release();
        ASSERT_TRUE(metier::WaitTensionForTest(10s));
        EXPECT_FALSE(Current()->TensionFor(10).checked);  // the server never answered
        // The loading dialog of this case must not be taken for the next one's.
        CloseDialogs();
    }
}

TEST_F(ClientScreenTest, ChercherWaitsForText) {
    EXPECT_FALSE(form->SearchButton->isEnabled());
    // Enter in the empty entry must do nothing at all: neither an event nor an error dialog.
    Press(Qt::Key_Return);
    screensupport::ProcessEvents();
    EXPECT_TRUE(events.Kinds().empty());
    EXPECT_TRUE(ErrorTexts().empty());
    Type(form->ClientInput, "5");
    EXPECT_TRUE(form->SearchButton->isEnabled());
    form->ClientInput->clear();
    EXPECT_FALSE(form->SearchButton->isEnabled());
    EXPECT_EQ(form->LogoutButton->text(), "Déconnexion   (esc)");
}

// The EAN-13 code passes its own checksum, so it is refused for its unknown client and not for its
// form: 2 x 1 + 9 x 3 = 29, and the check digit 1 brings it to 30.
TEST_F(ClientScreenTest, WrongCodesShowTheErrorAndKeepTheText) {
    // Not a number; an EAN-13 code (check digit right) of no client of the shop.
    for (const char* code : {"abc", "2000000000091"}) {
        SCOPED_TRACE(code);
        // A refused code stays in the entry, so the second one would be typed on top of the first
        // without this.
        form->ClientInput->clear();
        Type(form->ClientInput, code);
        Press(Qt::Key_Return);
        ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
        Press(Qt::Key_O);
        // Back in the entry, the code is selected: the next typing replaces it.
        ASSERT_TRUE(screensupport::WaitUntil([&] { return form->ClientInput->hasFocus(); }));
        EXPECT_EQ(form->ClientInput->text(), code);
        EXPECT_EQ(form->ClientInput->selectedText(), code);
        EXPECT_TRUE(events.Kinds().empty());
    }
}

TEST_F(ClientScreenTest, KnownClientOpensTheBasket) {
    Type(form->ClientInput, "5");
    Press(Qt::Key_Return);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"basket"});
    EXPECT_TRUE(form->ClientInput->text().isEmpty());
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->ID, 5);
    auto* loading = ecran::widgets::LoadingDialog();
    ASSERT_NE(loading, nullptr);
    // No state machine runs here to show the basket, so the loading dialog is still up.
    EXPECT_FALSE(loading->IsHidden());
}

TEST_F(ClientScreenTest, WaitingListRowsAndDeletion) {
    Park(7);
    QWidget* block = ecran::client::GetWaitingList(events.ec);
    Show(block);
    // A reference, so later reads of Btns follow the list as it changes.
    const auto& list = ecran::client::WaitingList();
    ASSERT_EQ(list.Btns.size(), 1u);
    EXPECT_EQ(list.Btns[0]->text(), "7 - Durand Paul");
    EXPECT_TRUE(block->isVisible());

    list.DeleteBtns[0]->click();
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Voulez-vous vraiment supprimer ce client de la liste d'attente ?");
    Press(Qt::Key_O);
    // Deleting the only parked client hides the whole block, not just its row.
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !block->isVisible(); }));
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
}

// A long list makes buttons for the rows in view only; scrolling brings the
// later clients onto them, and a click resumes the client the row shows.
TEST_F(ClientScreenTest, LongWaitingListShowsTheRowsInViewAndFollowsTheScroll) {
    // Sixty clients, 100 to 159, parked in the order the list shows them: the first row is 100 and
    // the last 159.
    for (int64_t id = 100; id < 160; ++id) {
        Park(id);
    }
    QWidget* block = ecran::client::GetWaitingList(events.ec);
    Show(block);
    const auto& list = ecran::client::WaitingList();
    auto* area = qobject_cast<QAbstractScrollArea*>(list.List);
    ASSERT_NE(area, nullptr);
    // The buttons may come only once the list has been laid out, and front() on an empty vector is
    // undefined.
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !list.Btns.empty(); }));
    EXPECT_LT(list.Btns.size(), 60u);
    EXPECT_EQ(list.Btns.front()->text(), "100 - Durand Paul");

    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    screensupport::ProcessEvents();
    ASSERT_FALSE(list.Btns.empty());
    EXPECT_EQ(list.Btns.back()->text(), "159 - Durand Paul");
    EXPECT_EQ(list.Btns.size(), list.DeleteBtns.size());
    // Btns and DeleteBtns go by the same index: a pair on different heights would delete another
    // client than the one shown beside it.
    for (size_t k = 0; k < list.Btns.size(); ++k) {
        EXPECT_TRUE(list.Btns[k]->isVisible());
        EXPECT_TRUE(area->viewport()->rect().intersects(list.Btns[k]->geometry()));
        EXPECT_EQ(list.Btns[k]->y(), list.DeleteBtns[k]->y());
    }
    list.Btns.back()->click();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"basket"});
    ASSERT_NE(Current(), nullptr);
    // A button that took the new text but kept its former client would resume somebody else here.
    EXPECT_EQ(Current()->ID, 159);
}

TEST_F(ClientScreenTest, LogoutWithParkedClientsAsksFirst) {
    Park(7);
    ecran::client::Logout();
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(),
              "Vous avez des clients en attente.\nÊtes-vous sûr de vouloir retourner au login ?");
    Press(Qt::Key_N);
    screensupport::ProcessEvents();
    EXPECT_TRUE(events.Kinds().empty());
    // "Non" must leave the user logged in as well as send nothing; the session is emptied only
    // after "Oui".
    EXPECT_NE(metier::GetSession().GetCurrentUser(), nullptr);

    ecran::client::Logout();
    ASSERT_NE(WaitDialog<ecran::widgets::ConfirmDialog>(), nullptr);
    Press(Qt::Key_O);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"toLogin"});
    EXPECT_EQ(metier::GetSession().GetCurrentUser(), nullptr);
    EXPECT_EQ(metier::GetSession().GetCurrentPdv(), nullptr);
}

TEST_F(ClientScreenTest, LogoutWithoutWarningGoesStraightToLogin) {
    Press(Qt::Key_Escape);  // in the client entry
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"toLogin"});
    EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
}

TEST_F(ClientScreenTest, BudgetBeforeAndAfterTheFirstProduct) {
    ASSERT_FALSE(metier::StartVente(5));
    // The panel is shown, then filled, as the basket screen fills the panel it
    // shows: the panel built once per process may come from the window of an
    // earlier test, and taken into this one it gets its fonts from the theme
    // again.
    Show(ecran::client::GetInfos().container);
    ecran::client::Infos& infos = ecran::client::GetInfos();
    EXPECT_EQ(infos.ClientName->text(), "Durand Paul");
    EXPECT_EQ(infos.ClientNumber->text(), "5");
    EXPECT_EQ(infos.numLabel->text(), "N°");
    EXPECT_EQ(infos.AccessValue->text(), "01.03.26 - 31.03.26");
    EXPECT_EQ(infos.BudgetValue->text(), "50,00 €");
    EXPECT_TRUE(infos.BudgetRestant->text().isEmpty());
    EXPECT_FALSE(infos.BudgetValue->font().italic());
    EXPECT_FALSE(infos.BudgetAlert->isVisible());

    ASSERT_FALSE(Add("riz"));  // 3,00 € at 30 %: 0,90 €
    // The product was added through metier, not through the basket screen, so the test asks for
    // the refresh itself. What is left is 50,00 - 0,90 = 49,10 €.
    infos.UpdateAlertBudget();
    EXPECT_EQ(infos.BudgetRestant->text(), QString::fromUtf8(" \u27A1\uFE0F 49,10 €"));
    EXPECT_TRUE(infos.BudgetRestant->font().bold());
    EXPECT_TRUE(infos.BudgetValue->font().italic());
}

TEST_F(ClientScreenTest, OverBudgetShowsTheAlert) {
    ASSERT_FALSE(metier::StartVente(5));
    // The flag is set by hand, so no basket over the budget is needed. UpdateAlertBudget isn't
    // called: getting and showing the panel must be enough to bring up the alert.
    Current()->BudgetDepasse = true;
    ecran::client::Infos& infos = ecran::client::GetInfos();
    Show(infos.container);
    EXPECT_TRUE(infos.BudgetAlert->isVisible());
    EXPECT_EQ(infos.budgetText->text(), "BUDGET DÉPASSÉ");
}

TEST_F(ClientScreenTest, LongNameEndsInAnEllipsis) {
    metier::Client c = Client(8);
    c.Nom = "De la Fontaine-Montmorency-Saint-Exupéry";
    c.Prenom = "Marie-Antoinette Joséphine";
    store->AddClient(c);
    ASSERT_FALSE(metier::StartVente(8));
    ecran::client::Infos& infos = ecran::client::GetInfos();
    const QString shown = infos.ClientName->text();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();
    // chopped(1) takes off the ellipsis, a single QChar; what remains must be the unchanged
    // beginning of the surname and first name.
    EXPECT_TRUE(QString::fromStdString(c.Nom + " " + c.Prenom).startsWith(shown.chopped(1)));
}

TEST_F(ClientScreenTest, CancelSaleAsksThenGoesBackToTheClients) {
    Park(7);
    // Takes the parked client 7 back, so the cancellation is that of a resumed sale: it must leave
    // neither a current client nor an entry in the waiting list.
    ASSERT_FALSE(metier::StartVente(7));
    QPushButton* cancel = ecran::client::GetAccueilButton(events.ec);
    EXPECT_EQ(cancel->text(), "Annuler   (esc)");
    cancel->click();
    auto* confirm = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Voulez-vous vraiment annuler la vente ?");
    Press(Qt::Key_O);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !events.Kinds().empty(); }));
    EXPECT_EQ(events.Kinds(), std::vector<std::string>{"client"});
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
    EXPECT_EQ(Current(), nullptr);
}

}  // namespace
