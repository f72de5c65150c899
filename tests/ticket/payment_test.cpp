// The payment column worked with the keys a cashier presses.
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "screens/client/infos.h"
#include "screens/numpad/numpad.h"
#include "screens/panier/monitor.h"
#include "screens/style/theme.h"
#include "screens/ticket/ticket.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/window.h"
#include "screensupport/keys.h"
#include "screensupport/picture.h"
#include "screensupport/wait.h"
#include "testsupport/memory_store.h"

namespace ticket_test {
namespace {

using screensupport::WaitUntil;
namespace ticket = ecran::ticket;

// One object for all the tests of this file. SetUp writes the values into it, so a panel holding
// the pointer from an earlier test sees the new ones.
auto prefs = std::make_shared<cfg::Preferences>();

// Waits for a question of any text, so a test that cares which one it is checks Message() itself.
// Null once the deadline has passed.
ecran::widgets::ConfirmDialog* OpenConfirm() {
    ecran::widgets::ConfirmDialog* found = nullptr;
    WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<ecran::widgets::ConfirmDialog*>(w); d && d->isVisible()) {
                found = d;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Lighter than what finishing a sale needs: no user, no stored client and no article, only a
// basket total to pay. The tests stop before TERMINER is pressed.
class PaymentTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MainWindow();
        store = std::make_shared<testsupport::MemoryStore>();
        ASSERT_FALSE(metier::Setup(store, "http://127.0.0.1:9"));
        metier::Pdv pdv;
        pdv.ID = 1;
        pdv.Nom = "Épicerie";
        store->AddPdv(pdv);
        metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
        client = std::make_shared<metier::Client>();
        client->ID = 5;
        client->Solde = 10000;
        // The amount due, 12,30 €, from which the tests work out remainders and change. The basket
        // holds no article to back it.
        client->Panier->ParticipationTotale = 1230;
        metier::CurrentClient = client;
        *prefs = cfg::GetDefaultPreferences();
        prefs->PreFillEncaiss = true;
        prefs->ForceModePaiement = false;
        prefs->DefaultPaiement = "Espèces";
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w); d && !d->IsHidden()) {
                d->Hide();
            }
        }
        // Runs what the closed dialogs have queued while the client is still the current one; only
        // then is it taken away.
        screensupport::ProcessEvents();
        metier::CurrentClient.reset();
    }

    void Show() {
        // No printing service is given, as no test here finishes a sale.
        const ticket::Panel panel = ticket::Get(ticket::Deps{window, Events(), nullptr, prefs, nullptr});
        // The panel is laid out by the first Show() of the program; the window keeps it for the
        // tests that follow.
        if (!window->centralWidget()) {
            auto* page = new QWidget();
            auto* col = new QVBoxLayout(page);
            col->addWidget(panel.column, 1);
            col->addWidget(panel.retour);
            window->setCentralWidget(page);
        }
        ASSERT_TRUE(ActivateMainWindow());
        Entry()->setFocus();
        ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    }
    static QLineEdit* Entry() { return ticket::TicketZone->PaiementEntry; }
    static void Choose(const QString& mode) {
        auto* select = ticket::TicketZone->ModePaiementSelect;
        // findText gives -1 for a mode that is not in the list, which would leave the choice
        // empty. The name must match an entry of the list.
        select->setCurrentIndex(select->findText(mode));
        Entry()->setFocus();
    }
    static void Type(const QString& text) {
        // The keys go to whatever widget has the keyboard, as they would at the till, so a lost
        // focus makes the test fail here and is not hidden by typing straight into the entry.
        QWidget* target = screensupport::KeyTarget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard";
        QTest::keyClicks(target, text);
    }
    static void Press(Qt::Key key) { screensupport::Press(key, Qt::NoModifier, window); }
    // The rows of the payments list, as "mode montant".
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (auto* row : ticket::TicketZone->paiementListWidget->findChildren<QWidget*>("paiementRow")) {
            // Hidden rows are still children of the list and would otherwise be counted as
            // payments.
            if (row->isHidden()) {
                continue;
            }
            rows.push_back(row->findChild<QLabel*>("paiementMode")->text().toStdString() + " " +
                           row->findChild<QLabel*>("paiementMontant")->text().toStdString());
        }
        return rows;
    }
    static bool TerminerShown() { return !ticket::TicketZone->TerminerBtn->isHidden(); }
    static std::string Rendu() { return ticket::TicketZone->Rendu->text().toStdString(); }
    static bool RenduShown() { return !ticket::TicketZone->renduLine->isHidden(); }

    // Static so that Press() and the lambdas that capture nothing can use it.
    static inline ecran::widgets::Window* window = nullptr;
    std::shared_ptr<testsupport::MemoryStore> store;
    std::shared_ptr<metier::Client> client;
};

TEST_F(PaymentTest, PrefilledAmountThenEnterRecordsItAndShowsTerminer) {
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Entry()->text(), "12,30");
    // Selected as well as filled, so that the first key typed replaces the amount.
    EXPECT_EQ(Entry()->selectedText(), "12,30");
    EXPECT_FALSE(TerminerShown());
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    EXPECT_EQ(Rows()[0], "Espèces 12,30 €");
    EXPECT_TRUE(TerminerShown());
    EXPECT_TRUE(ticket::TicketZone->TerminerBtn->isEnabled());
    // Nothing is due any more: 12,30 paid of 12,30. The entry is filled again with what remains,
    // which is zero.
    EXPECT_EQ(Entry()->text(), "0,00");
    EXPECT_EQ(Entry()->selectedText(), "0,00");
    screensupport::SavePicture(window, "ticket/payment-covered");
}

// Whatever the entry holds (the due amount, an amount refused a moment ago),
// choosing a mode or coming back to the entry selects it: typing replaces it.
TEST_F(PaymentTest, TypingAfterAModeChangeOrAFocusReplacesTheAmount) {
    ASSERT_NO_FATAL_FAILURE(Show());
    auto* select = ticket::TicketZone->ModePaiementSelect;
    // The focus has to leave the entry first, or its return after the choice of a mode would prove
    // nothing.
    select->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == select; }));
    select->setCurrentIndex(select->findText("Chèque"));
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    EXPECT_EQ(Entry()->selectedText(), "12,30");
    // Without the selection the digits would be added to the "12,30" already there.
    ASSERT_NO_FATAL_FAILURE(Type("20"));
    EXPECT_EQ(Entry()->text(), "20");
    Press(Qt::Key_Return);
    // 20,00 by cheque is more than the 12,30 due, so a question comes up; "Non" leaves the refused
    // amount in the entry, selected.
    ASSERT_NE(OpenConfirm(), nullptr);
    Press(Qt::Key_N);
    ASSERT_TRUE(WaitUntil([] { return Entry()->selectedText() == "20"; }));

    select->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == select; }));
    select->setCurrentIndex(select->findText("Espèces"));
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    ASSERT_NO_FATAL_FAILURE(Type("5"));
    // The refused "20" is replaced; had it only been added to, the entry would read "205".
    EXPECT_EQ(Entry()->text(), "5");

    // Coming back by a click on another widget and the focus again.
    ticket::TicketZone->Retour->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == ticket::TicketZone->Retour; }));
    Entry()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    EXPECT_EQ(Entry()->selectedText(), "5");
}

TEST_F(PaymentTest, ChequeAboveTheDueAsksCashGivesChange) {
    ASSERT_NO_FATAL_FAILURE(Show());
    Choose("Chèque");
    Entry()->selectAll();
    ASSERT_NO_FATAL_FAILURE(Type("20"));
    Press(Qt::Key_Return);
    auto* ask = OpenConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->Message()->text().contains("Le paiement Chèque dépasse le reste à régler (12,30 €)"));
    Press(Qt::Key_N);
    // "Non" must record nothing and give the amount back for correction.
    ASSERT_TRUE(WaitUntil([] { return Entry()->selectedText() == "20"; }));
    EXPECT_TRUE(Rows().empty());

    Choose("Espèces");
    Entry()->selectAll();
    ASSERT_NO_FATAL_FAILURE(Type("20"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    EXPECT_TRUE(RenduShown());
    // Cash may go above the due without a question: 20,00 less 12,30 leaves 7,70 to give back.
    EXPECT_EQ(Rendu(), "Rendu 7,70 €");
    EXPECT_TRUE(TerminerShown());
}

TEST_F(PaymentTest, TwoPaymentsInOneModeMakeOneRowAndDeletingHidesTheRest) {
    ASSERT_NO_FATAL_FAILURE(Show());
    Entry()->selectAll();
    ASSERT_NO_FATAL_FAILURE(Type("5"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    Entry()->selectAll();
    ASSERT_NO_FATAL_FAILURE(Type("2"));
    Press(Qt::Key_Return);
    // 5,00 and 2,00 in the same mode add up in one row. The sum of 7,00 is below the 12,30 due, so
    // TERMINER stays hidden.
    ASSERT_TRUE(WaitUntil([] { return Rows() == std::vector<std::string>{"Espèces 7,00 €"}; }));
    EXPECT_FALSE(TerminerShown());

    ticket::TicketZone->paiementListWidget->findChild<QPushButton*>("deletePaiementButton")->click();
    auto* ask = OpenConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Message()->text(), "Voulez-vous supprimer ce paiement ?");
    Press(Qt::Key_O);
    // The one row stood for both payments, so deleting it leaves none.
    ASSERT_TRUE(WaitUntil([] { return Rows().empty(); }));
    EXPECT_TRUE(ticket::TicketZone->paiementsContainer->isHidden());
    EXPECT_FALSE(TerminerShown());
    EXPECT_FALSE(RenduShown());
}

TEST_F(PaymentTest, BlankModeIsRefusedAndAZeroTotalNeedsOnePayment) {
    // Makes the cashier choose: the list starts on a blank entry, not on the default mode.
    prefs->ForceModePaiement = true;
    // With nothing to pay the due is covered from the start, yet TERMINER must wait for a payment
    // to be recorded.
    client->Panier->ParticipationTotale = 0;
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(ticket::TicketZone->ModePaiementSelect->currentText(), " ");
    EXPECT_FALSE(TerminerShown());
    Press(Qt::Key_Return);
    // The refusal is a message to close, not a question, so OpenConfirm() would not find it.
    ASSERT_TRUE(WaitUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<ecran::widgets::MessageDialog*>(w); d && d->isVisible()) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(client->Paiements.empty());
    Press(Qt::Key_O);
    // Closing the message gives the focus back to the entry; choosing a mode before that would mix
    // the two moves of focus.
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    Choose("Espèces");
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    // Records a payment of zero, which is enough to bring up TERMINER.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    EXPECT_TRUE(TerminerShown());
}

TEST_F(PaymentTest, ShowingAgainKeepsThePayments) {
    ASSERT_NO_FATAL_FAILURE(Show());
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    // Same client, panel asked for again: the rows are rebuilt from the client's payments and must
    // be neither lost nor doubled.
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(TerminerShown());
}

// Escape asks whether to cancel the sale; "Non" keeps the payments, the amount
// being typed and the focus, and sends the till nowhere.
TEST_F(PaymentTest, NonToCancellingTheSaleKeepsThePayments) {
    // Given the recorded channel, so an event sent through this button would be seen by
    // EventKinds(). The events are cleared afterwards, leaving only what this test causes.
    ecran::client::GetAccueilButton(Events());
    ClearEvents();
    ASSERT_NO_FATAL_FAILURE(Show());
    Entry()->selectAll();
    ASSERT_NO_FATAL_FAILURE(Type(QStringLiteral("5")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    Entry()->selectAll();
    // An amount typed but not entered: it must survive the question without being recorded.
    ASSERT_NO_FATAL_FAILURE(Type(QStringLiteral("2,5")));
    Press(Qt::Key_Escape);
    auto* confirm = OpenConfirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Message()->text(), "Voulez-vous vraiment annuler la vente ?");
    Press(Qt::Key_N);
    ASSERT_TRUE(WaitUntil([] { return !DialogShown("annuler la vente"); }));
    // Gives a late reaction to the answer the chance to run before the checks that nothing
    // happened.
    screensupport::ProcessEvents();
    EXPECT_TRUE(EventKinds().empty());
    EXPECT_EQ(metier::CurrentClient.load(), client);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Espèces 5,00 €"});
    ASSERT_EQ(client->Paiements.size(), 1u);
    // 5,00 € held as 500: the payment is untouched in the client too, not just in the row shown.
    EXPECT_EQ(client->Paiements[0].Montant, 500);
    EXPECT_EQ(Entry()->text(), "2,5");
    EXPECT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
}

// The numeric pad on the payment screen: its keys reach the amount entry through
// the basket screen's monitor, as in the till; they type as the keyboard does,
// replacing the amount shown selected (pre-filled, or refused a moment ago).
class PaymentPadTest : public PaymentTest {
protected:
    void SetUp() override {
        PaymentTest::SetUp();
        // The pad, its channels and the monitor are set up once for the program; the later tests
        // only read the result. The channels are static because the monitor is given their
        // addresses and goes on using them after this function returns.
        static const bool started = [] {
            static support::Chan<std::string> numPad;
            static support::Chan<ecran::panier::Signal> panierChan;
            static support::Chan<ecran::panier::Signal> totalChan;
            static support::Chan<std::string> messageChan;
            // The pad is kept out of sight: its keys are clicked by the test.
            QWidget* pad = ecran::numpad::GetNumPad(&numPad);
            // Made a child of the main window so that Tap() can find its keys there by name.
            pad->setParent(MainWindow());
            pad->hide();
            return ecran::panier::StartChannelMonitoring({&numPad, &panierChan, &totalChan, &messageChan});
        }();
        ASSERT_TRUE(started);
    }

    // Taps a key of the pad and waits until the monitor has handed it to the entry.
    static void Tap(const char* label) {
        // The key goes through a channel, so the entry changes some time after the click. A tap
        // that leaves the text as it was cannot be told from a lost one: tapping "5" over a
        // selected "5" would fail at the deadline.
        const QString before = Entry()->text();
        auto* key = MainWindow()->findChild<QPushButton*>(QStringLiteral("pad_") + QString::fromUtf8(label));
        ASSERT_NE(key, nullptr) << label;
        key->click();
        ASSERT_TRUE(WaitUntil([&] { return Entry()->text() != before; })) << label;
    }
    // Does not wait, since Enter may record, ask or refuse; the test waits for the outcome it
    // expects.
    static void TapEnter() { MainWindow()->findChild<QPushButton*>(QStringLiteral("pad_E"))->click(); }
};

TEST_F(PaymentPadTest, KeysReplaceThePrefilledAmount) {
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(Entry()->selectedText().toStdString(), "12,30");
    ASSERT_NO_FATAL_FAILURE(Tap("1"));
    ASSERT_NO_FATAL_FAILURE(Tap("0"));
    // "1" replaces the selected "12,30", then "0" is added after it: the selection is gone after
    // the first key.
    EXPECT_EQ(Entry()->text().toStdString(), "10");
    TapEnter();
    ASSERT_TRUE(WaitUntil([] { return Rows().size() == 1; }));
    EXPECT_EQ(Rows()[0], "Espèces 10,00 €");

    // The remainder, pre-filled again.
    ASSERT_EQ(Entry()->selectedText().toStdString(), "2,30");
    // 12,30 less the 10,00 paid leaves the 2,30 shown; the key replaces it by "5".
    ASSERT_NO_FATAL_FAILURE(Tap("5"));
    EXPECT_EQ(Entry()->text().toStdString(), "5");
    // The add button this time, so both ways of recording are tried with amounts from the pad.
    QTest::mouseClick(ticket::TicketZone->AddButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Rows() == std::vector<std::string>{"Espèces 15,00 €"}; }));
    // 10,00 and 5,00 make 15,00, which is 2,70 above the due of 12,30.
    EXPECT_EQ(Rendu(), "Rendu 2,70 €");

    // Covered: "0,00" shown selected after "+", which leaves the focus in the
    // entry as the pad's keys do.
    ASSERT_EQ(Entry()->selectedText().toStdString(), "0,00");
    EXPECT_EQ(QApplication::focusWidget(), Entry());
    ASSERT_NO_FATAL_FAILURE(Tap("2"));
    EXPECT_EQ(Entry()->text().toStdString(), "2");
}

TEST_F(PaymentPadTest, KeysReplaceARefusedAmount) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // Above the due in a cheque, "Non".
    Choose("Chèque");
    // Choosing a mode moves the focus; the pad's key must not be tapped before the entry has it
    // again.
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry(); }));
    ASSERT_NO_FATAL_FAILURE(Tap("5"));
    ASSERT_NO_FATAL_FAILURE(Tap("0"));
    TapEnter();
    ASSERT_NE(OpenConfirm(), nullptr);
    Press(Qt::Key_N);
    // 50,00 by cheque is above the due, so Enter brought the question. The refused amount has to
    // be selected before the next tap, or "6" would make "506".
    ASSERT_TRUE(WaitUntil([] { return Entry()->selectedText() == "50"; }));
    ASSERT_NO_FATAL_FAILURE(Tap("6"));
    EXPECT_EQ(Entry()->text().toStdString(), "6");

    // Refused as an amount: the error closed, the focus back, the amount selected.
    Entry()->selectAll();
    // Three decimals cannot be an amount in euros and cents, so Enter gives an error, not a
    // question.
    ASSERT_NO_FATAL_FAILURE(Type(QStringLiteral("1,234")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitDialog(QStringLiteral("décimales")) != nullptr);
    Press(Qt::Key_O);
    // Focus and selection are waited for together, as the tap below needs both to replace the
    // text.
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() == Entry() && Entry()->selectedText() == "1,234"; }));
    ASSERT_NO_FATAL_FAILURE(Tap("2"));
    EXPECT_EQ(Entry()->text().toStdString(), "2");
    // Neither refusal may have left a payment behind.
    EXPECT_TRUE(Rows().empty());
}

// The add and delete buttons carry icons of their own when the icon theme has
// none: visible (not blank) under every theme of the till.
TEST(PaymentIcons, AddAndRemoveShowUnderEveryTheme) {
    for (const char* variant : {"Clair", "Sombre", "Rose"}) {
        // The theme is shared by the whole program, so each round replaces it and the default is
        // put back at the end for the tests that follow.
        ecran::style::Install(ecran::style::CustomTheme{14, "Défaut", variant});
        for (const char* name : {"contentAdd", "contentRemove"}) {
            const QImage image = ecran::style::Current().Icon(name).pixmap(24, 24).toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Counts the pixels that are more than half opaque. A blank icon gives 0, and
                    // faint edges are left out.
                    inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            // More than 20 pixels, out of the 576 of a full 24 by 24 picture, is enough for a thin
            // sign such as a minus. The colour is not looked at.
            EXPECT_GT(inked, 20) << variant << " " << name;
        }
    }
    ecran::style::Install(ecran::style::CustomTheme{});
}

}  // namespace
}  // namespace ticket_test
