/*
 * Tests the status bar's menu: the entries it offers in each session state, the dialogs and lists
 * they open, and the badge that counts unsent sales. A test prepares the store and the session
 * first, then shows the bar, chooses an entry by its label and waits for the dialog or for the
 * event sent once it closes. The version record and the synchronisation error outlive a test, so
 * the tests that set them clear them at their end.
 */
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "screensupport/picture.h"
#include "support/timeutil.h"

namespace param_test {
namespace {

class MenuTest : public SettingsTest {
protected:
    // The list of unsent sales shown now, if any.
    QDialog* VisibleList() {
        // A closed list may still be a child of the window, so the search by name goes on until it
        // meets a visible one.
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("ventesPopup"))) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    void AddUnsent(int n) {
        for (int i = 0; i < n; ++i) {
            vente::Model v;
            v.PdvID = 1;
            v.ClientID = 5;
            v.Total = 1250;
            v.TotalReel = 2000;
            // A local civil time, so the list shows 03.02.2026 09:05:07 whatever the time zone of
            // the machine.
            v.Date = support::Time::LocalCivil({2026, 2, 3, 9, 5, 7, 0});
            // A refused sale ends this helper but not the test that called it, which then fails on
            // its counts.
            ASSERT_TRUE(store->PostLocalVente(v, {}, 0));
        }
    }
};

TEST_F(MenuTest, EntriesOnTheLoginScreen) {
    // Without a point of sale there is nothing to synchronise, so the menu keeps just its two
    // general entries.
    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();
    EXPECT_EQ(MenuLabels(), (std::vector<std::string>{"Paramètres", "Basculer plein écran"}));
    EXPECT_FALSE(infobar::Menu()->notifsWrapper->isVisible());
    // With nothing to count the badge text is empty, not "0".
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "");
}

TEST_F(MenuTest, EntriesWithAPointOfSaleAndNothingUnsent) {
    ShowBar();
    EXPECT_EQ(MenuLabels(),
              (std::vector<std::string>{"Paramètres", "Basculer plein écran", "Synchroniser", "Ventes synchronisées"}));
    EXPECT_FALSE(infobar::Menu()->notifsWrapper->isVisible());
}

TEST_F(MenuTest, ThreeUnsentSales) {
    AddUnsent(3);
    ShowBar();
    // The count is the last entry of the menu, and its number has to agree with the badge.
    EXPECT_EQ(MenuLabels().back(), "3 vente(s) non synchronisée(s)");
    EXPECT_TRUE(infobar::Menu()->notifsWrapper->isVisible());
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "3");
}

TEST_F(MenuTest, NewVersionDialog) {
    metier::GetSession().SetCurrentPdv(nullptr);
    store->SetLastVersion("3.7.0");
    ShowBar();
    infobar::StatusCycle();
    // The status cycle reports the store's version later, through the shared record; the menu must
    // not be read before its flag is true.
    ASSERT_TRUE(screensupport::WaitUntil([&] { return version->Get().first; }));
    EXPECT_EQ(MenuLabels().front(), "Nouvelle version");
    // A new version alone is enough to show the badge, which then carries no number.
    EXPECT_TRUE(infobar::Menu()->notifsWrapper->isVisible());
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "");
    Choose("Nouvelle version");
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Message()->text(), "La caisse version 3.7.0 est disponible\nPensez à la télécharger !");
    // The record is static and shared by the tests of the class: left set, it would put "Nouvelle
    // version" at the head of the next test's menu.
    version->Set(false, "");
}

TEST_F(MenuTest, FullScreenTwiceLeavesTheWindowAndThePreferences) {
    ShowBar();
    const auto state = window->windowState();
    // Read from the file before the switch and compared with a new read at the end, which proves
    // that full screen is not saved.
    const auto saved = cfg::LoadPreferences();
    Choose("Basculer plein écran");
    EXPECT_NE(window->windowState(), state);
    Choose("Basculer plein écran");
    EXPECT_EQ(window->windowState(), state);
    EXPECT_EQ(*cfg::LoadPreferences(), *saved);
}

TEST_F(MenuTest, SynchronisationWithoutOpenSale) {
    // Connected and with a token in the session, the synchronisation can run without asking for a
    // login.
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    ShowBar();
    Choose("Synchroniser");
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    // The dialog can be on screen with an empty text while the work runs, so the wait is for the
    // text and not just for the dialog.
    ASSERT_TRUE(screensupport::WaitUntil([&] {
        auto* m = Shown<ecran::widgets::MessageDialog>();
        return m && m->Message()->text() != "";
    }));
    // Looked up again, because the dialog shown at the end need not be the one found first.
    d = Shown<ecran::widgets::MessageDialog>();
    EXPECT_EQ(d->Message()->text(), "Synchronisation terminée");
    // The "back" event must come from closing the dialog, not from the end of the synchronisation.
    EXPECT_TRUE(events.Kinds().empty());
    Click(d->Button());
    EXPECT_TRUE(WaitBack());
}

// With a client's sale open the synchronisation reloads the client from the
// refreshed data, keeping the sale; a client that cannot be read again leads
// back to the client screen.
TEST_F(MenuTest, SynchronisationWithAnOpenSale) {
    // An empty shown means that the message is only required not to be empty; event is the kind
    // expected once the dialog is closed.
    struct Case {
        std::string name;
        bool accessEnded;  // the refreshed data end the client's access
        std::string shown;
        std::string event;
    };
    const Case cases[] = {
        {"reloaded", false, "Synchronisation terminée", "back"},
        {"cannot be read again", true, "", "client"},
    };
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    ShowBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the client left by the previous case, so that each case opens a sale of its own.
        metier::CurrentClient.reset();
        store->AddClient(Client(5));
        ASSERT_FALSE(metier::StartVente(5));
        const auto before = Current();
        ASSERT_NE(before, nullptr);
        const int64_t venteID = before->Panier->VenteID;
        // With a sale open, index 2 holds this entry instead of "Synchroniser", which stays in the
        // menu since Choose finds it below.
        EXPECT_EQ(MenuLabels().at(2), "Actualiser l'affichage");
        metier::Client fresh = Client(5);
        // The new balance is the mark that tells reloaded data from the client read when the sale
        // was opened.
        fresh.Solde = 7300;
        if (c.accessEnded) {
            fresh.Datef = Mars(10);
        }
        store->AddClient(fresh);
        // Events of the previous case are still recorded, so the checks below compare with this
        // count and not with zero.
        const size_t sent = events.Kinds().size();

        Choose("Synchroniser");
        ecran::widgets::MessageDialog* d = nullptr;
        ASSERT_TRUE(screensupport::WaitUntil([&] {
            d = Shown<ecran::widgets::MessageDialog>();
            return d != nullptr && !d->Message()->text().isEmpty();
        }));
        if (!c.shown.empty()) {
            EXPECT_EQ(d->Message()->text().toStdString(), c.shown);
            ASSERT_NE(Current(), nullptr);
            // A different client object with the new balance but the same sale number: the client
            // was replaced and the sale carried over.
            EXPECT_NE(Current(), before);
            EXPECT_EQ(Current()->Solde, 7300);
            EXPECT_EQ(Current()->Panier->VenteID, venteID);
        } else {
            // When the client cannot be read again, the current one is left in place while the
            // message is shown.
            EXPECT_EQ(Current(), before);
        }
        EXPECT_EQ(events.Kinds().size(), sent) << "an event before the dialog was closed";
        Click(d->Button());
        ASSERT_TRUE(screensupport::WaitUntil([&] { return events.Kinds().size() > sent; }));
        EXPECT_EQ(events.Kinds().back(), c.event);
        CloseDialogs();
    }
}

TEST_F(MenuTest, SynchronisationFailing) {
    // Without a connection the message is the failure text, and no login question is expected.
    store->SetConnected(false);
    ShowBar();
    Choose("Synchroniser");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Shown<ecran::widgets::MessageDialog>() != nullptr; }));
    EXPECT_EQ(Shown<ecran::widgets::MessageDialog>()->Message()->text(), "Échec de la synchronisation");
}

TEST_F(MenuTest, SynchronisationNeedingALoginOffersReconnection) {
    store->SetConnected(true);
    // An empty token together with a refused authentication leaves the synchronisation no way to
    // log in by itself, which leads to the question.
    metier::GetSession().SetToken("");
    metier::AuthAPIResult refused;
    refused.err = support::Error::New("refusé");
    store->SetAuthAPI(refused);
    ShowBar();
    Choose("Synchroniser");
    auto* q = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(q, nullptr);
    // Compared in lower case, so the capitals of the message do not matter here.
    EXPECT_EQ(q->Message()->text().toLower(),
              "reconnectez vous pour synchroniser les données ou continuez hors connexion");
    Click(q->ConfirmButton());
    EXPECT_TRUE(screensupport::WaitUntil([&] {
        auto k = events.Kinds();
        return !k.empty() && k.back() == "toLogin";
    }));
}

TEST_F(MenuTest, UnsentSalesListWithItsErrorButton) {
    AddUnsent(2);
    ShowBar();
    Choose("2 vente(s) non synchronisée(s)");
    auto* list = window->findChild<QDialog*>(QStringLiteral("ventesPopup"));
    ASSERT_NE(list, nullptr);
    auto* table = list->findChild<QTableView*>(QStringLiteral("ventesTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 2);
    // Row 1, column 1: the date of the second sale.
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), "03.02.2026 09:05:07");
    // Two sales: the bar keeps its room but has nothing to scroll, and shows no handle.
    EXPECT_TRUE(table->verticalScrollBar()->isVisible());
    EXPECT_FALSE(table->verticalScrollBar()->isEnabled());
    // The button exists from the start but stays hidden as long as no synchronisation error is
    // set.
    EXPECT_FALSE(list->findChild<QPushButton*>(QStringLiteral("syncErrorButton"))->isVisible());
    Click(list->findChild<QPushButton*>(QStringLiteral("closeVentes")));
    // Waits for the list's return event before the same entry is chosen a second time.
    EXPECT_TRUE(WaitBack());

    metier::SetSyncError(support::Error::New("serveur injoignable"));
    Choose("2 vente(s) non synchronisée(s)");
    // The first list may still exist, hidden, under the same name; a plain findChild could return
    // that one.
    list = VisibleList();
    ASSERT_NE(list, nullptr);
    auto* errBtn = list->findChild<QPushButton*>(QStringLiteral("syncErrorButton"));
    EXPECT_TRUE(errBtn->isVisible());
    Click(errBtn);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    // The error was set in lower case; the dialog shows it with a capital first letter.
    EXPECT_EQ(ErrorTexts()[0], "Serveur injoignable");
    metier::SetSyncError({});
}

// A day with the server down: thousands of sales, each with its own column
// texts, every column whole without a sideways scroll, whatever the window's
// width.
TEST_F(MenuTest, UnsentSalesListOfThousandsOfSales) {
    for (int i = 0; i < 5000; ++i) {
        vente::Model v;
        v.PdvID = 1;
        // Client number and amounts grow with i, so each row has different texts and the last row
        // the widest values.
        v.ClientID = 1000 + i;
        v.Total = 100 + i;
        v.TotalReel = 200000 + i;
        v.Date = support::Time::LocalCivil({2026, 2, 3, 9, 5, 7, 0});
        ASSERT_TRUE(store->PostLocalVente(v, {}, 0));
    }
    ShowBar();
    for (const int width : {900, 1024, 1270, 1366}) {
        SCOPED_TRACE(width);
        window->resize(width, 700);
        Choose("5000 vente(s) non synchronisée(s)");
        QDialog* list = VisibleList();
        ASSERT_NE(list, nullptr);
        // Lets the layout settle at this window width before the columns are measured.
        screensupport::ProcessEvents();
        auto* table = list->findChild<QTableView*>(QStringLiteral("ventesTable"));
        ASSERT_NE(table, nullptr);
        const QAbstractItemModel* model = table->model();
        ASSERT_EQ(model->rowCount(), 5000);
        ASSERT_EQ(model->columnCount(), 5);
        std::vector<std::string> headers;
        for (int c = 0; c < 5; ++c) {
            headers.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
        }
        EXPECT_EQ(headers, (std::vector<std::string>{"Ticket", "Date", "Montant", "Marchand", "N° client"}));
        // Sales come in the store's order; the last one holds the largest values.
        const std::vector<std::string> last = {model->index(4999, 0).data().toString().toStdString(),
                                               model->index(4999, 1).data().toString().toStdString(),
                                               model->index(4999, 2).data().toString().toStdString(),
                                               model->index(4999, 3).data().toString().toStdString(),
                                               model->index(4999, 4).data().toString().toStdString()};
        EXPECT_EQ(last[1], "03.02.2026 09:05:07");
        // The last sale has i = 4999. Amounts are in cents: 100 + 4999 = 5099 gives 50,99 € and
        // 200000 + 4999 = 204999 gives 2049,99 €; the client number is 1000 + 4999 = 5999.
        EXPECT_EQ(last[2], "50,99 €");
        EXPECT_EQ(last[3], "2049,99 €");
        EXPECT_EQ(last[4], "5999");
        // A maximum of 0 means that the columns leave nothing to scroll sideways.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(table->verticalScrollBar()->isEnabled());
        int right = 0;
        const QFontMetrics cells(table->font());
        for (int c = 0; c < 5; ++c) {
            right += table->columnWidth(c);
            EXPECT_GE(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c)) << headers[c];
            // Strictly wider than the text, since a cell as wide as its text would have no room
            // left for margins.
            EXPECT_GT(table->columnWidth(c), cells.horizontalAdvance(model->index(4999, c).data().toString()))
                << headers[c];
        }
        // The widths added up must fit in the viewport, which is narrower than the table by the
        // vertical scroll bar.
        EXPECT_LE(right, table->viewport()->width());
        screensupport::SavePicture(list, "infobar/unsent-" + std::to_string(width));
        Click(list->findChild<QPushButton*>(QStringLiteral("closeVentes")));
        // The next width opens a new list, and VisibleList could return this one if it were still
        // on screen.
        ASSERT_TRUE(screensupport::WaitUntil([&] { return VisibleList() == nullptr; }));
    }
    window->resize(1270, 700);
}

// The error of a long failing pass holds a line per sale: it scrolls inside a
// dialog that stays within the window.
TEST_F(MenuTest, LongSyncErrorScrollsInsideItsDialog) {
    AddUnsent(1);
    std::vector<support::Error> errs;
    for (int i = 0; i < 2000; ++i) {
        errs.push_back(support::Errorf("remote error vente %d: refus", i + 1));
    }
    metier::SetSyncError(support::Join(errs));
    ShowBar();
    Choose("1 vente(s) non synchronisée(s)");
    QDialog* list = VisibleList();
    ASSERT_NE(list, nullptr);
    Click(list->findChild<QPushButton*>(QStringLiteral("syncErrorButton")));
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    screensupport::ProcessEvents();
    // 2000 errors joined one per line make 1999 line breaks, so no line was cut from the message.
    EXPECT_EQ(d->Message()->text().count(QLatin1Char('\n')), 1999);
    EXPECT_LE(d->height(), window->height());
    auto* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A maximum above 0 shows that the text is taller than its view and is reached by scrolling,
    // not by a taller dialog.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    screensupport::SavePicture(d, "infobar/sync-error");
    Click(d->Button());
    metier::SetSyncError({});
}

// The status task rebuilds the menu every cycle: while the cashier has it open
// the entry under the pointer stays, and a click on it opens the list; the new
// count shows once the menu has closed.
TEST_F(MenuTest, OpenMenuKeepsItsEntriesUntilItCloses) {
    AddUnsent(1);
    ShowBar();
    Click(infobar::Menu()->icon);
    // A QPointer turns null if the menu is deleted, so a rebuild at the wrong time shows as a
    // failed check and not as a dangling pointer.
    QPointer<QMenu> open = infobar::Menu()->popup;
    ASSERT_TRUE(screensupport::WaitUntil([&] { return open && open->isVisible(); }));
    AddUnsent(1);
    infobar::StatusCycle();
    // Called directly as well, so that a rebuild is surely attempted while the menu is open,
    // whatever the cycle has done by then.
    infobar::updateMenu(Deps());
    screensupport::ProcessEvents();
    ASSERT_FALSE(open.isNull());
    ASSERT_TRUE(open->isVisible());
    EXPECT_EQ(infobar::Menu()->popup, open.data());
    // The badge follows the new count at once; only the entries wait for the menu to close.
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "2");
    QAction* count = nullptr;
    for (QAction* a : open->actions()) {
        // The open menu still has the label built for one sale, although two are now unsent.
        if (a->text() == "1 vente(s) non synchronisée(s)") {
            count = a;
        }
    }
    ASSERT_NE(count, nullptr);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(count).center());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return VisibleList() != nullptr; }));
    // The list reads the sales when it opens, so it has two rows even though the entry clicked
    // said one.
    EXPECT_EQ(VisibleList()->findChild<QTableView*>(QStringLiteral("ventesTable"))->model()->rowCount(), 2);
    // The replacement comes some time after the menu closes and is recognised by its address
    // differing from the old one.
    ASSERT_TRUE(screensupport::WaitUntil([&] { return infobar::Menu()->popup != open.data(); }));
    std::vector<std::string> labels;
    for (QAction* a : infobar::Menu()->popup->actions()) {
        labels.push_back(a->text().toStdString());
    }
    EXPECT_EQ(labels.back(), "2 vente(s) non synchronisée(s)");
    Click(VisibleList()->findChild<QPushButton*>(QStringLiteral("closeVentes")));
}

// The badge appears beside the icon without moving it, so a click where the
// icon was still opens the menu.
TEST_F(MenuTest, BadgeLeavesTheIconInPlace) {
    ShowBar();
    QToolButton* icon = infobar::Menu()->icon;
    screensupport::ProcessEvents();
    const QPoint before = icon->mapTo(window, QPoint(0, 0));
    for (const int unsent : {3, 9000}) {
        SCOPED_TRACE(unsent);
        // The three sales of the first round remain, so the second adds 9000 - 3 = 8997 to reach
        // 9000.
        AddUnsent(unsent == 3 ? 3 : unsent - 3);
        infobar::updateMenu(Deps());
        screensupport::ProcessEvents();
        ASSERT_TRUE(infobar::Menu()->notifsWrapper->isVisible());
        EXPECT_EQ(infobar::Menu()->venteCounter->text().toInt(), unsent);
        EXPECT_EQ(icon->mapTo(window, QPoint(0, 0)), before);
        // The badge must grow with its number: "9000" has to fit as well as "3".
        EXPECT_GE(
            infobar::Menu()->venteCounter->width(),
            infobar::Menu()->venteCounter->fontMetrics().horizontalAdvance(infobar::Menu()->venteCounter->text()));
    }
    screensupport::SavePicture(infobar::UI()->barContainer, "infobar/bar-with-badge");
    // Computed from the position before the badge appeared, which is where a cashier used to the
    // bar would click.
    const QPoint usual = before + QPoint(icon->width() / 2, icon->height() / 2);
    QWidget* under = window->childAt(usual);
    // childAt gives the widget that is really under that point, so a badge covering the icon would
    // be caught here.
    ASSERT_EQ(under, icon);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, usual));
    EXPECT_TRUE(screensupport::WaitUntil([] { return infobar::Menu()->popup->isVisible(); }));
    // TearDown looks for ModalPopup windows, and this menu is a QMenu, so the test closes it
    // itself.
    infobar::Menu()->popup->hide();
}

}  // namespace
}  // namespace param_test
