#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "support/chan.h"

namespace metier_test {

// The basket screen's three channels with one task that takes what arrives on
// any of them and records it, in order ("total", "panier", or the message text).
// One task for the three keeps the order of the sends, each of which completes
// only once taken.
class ScreenChannels {
public:
    ScreenChannels() {
        thread_ = std::thread([this] {
            bool open = true;
            while (open) {
                support::Select sel;
                sel.Recv(total, [&](std::optional<metier::ScreenSignal> v) { open = Take(v ? "total" : ""); });
                sel.Recv(panier, [&](std::optional<metier::ScreenSignal> v) { open = Take(v ? "panier" : ""); });
                sel.Recv(message, [&](std::optional<std::string> v) { open = Take(v ? *v : ""); });
                sel.Wait();
            }
        });
    }
    ~ScreenChannels() {
        panier.Close();
        total.Close();
        message.Close();
        thread_.join();
    }

    std::vector<std::string> Events() const {
        std::lock_guard lk(mu_);
        return events_;
    }
    // Waits until n events were recorded in all (a send completes when the event is
    // taken, a moment before it is recorded), then forgets them.
    void Clear(size_t n) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::chrono::seconds(10), [&] { return events_.size() >= n; });
        EXPECT_EQ(events_.size(), n);
        events_.clear();
    }

    support::Chan<metier::ScreenSignal> panier;
    support::Chan<metier::ScreenSignal> total;
    support::Chan<std::string> message;

private:
    // Records an event; an empty one means a channel was closed.
    bool Take(std::string e) {
        if (e.empty()) {
            return false;
        }
        std::lock_guard lk(mu_);
        events_.push_back(std::move(e));
        cv_.notify_all();
        return true;
    }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
    std::thread thread_;
};

// A point of sale 1 with a logged-in user, client 5 (access the whole of March,
// balance 50 €), and a few products.
class SaleTest : public MetierTest {
protected:
    // Every product of the fixture sits in this one category, as a product read
    // from the store always has its category.
    static constexpr int64_t kCategorie = 7;

    void SetUp() override {
        MetierTest::SetUp();
        metier::Pdv pdv;
        pdv.ID = 1;
        pdv.Nom = "Épicerie du Port";
        pdv.Ligne1 = "1 rue Haute";
        store->AddPdv(pdv);
        metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
        metier::User user;
        user.ID = 3;
        user.Login = "marie";
        user.PdvID = 1;
        user.Nom = "Martin";
        user.Prenom = "Marie";
        store->AddUser(user);
        metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(user));
        store->AddClient(Client(5));
        store->SetConnected(false);
        store->AddCategorie({kCategorie, "Divers", 0});

        AddProduit(10, "Pommes Golden", 199, 100, {"pom1"}, true);
        AddProduit(11, "Pommes Gala", 250, 100, {"pom2"});
        AddProduit(12, "Riz", 300, 30, {"riz"});
        AddProduit(13, "Lait", 120, 50, {"lait"});
        AddProduit(14, "Compote de pomme", 220, 40, {"cpt"});
    }

    static metier::Client Client(int64_t id) {
        metier::Client c;
        c.ID = id;
        c.Nom = "Durand";
        c.Prenom = "Paul";
        c.PdvID = 1;
        c.Solde = 5000;
        c.Dated = Mars(1);
        c.Datef = Mars(31);
        return c;
    }

    // A product of point of sale 1 with its participation in percent of its price.
    metier::Produit AddProduit(int64_t id, const std::string& nom, int64_t prix, int64_t pourcent,
                               const std::vector<std::string>& codes, bool poids = false) {
        metier::Produit p;
        p.ID = id;
        p.PdvID = 1;
        p.CategorieID = kCategorie;
        p.Nom = nom;
        p.PrixReelCentimes = prix;
        p.PartPourcent = pourcent;
        p.ParticipationCentimes = prix * pourcent / 100;
        p.VenduPoids = poids;
        p.Stock = 1000000;
        p.Solidaire = true;
        store->AddProduit(p, codes);
        return p;
    }

    std::shared_ptr<metier::Client> Current() const { return metier::CurrentClient; }

    // Adds a code to the current basket.
    support::Error Add(const std::string& code, const std::string& qte = "", const std::string& remise = "") {
        auto c = Current();
        if (!c) {
            return support::Error::New("no current client");
        }
        return c->Panier->AddPanier(code, qte, remise, false, &chans.panier, &chans.total, &chans.message);
    }

    ScreenChannels chans;
};

}  // namespace metier_test
