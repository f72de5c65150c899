// The road of one sale through the sale core, over the real SQLite store and the
// central-server double on loopback: online, then offline and uploaded once the
// server is back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/beep/beep.h"
#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/login.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "core/metier/tension.h"
#include "core/metier/ticket.h"
#include "data/network/client.h"
#include "data/store/sqlco.h"
#include "support/timeutil.h"
#include "testsupport/central_server.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CentralServer;
namespace central = testsupport::central;

constexpr int64_t kClient = 123456789012;  // card 1234567890128

// The demo shop's point of sale (last ticket 100) and users ("marie" / "soleil"),
// with a catalogue of four products: weighed, under a client tariff, discounted at
// the till, under tension.
central::Fixture Shop() {
    central::Fixture f = central::Fixture::Demo();
    f.categories = {{1, "Épicerie", 0, 0}, {2, "Frais", 0, 0}, {3, "Sec", 1, 0}};
    auto produit = [&](int64_t id, const char* nom, int64_t cat, double prix, double part, bool poids, bool tension,
                       const char* code) {
        central::Produit p;
        p.ID = id;
        p.Pdv = 1;
        p.CatID = cat;
        p.Nom = nom;
        p.PrixVente = prix;
        p.Participation = part;
        p.VenduPoids = poids;
        p.Tension = tension;
        p.PartPourcent = 50;
        p.Solidaire = true;
        f.produits.push_back(p);
        f.codes.push_back({code, id});
        f.stocks.push_back({id, id, 5000, "2027-06-30", ""});
    };
    f.produits.clear();
    f.codes.clear();
    f.stocks.clear();
    produit(1, "Pommes Golden", 2, 2.50, 1.25, true, false, "pomme");
    produit(2, "Riz long", 3, 3.00, 1.50, false, false, "3000000000027");
    produit(3, "Huile de colza", 3, 4.00, 2.00, false, false, "huile");
    produit(4, "Sucre", 3, 1.20, 0.60, false, true, "sucre");
    central::Client c;
    c.ID = kClient;
    c.Nom = "Durand";
    c.Prenom = "Paul";
    c.Solde = 5000;
    c.Dated = "2020-01-01T00:00:00+01:00";
    c.Datef = "2099-12-31T00:00:00+01:00";
    c.PdvID = 1;
    f.clients = {c};
    central::Tarif t;
    t.ID = 1;
    t.ClientID = kClient;
    t.Produit = 2;
    t.Reduc = 10;
    t.Debut = "2020-01-01T00:00:00+01:00";
    t.Fin = "2099-12-31T00:00:00+01:00";
    f.tarifs = {t};
    f.tensions = {{kClient, {{4, "2026-12-01T00:00:00+01:00", 2}}}};
    return f;
}

// The basket screen's channels, drained.
struct Screen {
    Screen() {
        for (auto* ch : {&panier, &total}) {
            tasks.emplace_back([ch] {
                while (ch->Recv()) {
                }
            });
        }
        tasks.emplace_back([this] {
            while (message.Recv()) {
            }
        });
    }
    ~Screen() {
        panier.Close();
        total.Close();
        message.Close();
        for (auto& t : tasks) {
            t.join();
        }
    }
    support::Chan<metier::ScreenSignal> panier, total;
    support::Chan<std::string> message;
    std::vector<std::thread> tasks;
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (conf.path()).c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::filesystem::create_directories(cfg::GetDataPath());
        cfg::Preferences p = cfg::GetDefaultPreferences();
        p.ReqTimeout = 15;  // generous: the suite runs under sanitizers on a busy machine
        ASSERT_FALSE(cfg::SavePreferences(p));
        network::ResetForTest();
        network::Setup(p);
        ASSERT_FALSE(server.Start());
        Open();
        Clear();
    }
    void TearDown() override {
        Clear();
        // Tone and tension tasks end before the process does.
        beep::WaitTonesForTest(10s);
        metier::WaitTensionForTest(10s);
        if (s) {
            store::CloseDB(*s);
        }
        server.Stop();
    }

    // Opens the store on the data folder, as at start-up.
    void Open() {
        auto opened = store::OpenDB(data.path().string());
        ASSERT_TRUE(opened) << opened.error().message();
        s = *opened;
        ASSERT_FALSE(s->Migrate());
        ASSERT_FALSE(metier::Setup(s, server.Root()));
    }
    // Closes and opens the database again, as after a restart.
    void Restart() {
        store::CloseDB(*s);
        s.reset();
        metier::CurrentClient.reset();
        metier::ClientsEnAttente.clear();
        Open();
    }
    static void Clear() {
        metier::CurrentClient.reset();
        metier::ClientsEnAttente.clear();
        metier::GetSession().SetCurrentPdv(nullptr);
        metier::GetSession().SetCurrentUser(nullptr);
        metier::GetSession().SetToken("");
    }

    std::shared_ptr<metier::Client> Current() const { return metier::CurrentClient; }
    support::Error Add(const std::string& code, const std::string& qte = "", const std::string& remise = "") {
        return Current()->Panier->AddPanier(code, qte, remise, false, &screen.panier, &screen.total, &screen.message);
    }

    // The four lines of the road's basket.
    void FillBasket() {
        ASSERT_FALSE(Add("POMME", "1,5"));        // 1500 g at 1,25 €/kg: 1,875 -> 1,88 €
        ASSERT_FALSE(Add("3000000000027", "2"));  // client tariff: 10 % of 3 € -> 2 x 0,30 €
        ASSERT_FALSE(Add("huile", "", "1"));      // 1 € in place of 2 €
        ASSERT_FALSE(Add("sucre"));               // under tension: 0,60 €
    }

    static int64_t Pending() {
        int64_t n = 0;
        while (metier::SyncNowChan().TryRecv()) {
            ++n;
        }
        return n;
    }

    testsupport::TempDir conf;
    testsupport::TempDir data;
    CentralServer server{Shop()};
    std::shared_ptr<store::Sqlco> s;
    Screen screen;
};

// The upload body of a sale of the road's basket.
std::string ExpectedUpload(const metier::Ticket& t, int64_t number, int64_t caisse) {
    nlohmann::ordered_json vente = {
        {"PdvID", 1},   {"ClientID", kClient}, {"Date", support::FormatRFC3339(t.Date, false)},
        {"Total", 408}, {"Rendu", t.Rendu},    {"Caisse", caisse},
        {"FaitPar", 1}, {"Ticket", number},    {"MpEsp", t.PayEsp},
        {"MpChq", 0},   {"MpCb", t.PayCb},     {"MpAutre", 0},
        {"MpR1", 0},    {"MpR2", 0},           {"MpR3", 0},
        {"MpR4", 0},    {"TotalReel", 1495}};
    auto line = [](int64_t id, const char* code, int64_t qte, int64_t prix, int64_t part, nlohmann::ordered_json remise,
                   int64_t pourcent) {
        return nlohmann::ordered_json{
            {"ProduitID", id},       {"CodeProduit", code}, {"Quantite", qte},         {"Prix", prix},
            {"Participation", part}, {"Remise", remise},    {"PartPourcent", pourcent}};
    };
    nlohmann::ordered_json lignes = nlohmann::ordered_json::array(
        {line(1, "pomme", 1500, 250, 125, nullptr, 50), line(2, "3000000000027", 2, 300, 30, nullptr, 10),
         line(3, "huile", 1, 400, 200, 100, 50), line(4, "sucre", 1, 120, 60, nullptr, 50)});
    return nlohmann::ordered_json{{"vente", vente}, {"ventes_d", lignes}}.dump();
}

TEST_F(RoadTest, OnlineSale) {
    // Login: the server accepts, the reference data come down.
    ASSERT_FALSE(metier::Authenticate("marie", "soleil"));
    EXPECT_EQ(metier::GetSession().GetToken(), server.Token());
    ASSERT_TRUE(metier::GetSession().GetCurrentPdv());
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->Nom, "Épicerie solidaire du Quai");

    // The client's card starts the sale; the tension history comes on its own task.
    auto id = metier::ClientTextToID(" 1234567890128\n");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, kClient);
    ASSERT_FALSE(metier::StartVente(*id));
    ASSERT_TRUE(metier::WaitTensionForTest(10s));
    FillBasket();
    auto c = Current();
    EXPECT_EQ(c->Panier->ParticipationTotale, 188 + 60 + 100 + 60);
    EXPECT_EQ(c->Panier->RealPriceTotal, 375 + 600 + 400 + 120);
    ASSERT_TRUE(c->Panier->TensionAlert);
    EXPECT_EQ(c->Panier->TensionAlert->Detail(), "dernier achat le 01/12/2026 : 2");

    // Parked and taken back, then again after a restart.
    ASSERT_FALSE(metier::AddClientAttente(c));
    ASSERT_FALSE(metier::GetEnAttentes());
    ASSERT_EQ(metier::ClientsEnAttente.size(), 1u);
    ASSERT_FALSE(metier::StartVente(kClient));
    ASSERT_FALSE(metier::LoadPanier(Current()));
    EXPECT_EQ(Current()->Panier->ParticipationTotale, 408);
    ASSERT_FALSE(metier::AddClientAttente(Current()));
    Restart();
    ASSERT_FALSE(metier::GetEnAttentes());
    ASSERT_EQ(metier::ClientsEnAttente.size(), 1u);
    ASSERT_FALSE(metier::StartVente(kClient));
    c = Current();
    ASSERT_FALSE(metier::LoadPanier(c));
    ASSERT_EQ(c->Panier->Produits.size(), 4u);
    EXPECT_EQ(c->Panier->ParticipationTotale, 408);
    EXPECT_EQ(c->Panier->RealPriceTotal, 1495);

    // Payments in two modes with change; storing numbers the ticket and wakes the upload.
    ASSERT_FALSE(c->AddPaiement("Carte Bancaire", "3"));
    ASSERT_FALSE(c->AddPaiement("Espèces", "2"));
    auto t = metier::NewTicket(1);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->Rendu, 92);
    Pending();
    auto number = metier::PostVente(*t);
    ASSERT_TRUE(number) << number.error().message();
    EXPECT_EQ(*number, 101);
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->LastTicket, 101);
    EXPECT_EQ(Pending(), 1);
    ASSERT_FALSE(metier::RemoveClientAttente(c));
    EXPECT_EQ(metier::CountVentes().value_or(-1), 1);

    // One upload pass sends exactly the sale, then deletes it locally.
    ASSERT_FALSE(metier::SynchronizeVente());
    const auto sales = server.Sales();
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].body, ExpectedUpload(*t, 101, std::stoll(metier::GetSession().GetCaisseNum())));
    EXPECT_EQ(metier::CountVentes().value_or(-1), 0);
    EXPECT_TRUE(server.HeaderErrors().empty());
    ASSERT_FALSE(metier::GetEnAttentes());
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
}

TEST_F(RoadTest, OfflineSaleUploadedOnceTheServerIsBack) {
    // A first online login leaves the users in the local database; then the
    // server goes away.
    ASSERT_FALSE(metier::Authenticate("marie", "soleil"));
    Clear();
    server.SetFault("GET /status", CentralServer::Fault::Status(503));
    EXPECT_TRUE(metier::Authenticate("marie", "lune").Is(metier::ErrNotAuth));
    ASSERT_FALSE(metier::Authenticate("marie", "soleil"));
    EXPECT_EQ(metier::GetSession().GetToken(), "");

    ASSERT_FALSE(metier::StartVente(kClient));
    FillBasket();
    ASSERT_TRUE(Current()->Panier->TensionAlert);
    EXPECT_EQ(Current()->Panier->TensionAlert->Detail(), "historique non vérifié (hors ligne)");
    ASSERT_FALSE(metier::LoadPanier(Current()));
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "5"));
    auto t = metier::NewTicket(0);
    ASSERT_TRUE(t);
    auto number = metier::PostVente(*t);
    ASSERT_TRUE(number) << number.error().message();
    ASSERT_FALSE(metier::RemoveClientAttente(Current()));
    EXPECT_TRUE(metier::SynchronizeVente().Is(metier::ErrAPI));
    EXPECT_EQ(metier::CountVentes().value_or(-1), 1);

    // Back: the pass logs in again with the typed password, then uploads.
    server.ClearFaults();
    const size_t logins = server.Logins().size();
    ASSERT_FALSE(metier::SynchronizeVente());
    ASSERT_EQ(server.Logins().size(), logins + 1);
    EXPECT_EQ(server.Logins().back().password, "soleil");
    EXPECT_EQ(metier::GetSession().GetToken(), server.Token());
    const auto sales = server.Sales();
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].body, ExpectedUpload(*t, *number, std::stoll(metier::GetSession().GetCaisseNum())));
    EXPECT_EQ(metier::CountVentes().value_or(-1), 0);
}

}  // namespace
