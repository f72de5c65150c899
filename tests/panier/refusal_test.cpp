// The quantity and discount entries after a refusal (an error, or "Non" to the
// question about a large quantity): their whole text is selected when they get
// the focus back, so the next digits replace the refused text.
#include <ostream>
#include <string>

#include <QTest>

#include "fixture.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/tables.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/entry.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

using screensupport::WaitUntil;
namespace panier = ecran::panier;

struct RefusalCase {
    const char* name;
    const char* entry;    // the entry typed in
    const char* refused;  // its text, refused on Enter
    bool asked;           // a question answered "Non", else an error closed with "O"
    const char* next;     // typed after the dialog closed
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// "Riz long" (participation 2,00 €, sold by the unit) is the selected line;
// discounts are typed as amounts.
const RefusalCase kCases[] = {
    {"QuantityOver100AnsweredNo", "qteCE", "150", true, "2"},
    {"QuantityNotWhole", "qteCE", "1,5", false, "150"},
    {"DiscountAboveTheParticipation", "remiseCE", "5", false, "3"},
};

class RefusalTest : public BasketTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, TheNextDigitsReplaceTheRefusedText) {
    const RefusalCase& c = GetParam();
    AddProduit(10, "Riz long", "riz", 300, 200);
    Scan("riz");
    ASSERT_EQ(panier::Tables->SelectedRow, 0);

    auto* entry = ecran::widgets::GetEntry(c.entry);
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
    Type(c.refused);
    Press(Qt::Key_Return);
    if (c.asked) {
        ASSERT_NE(WaitConfirm(), nullptr);
        Press(Qt::Key_N);
    } else {
        ASSERT_NE(WaitError(), nullptr);
        Press(Qt::Key_O);
    }
    ASSERT_TRUE(WaitUntil([&] { return NoDialog() && Focused() == entry; })) << FocusedName();
    EXPECT_TRUE(WaitUntil([&] { return entry->selectedText() == QString::fromUtf8(c.refused); }))
        << entry->selectedText().toStdString();

    Type(c.next);
    EXPECT_EQ(entry->text().toStdString(), c.next);
    // The line kept what it had.
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Cell(0, 5), "-");
    EXPECT_EQ(store->GetLine(Current()->Panier->Produits[0]->VenteDID)->Quantite, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

}  // namespace
}  // namespace panier_test
