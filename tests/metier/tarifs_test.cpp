#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/metier/errors.h"
#include "core/metier/quantite.h"
#include "core/metier/tarifs.h"
#include "fixture.h"

namespace {

using client::Tarif;
using metier::Produit;
using metier_test::MetierTest;

// Categories: 1 at the top, 10 under it, 100 under 10, 1000 under 100.
class TarifsTest : public MetierTest {
protected:
    void SetUp() override {
        MetierTest::SetUp();
        store->AddCategorie({1, "Épicerie", 0});
        store->AddCategorie({10, "Sec", 1});
        store->AddCategorie({100, "Pâtes", 10});
        store->AddCategorie({1000, "Longues", 100});
        client = std::make_shared<metier::Client>();
        client->ID = 42;
        metier::CurrentClient = client;
    }

    // A tariff valid today.
    Tarif Valid(int64_t produit, int64_t categorie, int64_t reduc, int64_t quota = 0) const {
        Tarif t;
        t.ID = static_cast<int64_t>(client->Tarifs.size()) + 1;
        t.Produit = produit;
        t.CategorieID = categorie;
        t.Reduc = reduc;
        t.QuantiteMax = quota;
        t.Debut = Mars(1);
        t.Fin = Mars(31);
        return t;
    }

    // A line of product 7 (category 1000) at 333 cents, own participation 100 (30 %).
    static std::shared_ptr<Produit> Line(int64_t quantite, int64_t id = 7) {
        auto p = std::make_shared<Produit>();
        p->ID = id;
        p->CategorieID = 1000;
        p->PrixReelCentimes = 333;
        p->ParticipationCentimes = 100;
        p->PartPourcent = 30;
        p->Quantite = quantite;
        return p;
    }

    // Adds a line to the basket the way a new basket line is priced.
    std::shared_ptr<Produit> Add(int64_t quantite, int64_t id = 7) {
        auto p = Line(quantite, id);
        metier::ApplyTarifs(p.get());
        client->Panier->Produits.push_back(p);
        return p;
    }

    // Prices the whole basket again from fresh copies of its lines, as a reload
    // does, and keeps each copy's pricing on the line.
    void Reload() {
        client->ResetQuotas();
        for (auto& line : client->Panier->Produits) {
            auto fresh = Line(line->Quantite, line->ID);
            metier::ApplyTarifs(fresh.get());
            line = fresh;
        }
    }

    struct Price {
        int64_t participation;
        int64_t tarif;
        bool operator==(const Price&) const = default;
    };
    std::vector<Price> Prices() const {
        std::vector<Price> out;
        for (const auto& l : client->Panier->Produits) {
            out.push_back({l->ParticipationCentimes, l->TarifApplique});
        }
        return out;
    }

    std::shared_ptr<metier::Client> client;
};

TEST(Participation, RoundsHalfAwayFromZero) {
    struct Case {
        int64_t prix, rate, want;
    } cases[] = {{333, 50, 167}, {1999, 10, 200}, {250, 3, 8},    {-333, 50, -167},
                 {1, 50, 1},     {0, 80, 0},      {1050, 29, 305}};
    for (const auto& c : cases) {
        Produit p;
        p.PrixReelCentimes = c.prix;
        metier::participation(p, c.rate);
        EXPECT_EQ(p.ParticipationCentimes, c.want) << c.prix << " at " << c.rate;
    }
}

TEST_F(TarifsTest, ValidateTarifChecksWithdrawalThenDates) {
    struct Case {
        bool supprime;
        unsigned debut, fin;
        const support::Error* want;
    } cases[] = {
        {false, 15, 15, nullptr},  // first and last day are both included
        {false, 1, 15, nullptr},
        {false, 15, 31, nullptr},
        {false, 16, 31, &metier::ErrTarifBefore},
        {false, 1, 14, &metier::ErrTarifAfter},
        {true, 1, 31, &metier::ErrTarifSupprime},
        {true, 16, 14, &metier::ErrTarifSupprime},
    };
    for (const auto& c : cases) {
        Tarif t;
        t.Supprime = c.supprime;
        t.Debut = Mars(c.debut);
        t.Fin = Mars(c.fin);
        const auto err = metier::ValidateTarif(t);
        if (c.want == nullptr) {
            EXPECT_FALSE(err) << c.debut << "-" << c.fin << ": " << err.message();
        } else {
            EXPECT_TRUE(err.SameAs(*c.want)) << c.debut << "-" << c.fin << ": " << err.message();
        }
    }
}

TEST_F(TarifsTest, SolidarityClientPaysItsRateAndIgnoresTariffs) {
    client->Solidaire = true;
    client->TauxSolidaire = 3;
    client->Tarifs = {Valid(7, 0, 50, 3)};
    auto p = Line(2);
    p->PrixReelCentimes = 250;
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(p->ParticipationCentimes, 8);
    EXPECT_EQ(p->PartPourcent, 3);
    EXPECT_EQ(p->TarifApplique, 0);
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 3);  // no quota used
}

TEST_F(TarifsTest, FirstValidMatchInListOrderApplies) {
    Tarif expired = Valid(7, 0, 10);
    expired.Fin = Mars(14);
    Tarif future = Valid(7, 0, 20);
    future.Debut = Mars(16);
    Tarif withdrawn = Valid(7, 0, 25);
    withdrawn.Supprime = true;
    client->Tarifs = {expired,         future,         withdrawn, Valid(8, 1000, 5),  // another product, same category
                      Valid(0, 1, 50), Valid(7, 0, 90)};
    auto p = Line(1);
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(p->TarifApplique, 5);  // the category tariff of the top category, three levels up
    EXPECT_EQ(p->PartPourcent, 50);
    EXPECT_EQ(p->ParticipationCentimes, 167);
}

TEST_F(TarifsTest, NoMatchKeepsTheProductsOwnParticipation) {
    client->Tarifs = {Valid(8, 1000, 5), Valid(0, 2, 50)};
    auto p = Line(1);
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(p->ParticipationCentimes, 100);
    EXPECT_EQ(p->PartPourcent, 30);
    EXPECT_EQ(p->TarifApplique, 0);
}

TEST_F(TarifsTest, TariffWithoutProductNorCategoryCoversTheWholeTree) {
    client->Tarifs = {Valid(0, 0, 40)};
    auto p = Line(1);
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(p->TarifApplique, 1);  // 0 ends the chain of parents
    EXPECT_EQ(p->ParticipationCentimes, 133);
}

TEST_F(TarifsTest, FailedParentReadIsReturnedAndChangesNothing) {
    // Priced on its own category alone, the line would take the second tariff.
    client->Tarifs = {Valid(8, 0, 30, 5), Valid(0, 1, 50), Valid(0, 1000, 60)};
    auto held = Line(2, 8);
    ASSERT_FALSE(metier::ApplyTarifs(held.get()));
    ASSERT_EQ(held->TarifApplique, 1);
    ASSERT_EQ(client->Tarifs[0].QuantiteMax, 3);

    const auto busy = support::Errorf("base indisponible");
    store->FailOn("GetParentCategories", busy);
    auto p = Line(1);
    const auto before = *p;
    EXPECT_TRUE(metier::ApplyTarifs(p.get()).SameAs(busy));
    EXPECT_EQ(p->TarifApplique, before.TarifApplique);
    EXPECT_EQ(p->PartPourcent, before.PartPourcent);
    EXPECT_EQ(p->ParticipationCentimes, before.ParticipationCentimes);

    // Pricing again a line that holds a quota keeps the quota where it was.
    EXPECT_TRUE(metier::ApplyTarifs(held.get()).SameAs(busy));
    EXPECT_EQ(held->TarifApplique, 1);
    EXPECT_EQ(held->quotaUtilise, 2);
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 3);
}

TEST_F(TarifsTest, NothingWithoutClientOrLine) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    metier::ApplyTarifs(nullptr);
    metier::RendreQuota(nullptr);
    metier::CurrentClient.reset();
    auto p = Line(2);
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(p->ParticipationCentimes, 100);
    EXPECT_EQ(p->TarifApplique, 0);
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 3);
}

TEST_F(TarifsTest, QuotaIsUsedUpThenGivenBack) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    const auto& t = client->Tarifs[0];

    auto first = Add(2);
    EXPECT_EQ(first->TarifApplique, 1);
    EXPECT_EQ(first->ParticipationCentimes, 167);
    EXPECT_EQ(t.QuantiteMax, 1);
    EXPECT_FALSE(t.Supprime);

    auto second = Add(2);  // takes the tariff for both units
    EXPECT_EQ(second->TarifApplique, 1);
    EXPECT_EQ(second->ParticipationCentimes, 167);
    EXPECT_EQ(t.QuantiteMax, -1);
    EXPECT_TRUE(t.Supprime);

    auto third = Add(1);
    EXPECT_EQ(third->TarifApplique, 0);
    EXPECT_EQ(third->ParticipationCentimes, 100);
    EXPECT_EQ(third->PartPourcent, 30);

    metier::RendreQuota(second.get());
    EXPECT_EQ(t.QuantiteMax, 1);
    EXPECT_FALSE(t.Supprime);
    metier::RendreQuota(second.get());  // a second give-back of the same line gives nothing
    EXPECT_EQ(t.QuantiteMax, 1);
}

TEST_F(TarifsTest, PricingTheBasketAgainKeepsItsPrices) {
    client->Tarifs = {Valid(7, 0, 50, 3), Valid(9, 0, 20, 5)};
    Add(3);     // uses the quota exactly
    Add(1);     // finds the tariff used up
    Add(2, 9);  // another product's quota
    const auto before = Prices();
    ASSERT_EQ(before, (std::vector<Price>{{167, 1}, {100, 0}, {67, 2}}));

    for (int i = 0; i < 3; ++i) {
        Reload();
        EXPECT_EQ(Prices(), before) << "reload " << i;
        EXPECT_EQ(client->Tarifs[0].QuantiteMax, 0);
        EXPECT_TRUE(client->Tarifs[0].Supprime);
        EXPECT_EQ(client->Tarifs[1].QuantiteMax, 3);
    }

    // Pricing the same line objects again (rather than fresh copies) after a reset
    // gives the same result too.
    client->ResetQuotas();
    for (auto& line : client->Panier->Produits) {
        metier::ApplyTarifs(line.get());
    }
    EXPECT_EQ(Prices(), before);
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 0);
}

TEST_F(TarifsTest, SequenceOfTheQuotaSurvivesReloads) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    Add(2);
    auto second = Add(2);
    Add(1);
    const auto before = Prices();
    Reload();
    EXPECT_EQ(Prices(), before);
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, -1);

    // A removal after the reload gives back what the reloaded line took.
    second = client->Panier->Produits[1];
    client->Panier->Produits.erase(client->Panier->Produits.begin() + 1);
    metier::RendreQuota(second.get());
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 1);
    EXPECT_FALSE(client->Tarifs[0].Supprime);

    // The basket changed: the next reload prices the last line under the reopened quota,
    // and further reloads keep that.
    Reload();
    const auto after = Prices();
    EXPECT_EQ(after, (std::vector<Price>{{167, 1}, {167, 1}}));
    Reload();
    EXPECT_EQ(Prices(), after);
}

TEST_F(TarifsTest, PricingTheSameLineTwiceTakesItsQuotaOnce) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    auto p = Add(2);
    metier::ApplyTarifs(p.get());
    metier::ApplyTarifs(p.get());
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 1);
    EXPECT_EQ(p->TarifApplique, 1);
}

TEST_F(TarifsTest, GiveBackIsWhatTheLineTook) {
    client->Tarifs = {Valid(7, 0, 50, 3), Valid(9, 0, 20)};

    // The line's quantity changes after it was priced: the removal gives back the 2
    // it took, not its new quantity.
    auto p = Add(2);
    p->Quantite = 5;
    metier::RendreQuota(p.get());
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 3);

    // A tariff without quota never gets one.
    auto q = Add(4, 9);
    EXPECT_EQ(q->TarifApplique, 2);
    metier::RendreQuota(q.get());
    EXPECT_EQ(client->Tarifs[1].QuantiteMax, 0);
    EXPECT_EQ(Add(50, 9)->TarifApplique, 2);
}

TEST_F(TarifsTest, GiveBackThatLeavesNothingOpenKeepsTheTariffUsedUp) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    auto small = Add(1);
    Add(5);  // takes the tariff beyond what was open: -3
    metier::RendreQuota(small.get());
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, -2);
    EXPECT_TRUE(client->Tarifs[0].Supprime);
    // Otherwise the tariff would apply without any limit.
    EXPECT_EQ(Add(1)->TarifApplique, 0);
}

TEST_F(TarifsTest, QuantityChangeMovesTheQuotaTheLineHolds) {
    client->Tarifs = {Valid(7, 0, 50, 3)};
    const auto& t = client->Tarifs[0];

    // Raised on the basket screen to use the quota exactly: a further line of the
    // product finds the quota used up, as the next reload will.
    auto a = Add(2);
    ASSERT_FALSE(metier::EnterQuantity("3", a.get(), false));
    EXPECT_EQ(t.QuantiteMax, 0);
    EXPECT_TRUE(t.Supprime);
    EXPECT_EQ(Add(1)->TarifApplique, 0);
    auto before = Prices();
    Reload();
    EXPECT_EQ(Prices(), before);

    // Lowered again: what the line no longer takes is open to the next line.
    client->Panier->Produits.pop_back();
    Reload();
    a = client->Panier->Produits[0];
    ASSERT_FALSE(metier::EnterQuantity("1", a.get(), false));
    EXPECT_EQ(t.QuantiteMax, 2);
    EXPECT_FALSE(t.Supprime);
    EXPECT_EQ(Add(2)->TarifApplique, 1);
    EXPECT_TRUE(t.Supprime);
    before = Prices();
    Reload();
    EXPECT_EQ(Prices(), before);

    // A refused quantity moves nothing; the removal gives back the new quantity.
    a = client->Panier->Produits[0];
    EXPECT_TRUE(metier::EnterQuantity("0", a.get(), false).Is(metier::ErrNoQuantity));
    EXPECT_EQ(t.QuantiteMax, 0);
    metier::RendreQuota(a.get());
    EXPECT_EQ(t.QuantiteMax, 1);
}

TEST_F(TarifsTest, ResetQuotasRestoresTheTariffsAsLoaded) {
    Tarif withdrawn = Valid(8, 0, 10, 4);
    withdrawn.Supprime = true;
    client->Tarifs = {Valid(7, 0, 50, 3), withdrawn};
    Add(3);
    EXPECT_TRUE(client->Tarifs[0].Supprime);
    client->ResetQuotas();
    EXPECT_EQ(client->Tarifs[0].QuantiteMax, 3);
    EXPECT_FALSE(client->Tarifs[0].Supprime);
    EXPECT_TRUE(client->Tarifs[1].Supprime);  // withdrawn as loaded stays withdrawn
    EXPECT_EQ(client->Panier->Produits[0]->quotaUtilise, 0);
}

}  // namespace
