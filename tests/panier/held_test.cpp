// Changes the cashier makes while the basket is being reloaded: they wait for
// the reload's end, then act on the line that was selected when they were made,
// although the reload has replaced the lines and dropped the filter by then.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/metier/gate.h"
#include "fixture.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/entry.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

using screensupport::WaitUntil;
namespace panier = ecran::panier;

// A stored line: product id, quantity, discount in percent.
using Stored = std::tuple<int64_t, int64_t, std::optional<int64_t>>;

enum class Act { Quantity3, Discount50, Delete };

struct HeldCase {
    const char* name;
    std::vector<Act> acts;           // made in order while the reload runs
    std::vector<Stored> stored;      // the sale's stored lines once the reload ended
    std::vector<std::string> shown;  // the "Article" column then
    bool told;                       // whether the cashier is told that the line is gone
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

const HeldCase kCases[] = {
    {"Quantity", {Act::Quantity3}, {{kRiz, 1, {}}, {kLait, 3, {}}}, {"Riz long", "Lait demi-écrémé"}, false},
    {"Discount", {Act::Discount50}, {{kRiz, 1, {}}, {kLait, 1, 50}}, {"Riz long", "Lait demi-écrémé"}, false},
    {"Deletion", {Act::Delete}, {{kRiz, 1, {}}}, {"Riz long"}, false},
    // The line chosen is gone when the change runs: nothing else changes.
    {"QuantityAfterDeletion", {Act::Delete, Act::Quantity3}, {{kRiz, 1, {}}}, {"Riz long"}, true},
    {"DiscountAfterDeletion", {Act::Delete, Act::Discount50}, {{kRiz, 1, {}}}, {"Riz long"}, true},
    {"DeletionTwice", {Act::Delete, Act::Delete}, {{kRiz, 1, {}}}, {"Riz long"}, true},
};

// "Riz long" then "Lait demi-écrémé" in the basket, filtered on "lait" so that
// the one line shown and selected is the basket's second line; then a reload
// of the basket begins (the till's state machine begins one on each showing of
// the basket or payment screen).
class ReloadingBasketTest : public BasketTest {
protected:
    void SetUp() override {
        BasketTest::SetUp();
        SetRemisePourcent(true);
        AddProduit(kRiz, "Riz long", "riz", 300, 200);
        AddProduit(kLait, "Lait demi-écrémé", "lait", 120, 100);
        Scan("riz");
        Scan("lait");
        panier::Tables->SearchZone.Entry->setFocus();
        ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->SearchZone.Entry; }));
        Type("lait");
        ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
        ASSERT_EQ(panier::Tables->SelectedRow, 0);
        ASSERT_EQ(Cell(0, 1), "Lait demi-écrémé");
        metier::PanierEdits.BeginReload();
        reloading_ = true;
    }

    void TearDown() override {
        if (reloading_) {
            EndReload();
        }
        BasketTest::TearDown();
    }

    void EndReload() {
        reloading_ = false;
        BasketTest::EndReload();
    }

    std::vector<Stored> StoredLines() const {
        std::vector<Stored> out;
        const auto sale = store->GetSale(Current()->Panier->VenteID);
        if (!sale) {
            return out;
        }
        for (const metier::VenteD& l : sale->lines) {
            out.emplace_back(l.ProduitID, l.Quantite, l.RemisePourcent);
        }
        return out;
    }

    void Make(Act act) {
        switch (act) {
            case Act::Quantity3: SubmitIn(panier::Panier.QuantityEntry, "3"); break;
            case Act::Discount50: SubmitIn(panier::Panier.RemiseEntry, "50"); break;
            case Act::Delete: QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton); break;
        }
    }

    void SubmitIn(ecran::widgets::CustomEntry* entry, const std::string& text) {
        entry->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
        Type(text);
        Press(Qt::Key_Return);
        // Taken: the entry is emptied for the next change.
        ASSERT_TRUE(WaitUntil([&] { return entry->text().isEmpty(); }));
    }

private:
    bool reloading_ = false;
};

class HeldEditTest : public ReloadingBasketTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldEditTest, ChangesTheLineChosenWhenItWasMade) {
    const HeldCase& c = GetParam();
    for (Act act : c.acts) {
        Make(act);
    }
    // Nothing changes while the reload runs.
    EXPECT_EQ(StoredLines(), (std::vector<Stored>{{kRiz, 1, {}}, {kLait, 1, {}}}));
    EXPECT_TRUE(NoDialog());

    EndReload();
    EXPECT_EQ(StoredLines(), c.stored);
    EXPECT_EQ(Column(1), c.shown);
    const auto& lines = Current()->Panier->Produits;
    ASSERT_EQ(lines.size(), c.stored.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->Quantite, std::get<1>(c.stored[i])) << i;
    }
    if (!c.told) {
        EXPECT_TRUE(NoDialog());
        return;
    }
    auto* told = WaitError();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->Message()->text().toStdString(), "La ligne choisie n'est plus dans le panier");
    Press(Qt::Key_O);
    EXPECT_TRUE(WaitUntil([&] { return NoDialog(); }));
}

INSTANTIATE_TEST_SUITE_P(Held, HeldEditTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HeldCase>& p) { return p.param.name; });

// A quantity above 100 typed while the basket is being reloaded: at the
// reload's end the same question as for a typed one is asked, "Oui" sets it
// on the line chosen, "Non" leaves the line as it was.
struct LargeCase {
    const char* name;
    Qt::Key answer;
    int64_t quantity;  // of "Lait demi-écrémé" afterwards
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldLargeQuantityTest : public ReloadingBasketTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(HeldLargeQuantityTest, AsksAtTheReloadsEnd) {
    const LargeCase& c = GetParam();
    SubmitIn(panier::Panier.QuantityEntry, "150");
    EXPECT_TRUE(NoDialog());

    EndReload();
    ecran::widgets::ConfirmDialog* ask = WaitConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Message()->text().toStdString(),
              "150 : la quantité est supérieure à 100. Êtes-vous sûr de vouloir continuer ?");
    EXPECT_EQ(ask->DismissButton()->text().toStdString(), "Non (N)");
    EXPECT_EQ(ask->ConfirmButton()->text().toStdString(), "Oui (O)");
    EXPECT_EQ(tones.load(), 0);  // a question, not an error
    EXPECT_EQ(StoredLines(), (std::vector<Stored>{{kRiz, 1, {}}, {kLait, 1, {}}}));

    Press(c.answer);
    ASSERT_TRUE(WaitUntil([&] { return NoDialog(); }));
    EXPECT_EQ(StoredLines(), (std::vector<Stored>{{kRiz, 1, {}}, {kLait, c.quantity, {}}}));
    ASSERT_EQ(Current()->Panier->Produits.size(), 2u);
    EXPECT_EQ(Current()->Panier->Produits[1]->Quantite, c.quantity);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1", std::to_string(c.quantity)}));
    EXPECT_TRUE(NoDialog());
}

const LargeCase kLargeCases[] = {
    {"Oui", Qt::Key_O, 150},
    {"Non", Qt::Key_N, 1},
};

INSTANTIATE_TEST_SUITE_P(Held, HeldLargeQuantityTest, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase>& p) { return p.param.name; });

// A removal held during a reload of a basket filtered down to the selected
// line: once the reload ran, the selection goes where it goes after a removal
// among all the lines (the line that took the removed one's place, or the line
// above the removed last one), not to the row the filter gave the line.
using HeldRemovalTest = BasketTest;

TEST_F(HeldRemovalTest, SelectsTheLineNextToTheRemovedOne) {
    struct Case {
        const char* filter;
        std::vector<std::string> shown;  // the "Article" column afterwards
        int selected;
    };
    AddProduit(kRiz, "Riz long", "riz", 300, 200);
    AddProduit(kLait, "Lait demi-écrémé", "lait", 120, 100);
    AddProduit(12, "Pommes Golden", "pom", 350, 299);
    for (const Case& c :
         {Case{"lait", {"Riz long", "Pommes Golden"}, 1}, Case{"pommes", {"Riz long", "Lait demi-écrémé"}, 1}}) {
        SCOPED_TRACE(c.filter);
        for (const char* code : {"riz", "lait", "pom"}) {
            Scan(code);
        }
        panier::Tables->SearchZone.Entry->setFocus();
        ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->SearchZone.Entry; }));
        Type(c.filter);
        ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
        ASSERT_EQ(panier::Tables->SelectedRow, 0);

        metier::PanierEdits.BeginReload();
        QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton);
        EndReload();
        ASSERT_EQ(Column(1), c.shown);
        EXPECT_EQ(panier::Tables->SelectedRow, c.selected);
        EXPECT_EQ(Info(2), c.shown[static_cast<size_t>(c.selected)]);
        EXPECT_TRUE(NoDialog());

        // The next case starts from an empty basket.
        for (int i = 0; i < 2 && Rows() > 0; ++i) {
            QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton);
        }
        ASSERT_EQ(Rows(), 0);
    }
}

}  // namespace
}  // namespace panier_test
