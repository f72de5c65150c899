/*
 * Checks the translation between a payment mode's identifier and the label shown for it, where the
 * current point of sale may rename the reserved modes. LibelleDe goes from identifier to label and
 * IdentifiantDe goes back, both reading the names from the session. Without a point of sale or a
 * session, texts pass through unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/metier/libelles.h"
#include "fixture.h"

namespace {

using metier_test::MetierTest;

class LibellesTest : public MetierTest {
protected:
    // Must run after the fixture's SetUp, which clears the point of sale.
    void WithPdv(const char* r1, const char* r2 = "") {
        auto pdv = std::make_shared<metier::Pdv>();
        pdv->ID = 1;
        pdv->MpR1 = r1;
        pdv->MpR2 = r2;
        metier::GetSession().SetCurrentPdv(pdv);
    }
};

TEST_F(LibellesTest, UnderTheCurrentPointOfSale) {
    WithPdv(" Bons ", "Chèque");
    // The raw label keeps its spaces; LibelleDe trims them, giving "Bons".
    EXPECT_EQ(metier::Libelles().values[0], " Bons ");
    struct Case {
        const char* text;
        const char* libelle;      // LibelleDe
        const char* identifiant;  // IdentifiantDe
    } cases[] = {
        {"Réservé 1", "Bons", "Réservé 1"},
        {"Bons", "Bons", "Réservé 1"},
        {"Chèque", "Chèque", "Chèque"},  // the standard mode comes first
        {"Réservé 2", "Chèque", "Réservé 2"},
        {"Espèces", "Espèces", "Espèces"},
        {"bons", "bons", "bons"},  // names no mode: unchanged
        {"", "", ""},
    };
    // The two directions are not always inverse: "Réservé 2" shows as "Chèque", but "Chèque" leads
    // back to the standard mode.
    for (const auto& c : cases) {
        EXPECT_EQ(metier::LibelleDe(c.text), c.libelle) << c.text;
        EXPECT_EQ(metier::IdentifiantDe(c.text), c.identifiant) << c.text;
    }
}

TEST_F(LibellesTest, WithoutPointOfSaleEveryModeShowsItsOwnText) {
    EXPECT_EQ(metier::Libelles(), paiement::Libelles{});
    EXPECT_EQ(metier::LibelleDe("Réservé 3"), "Réservé 3");
    EXPECT_EQ(metier::IdentifiantDe("Bons"), "Bons");
}

TEST(LibellesDeathTest, WithoutSessionNothingIsCreated) {
    // A fresh process, where no session exists yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The MetierTest fixture is not used because its setup calls GetSession. The child's exit code
    // tells which check failed.
    EXPECT_EXIT(
        {
            int code = 0;
            if (metier::ExistingSession() != nullptr) {
                code = 2;
            } else if (metier::LibelleDe("Réservé 3") != "Réservé 3" || metier::IdentifiantDe("Bons") != "Bons") {
                code = 3;
            } else if (metier::ExistingSession() != nullptr) {
                code = 4;  // reading the labels must not create the session
            }
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
