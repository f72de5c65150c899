#include <QLabel>
#include <QMenu>

#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "support/timeutil.h"

namespace param_test {
namespace {

class MenuTest : public SettingsTest {
protected:
    void AddUnsent(int n) {
        for (int i = 0; i < n; ++i) {
            vente::Model v;
            v.PdvID = 1;
            v.ClientID = 5;
            v.Total = 1250;
            v.TotalReel = 2000;
            v.Date = support::Time::LocalCivil({2026, 2, 3, 9, 5, 7, 0});
            ASSERT_TRUE(store->PostLocalVente(v, {}, 0));
        }
    }
};

TEST_F(MenuTest, EntriesOnTheLoginScreen) {
    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();
    EXPECT_EQ(MenuLabels(), (std::vector<std::string>{"Paramètres", "Basculer plein écran"}));
    EXPECT_FALSE(infobar::Menu()->notifsWrapper->isVisible());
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
    EXPECT_EQ(MenuLabels().back(), "3 vente(s) non synchronisée(s)");
    EXPECT_TRUE(infobar::Menu()->notifsWrapper->isVisible());
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "3");
}

TEST_F(MenuTest, NewVersionDialog) {
    metier::GetSession().SetCurrentPdv(nullptr);
    store->SetLastVersion("3.7.0");
    ShowBar();
    infobar::StatusCycle();
    ASSERT_TRUE(screensupport::WaitUntil([&] { return version->Get().first; }));
    EXPECT_EQ(MenuLabels().front(), "Nouvelle version");
    EXPECT_TRUE(infobar::Menu()->notifsWrapper->isVisible());
    EXPECT_EQ(infobar::Menu()->venteCounter->text(), "");
    Choose("Nouvelle version");
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Message()->text(), "La caisse version 3.7.0 est disponible\nPensez à la télécharger !");
    version->Set(false, "");
}

TEST_F(MenuTest, FullScreenTwiceLeavesTheWindowAndThePreferences) {
    ShowBar();
    const auto state = window->windowState();
    const auto saved = cfg::LoadPreferences();
    Choose("Basculer plein écran");
    EXPECT_NE(window->windowState(), state);
    Choose("Basculer plein écran");
    EXPECT_EQ(window->windowState(), state);
    EXPECT_EQ(*cfg::LoadPreferences(), *saved);
}

TEST_F(MenuTest, SynchronisationWithoutOpenSale) {
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    ShowBar();
    Choose("Synchroniser");
    auto* d = WaitDialog<ecran::widgets::MessageDialog>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(screensupport::WaitUntil([&] {
        auto* m = Shown<ecran::widgets::MessageDialog>();
        return m && m->Message()->text() != "";
    }));
    d = Shown<ecran::widgets::MessageDialog>();
    EXPECT_EQ(d->Message()->text(), "Synchronisation terminée");
    EXPECT_TRUE(events.Kinds().empty());
    Click(d->Button());
    EXPECT_TRUE(WaitBack());
}

// With a client's sale open the synchronisation reloads the client from the
// refreshed data, keeping the sale; a client that cannot be read again leads
// back to the client screen.
TEST_F(MenuTest, SynchronisationWithAnOpenSale) {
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
        metier::CurrentClient.reset();
        store->AddClient(Client(5));
        ASSERT_FALSE(metier::StartVente(5));
        const auto before = Current();
        ASSERT_NE(before, nullptr);
        const int64_t venteID = before->Panier->VenteID;
        EXPECT_EQ(MenuLabels().at(2), "Actualiser l'affichage");
        metier::Client fresh = Client(5);
        fresh.Solde = 7300;
        if (c.accessEnded) {
            fresh.Datef = Mars(10);
        }
        store->AddClient(fresh);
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
            EXPECT_NE(Current(), before);
            EXPECT_EQ(Current()->Solde, 7300);
            EXPECT_EQ(Current()->Panier->VenteID, venteID);
        } else {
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
    store->SetConnected(false);
    ShowBar();
    Choose("Synchroniser");
    ASSERT_TRUE(screensupport::WaitUntil([&] { return Shown<ecran::widgets::MessageDialog>() != nullptr; }));
    EXPECT_EQ(Shown<ecran::widgets::MessageDialog>()->Message()->text(), "Échec de la synchronisation");
}

TEST_F(MenuTest, SynchronisationNeedingALoginOffersReconnection) {
    store->SetConnected(true);
    metier::GetSession().SetToken("");
    metier::AuthAPIResult refused;
    refused.err = support::Error::New("refusé");
    store->SetAuthAPI(refused);
    ShowBar();
    Choose("Synchroniser");
    auto* q = WaitDialog<ecran::widgets::ConfirmDialog>();
    ASSERT_NE(q, nullptr);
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
    std::vector<std::string> texts;
    for (QLabel* l : list->findChildren<QLabel*>()) {
        texts.push_back(l->text().toStdString());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "03.02.2026 09:05:07"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "N° client"), texts.end());
    EXPECT_FALSE(list->findChild<QPushButton*>(QStringLiteral("syncErrorButton"))->isVisible());
    Click(list->findChild<QPushButton*>(QStringLiteral("closeVentes")));
    EXPECT_TRUE(WaitBack());

    metier::SetSyncError(support::Error::New("serveur injoignable"));
    Choose("2 vente(s) non synchronisée(s)");
    list = nullptr;
    for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("ventesPopup"))) {
        if (d->isVisible()) {
            list = d;
        }
    }
    ASSERT_NE(list, nullptr);
    auto* errBtn = list->findChild<QPushButton*>(QStringLiteral("syncErrorButton"));
    EXPECT_TRUE(errBtn->isVisible());
    Click(errBtn);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Serveur injoignable");
    metier::SetSyncError({});
}

}  // namespace
}  // namespace param_test
