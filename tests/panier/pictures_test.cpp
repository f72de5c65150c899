// Pictures of a basket of twenty lines under each theme, saved for a person to
// look at; the test checks what the cashier reads, never pixels.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "fixture.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/style/theme.h"
#include "screens/widgets/background.h"
#include "screensupport/picture.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

namespace panier = ecran::panier;

using PicturesTest = BasketTest;

TEST_F(PicturesTest, TwentyLinesUnderEachTheme) {
    const char* names[] = {"Riz basmati 1 kg",
                           "Lait demi-écrémé UHT 1 L",
                           "Pâtes coquillettes 500 g",
                           "Huile de tournesol 1 L",
                           "Farine de blé T55 1 kg",
                           "Sucre en poudre 1 kg",
                           "Café moulu pur arabica 250 g",
                           "Thon au naturel 140 g",
                           "Lentilles vertes 500 g",
                           "Compote pomme-poire 4 x 100 g",
                           "Pommes Golden",
                           "Carottes",
                           "Savon de Marseille 300 g",
                           "Dentifrice menthe fraîche 75 ml",
                           "Confiture d'abricots extra 370 g",
                           "Sardines à l'huile d'olive 135 g",
                           "Chocolat noir 70 % cacao 100 g",
                           "Biscuits petit-beurre 200 g",
                           "Yaourts nature 8 x 125 g",
                           "Jus d'orange 100 % pur jus 1 L"};
    for (int i = 0; i < 20; ++i) {
        const bool poids = i == 10 || i == 11;
        AddProduit(200 + i, names[i], "c" + std::to_string(i), 150 + 37 * i, 100 + 11 * i, poids,
                   [i](metier::Produit& p) {
                       p.SousTension = i == 3;
                       p.Stock = i == 19 ? 0 : 40;
                       p.DLC = "12/04/2026";
                   });
    }
    for (int i = 0; i < 20; ++i) {
        Scan("c" + std::to_string(i), i == 10 ? "1,25" : (i == 5 ? "3" : ""));
    }
    ASSERT_EQ(Rows(), 20);
    window->resize(1270, 700);
    for (const char* variant : {"Clair", "Sombre", "Rose"}) {
        ecran::style::CustomTheme theme;
        theme.Variant = variant;
        ecran::style::Install(theme);
        // The panels look their colour up again (the class has no meta-object
        // of its own, so it is found by its C++ type).
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (auto* bg = dynamic_cast<ecran::widgets::Background*>(w)) {
                bg->Refresh();
            }
        }
        // The banner of the last tension product, under this theme's colours.
        Scan("c3");
        panier::Tables->Panier->Select(8);
        screensupport::ProcessEvents();
        const auto file = screensupport::SavePicture(window, std::string("panier/basket-") + variant);
        EXPECT_FALSE(file.empty()) << variant;
        EXPECT_TRUE(panier::Tables->TensionBanner->isVisible());
        EXPECT_EQ(Info(0), "c8");
        // The discount buttons' texts fit their cells.
        for (QPushButton* b : {ecran::panier::RemiseBtns.remise50Button, ecran::panier::RemiseBtns.remise100Button}) {
            EXPECT_LE(b->sizeHint().width(), b->width()) << variant << " " << b->text().toStdString();
        }
        // No horizontal scroll bar on the basket table.
        EXPECT_EQ(panier::Tables->Panier->horizontalScrollBar()->maximum(), 0) << variant;
    }
    ecran::style::Install(ecran::style::CustomTheme{});
}

}  // namespace
}  // namespace panier_test
