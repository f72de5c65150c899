/*
 * Checks how the sale records turn into JSON and how a client is copied. The JSON tests fill a
 * record, pass it to metier::ToJson and compare the full key list in order, then a few values, so
 * an added, missing or moved key fails. The copy test runs a writer thread against copies of the
 * same client; writer and main thread meet at tensionMu.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/records_json.h"
#include "support/json.h"

namespace {

using metier::Produit;
using metier::Ticket;

// Gathers the keys in iteration order rather than sorted, so comparing the result with a vector
// checks order as well as presence.
std::vector<std::string> Keys(const support::json::Ordered& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) {
        keys.push_back(k);
    }
    return keys;
}

TEST(Records, TicketJsonKeysInOrderWithoutLabelsAndGroups) {
    Ticket t;
    t.VenteID = 12;
    // Labels and groups are filled in on purpose: the key list below has neither, which shows they
    // are left out even when they hold data.
    t.Libelles = paiement::Libelles{{"Bons", "", "", ""}};
    t.Groupes.emplace();
    t.Groupes->push_back({"A", {}});
    // The civil time is given with an offset of 3600 seconds, so 10:30 stays 10:30 in the text and
    // the suffix becomes +01:00.
    t.Date = support::Time::FromCivil({2026, 3, 15, 10, 30, 0, 0}, 3600);
    auto line = std::make_shared<Produit>();
    line->ID = 7;
    line->Nom = "Pâtes";
    t.Articles = {line};

    const auto j = metier::ToJson(t);
    const std::vector<std::string> want = {"VenteID",
                                           "ClientID",
                                           "ClientInitiales",
                                           "ClientEmail",
                                           "PdvID",
                                           "PdvNom",
                                           "PdvAdresse",
                                           "PdvCP",
                                           "PdvVille",
                                           "PdvTel",
                                           "PdvMail",
                                           "PdvLastTicket",
                                           "Hote",
                                           "Articles",
                                           "PrixTotal",
                                           "ParticipationTotale",
                                           "PayEsp",
                                           "PayChq",
                                           "PayCb",
                                           "PayAutre",
                                           "PayR1",
                                           "PayR2",
                                           "PayR3",
                                           "PayR4",
                                           "Rendu",
                                           "Date",
                                           "BudgetRestant",
                                           "BudgetDate",
                                           "IsRemisePourcent"};
    EXPECT_EQ(Keys(j), want);
    EXPECT_EQ(j["Date"], "2026-03-15T10:30:00+01:00");
    ASSERT_EQ(j["Articles"].size(), 1u);
    EXPECT_EQ(j["Articles"][0]["Nom"], "Pâtes");
}

TEST(Records, ProduitJsonKeysWithNullDiscounts) {
    Produit p;
    p.ID = 3;
    p.PdvID = 2;
    p.CategorieID = 9;
    p.PrixReelCentimes = 350;
    p.SousTension = true;
    p.quotaUtilise = 4;  // bookkeeping, not part of the line's JSON
    auto j = metier::ToJson(p);
    const std::vector<std::string> want = {
        "ID",        "Pdv",       "Code",          "Nom",           "Quantite",       "CatID",
        "Categorie", "PrixVente", "Participation", "RemiseMontant", "RemisePourcent", "Montant",
        "DlcReq",    "Tension",   "Unite",         "DLC",           "DLUO",           "VenduPoids",
        "Fourn",     "FournPart", "PartPourcent",  "Poids",         "Stock",          "TarifApplique",
        "Solidaire", "VenteDID"};
    EXPECT_EQ(Keys(j), want);
    // A discount that was never set is written as null while its key stays present, so readers
    // find the same keys on each line.
    EXPECT_TRUE(j["RemiseMontant"].is_null());
    EXPECT_TRUE(j["RemisePourcent"].is_null());
    EXPECT_EQ(j["Pdv"], 2);
    EXPECT_EQ(j["CatID"], 9);
    EXPECT_EQ(j["PrixVente"], 350);
    EXPECT_EQ(j["Tension"], true);

    // Zero is a set value and must come out as 0, not null: "no discount entered" and "discount of
    // 0" stay distinct.
    p.RemiseMontant = 0;
    p.RemisePourcent = 100;
    j = metier::ToJson(p);
    EXPECT_EQ(j["RemiseMontant"], 0);
    EXPECT_EQ(j["RemisePourcent"], 100);
}

TEST(Records, PdvLabelsInOrder) {
    metier::Pdv pdv;
    pdv.MpR1 = "a";
    pdv.MpR2 = "b";
    pdv.MpR3 = "c";
    pdv.MpR4 = "d";
    // Position matters: the label at index 0 comes from MpR1 and the one at index 3 from MpR4.
    EXPECT_EQ(pdv.Libelles().values, (std::array<std::string, 4>{"a", "b", "c", "d"}));
}

TEST(Records, ClientCopyTakesTheTensionLockAndSharesTheBasket) {
    metier::Client a;
    a.ID = 5;
    client::Tarif t;
    t.ID = 1;
    t.QuantiteMax = 3;
    a.Tarifs.push_back(t);
    a.tarifsCharges = a.Tarifs;
    {
        std::lock_guard lk(a.tensionMu);
        a.tensionInfos.emplace();
        (*a.tensionInfos)[12].push_back(metier::TensionInfo{12, {}, 3});
        a.tensionChecked = true;
    }
    // A writer under the lock while copies are made: the copies never see half a write.
    std::thread writer([&] {
        // Each round appends one entry and erases the oldest, so the list goes from 1 to 2 and
        // back to 1 inside the lock. A copy made without taking that lock could see 2 entries, or
        // a vector in the middle of reallocating.
        for (int i = 0; i < 500; ++i) {
            std::lock_guard lk(a.tensionMu);
            (*a.tensionInfos)[12].push_back(metier::TensionInfo{12, {}, i});
            (*a.tensionInfos)[12].erase((*a.tensionInfos)[12].begin());
        }
    });
    for (int i = 0; i < 200; ++i) {
        metier::Client b(a);
        std::lock_guard lk(b.tensionMu);
        ASSERT_TRUE(b.tensionInfos);
        EXPECT_EQ((*b.tensionInfos)[12].size(), 1u);
    }
    // With the writer finished, a no longer changes, so the checks after the assignment compare
    // stable values.
    writer.join();

    metier::Client c;
    c = a;
    EXPECT_EQ(c.ID, 5);
    // Compares the handles, not the contents: both clients point at one basket, and a line added
    // through either is seen by the other.
    EXPECT_EQ(c.Panier, a.Panier);
    ASSERT_TRUE(c.tarifsCharges);
    EXPECT_EQ(c.tarifsCharges->at(0).QuantiteMax, 3);
    EXPECT_TRUE(c.tensionChecked);
}

}  // namespace
