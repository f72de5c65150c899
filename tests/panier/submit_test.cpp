// The submissions of the code, quantity and discount entries by Enter, Tab and
// the pad's "E": what each one adds or changes, and where the focus goes.
#include <QPushButton>
#include <QTest>

#include "fixture.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/tables.h"
#include "screens/widgets/entry.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

using screensupport::WaitUntil;
namespace panier = ecran::panier;

enum class By { Enter, Tab, PadE };

struct SubmitCase {
    const char* name;
    const char* entry;    // the entry submitted
    const char* waiting;  // the code left in the code entry ("" for none)
    const char* text;     // typed in the submitted entry
    By by;
    // Expected afterwards.
    std::vector<std::string> quantities;  // the "Qté" column
    std::vector<std::string> discounts;   // the "Remisé" column
    const char* focus;
};

void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

// The basket holds one line, "Riz long" (3,00 €, selected), when each case
// starts; discounts are typed as amounts.
const SubmitCase kCases[] = {
    {"CodeEnter", "codeCE", "", "lait", By::Enter, {"1", "1"}, {"-", "-"}, "codeCE"},
    {"CodeTab", "codeCE", "", "lait", By::Tab, {"1", "1"}, {"-", "-"}, "qteCE"},
    {"CodePadE", "codeCE", "", "lait", By::PadE, {"1", "1"}, {"-", "-"}, "codeCE"},
    // A code waiting: the quantity or discount goes to the new line, not to the
    // selected one.
    {"QuantityEnterWithCode", "qteCE", "lait", "3", By::Enter, {"1", "3"}, {"-", "-"}, "codeCE"},
    {"QuantityTabWithCode", "qteCE", "lait", "3", By::Tab, {"1", "3"}, {"-", "-"}, "remiseCE"},
    {"QuantityPadEWithCode", "qteCE", "lait", "3", By::PadE, {"1", "3"}, {"-", "-"}, "codeCE"},
    {"DiscountEnterWithCode", "remiseCE", "lait", "0.5", By::Enter, {"1", "1"}, {"-", "0,50 €"}, "codeCE"},
    {"DiscountTabWithCode", "remiseCE", "lait", "0.5", By::Tab, {"1", "1"}, {"-", "0,50 €"}, "codeCE"},
    // No code: the selected line changes.
    {"QuantityEnter", "qteCE", "", "4", By::Enter, {"4"}, {"-"}, "codeCE"},
    {"QuantityTab", "qteCE", "", "4", By::Tab, {"4"}, {"-"}, "remiseCE"},
    {"QuantityPadE", "qteCE", "", "4", By::PadE, {"4"}, {"-"}, "codeCE"},
    {"DiscountEnter", "remiseCE", "", "1", By::Enter, {"1"}, {"1,00 €"}, "codeCE"},
    {"DiscountPadE", "remiseCE", "", "1", By::PadE, {"1"}, {"1,00 €"}, "codeCE"},
    // Blanks around the code are dropped.
    {"CodeWithBlanks", "codeCE", "", " lait ", By::Enter, {"1", "1"}, {"-", "-"}, "codeCE"},
};

class SubmitTest : public BasketTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(SubmitTest, AddsOrChangesTheLineAndMovesTheFocus) {
    const SubmitCase& c = GetParam();
    AddProduit(10, "Riz long", "riz", 300, 200);
    AddProduit(11, "Lait", "lait", 120, 100);
    Scan("riz");
    ASSERT_EQ(panier::Tables->SelectedRow, 0);

    panier::Panier.CodeEntry->setText(QString::fromUtf8(c.waiting));
    auto* entry = ecran::widgets::GetEntry(c.entry);
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
    Type(c.text);
    switch (c.by) {
        case By::Enter: Press(Qt::Key_Return); break;
        case By::Tab: Press(Qt::Key_Tab); break;
        case By::PadE:
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pad_E")), Qt::LeftButton);
            break;
    }
    ASSERT_TRUE(WaitUntil([&] { return Column(2) == c.quantities && Column(5) == c.discounts; }))
        << "quantities " << testing::PrintToString(Column(2)) << " discounts " << testing::PrintToString(Column(5));
    ASSERT_TRUE(WaitUntil([&] { return FocusedName() == c.focus; })) << FocusedName();
    EXPECT_TRUE(NoDialog());
    EXPECT_EQ(entry->text(), "");
    EXPECT_EQ(panier::Panier.CodeEntry->text(), "");
    // The line added is the one selected; otherwise the selection stays.
    EXPECT_EQ(panier::Tables->SelectedRow, static_cast<int>(c.quantities.size()) - 1);
    // What the table shows is what is stored.
    const auto& lines = Current()->Panier->Produits;
    ASSERT_EQ(lines.size(), c.quantities.size());
    EXPECT_EQ(store->GetSale(Current()->Panier->VenteID)->lines.size(), lines.size());
}

INSTANTIATE_TEST_SUITE_P(Entries, SubmitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SubmitCase>& p) { return p.param.name; });

}  // namespace
}  // namespace panier_test
