#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// The basket screen's three channels with one task receiving on all of them, so
// that what it records ("total", "panier", or the message text) is in the order
// of the sends: each send completes only once this one receiver took it.
class ScreenChannels {
public:
    ScreenChannels() {
        thread_ = std::thread([this] {
            while (open_) {
                support::Select sel;
                sel.Recv(panier, [this](std::optional<metier::ScreenSignal> v) { Got(v.has_value(), "panier"); });
                sel.Recv(total, [this](std::optional<metier::ScreenSignal> v) { Got(v.has_value(), "total"); });
                sel.Recv(message, [this](std::optional<std::string> m) {
                    if (m) {
                        Record(*m);
                    } else {
                        open_ = false;
                    }
                });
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
    void Clear() {
        std::lock_guard lk(mu_);
        events_.clear();
    }

    support::Chan<metier::ScreenSignal> panier;
    support::Chan<metier::ScreenSignal> total;
    support::Chan<std::string> message;

private:
    void Got(bool value, const char* name) {
        if (value) {
            Record(name);
        } else {
            open_ = false;
        }
    }
    void Record(std::string e) {
        std::lock_guard lk(mu_);
        events_.push_back(std::move(e));
    }

    mutable std::mutex mu_;
    std::vector<std::string> events_;
    std::atomic<bool> open_{true};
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
