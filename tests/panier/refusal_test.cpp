// The quantity and discount entries after a refusal (an error, or "Non" to the
// question about a large quantity): their whole text is selected when they get
// the focus back, so the next digits replace the refused text, typed on the
// keyboard or tapped on the numeric pad.
#include <ostream>
#include <string>

#include <QPushButton>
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

// How digits reach the entry: keys of the keyboard (Enter submits), or taps on
// the numeric pad ("E" submits).
enum class By { Keys, Pad };

struct RefusalCase {
    const char* name;
    const char* entry;    // the entry typed in
    const char* refused;  // its text, refused on submission
    bool asked;           // a question answered "Non", else an error closed with "O"
    const char* next;     // typed after the dialog closed
    By refusedBy = By::Keys;
    By nextBy = By::Keys;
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
    {"QuantityOver100AnsweredNoThenPad", "qteCE", "150", true, "4", By::Keys, By::Pad},
    {"QuantityOver100OnThePad", "qteCE", "150", true, "2", By::Pad, By::Pad},
    {"QuantityNotWholeThenPad", "qteCE", "1,5", false, "150", By::Keys, By::Pad},
    {"DiscountAboveTheParticipationOnThePad", "remiseCE", "5", false, "3", By::Pad, By::Pad},
};

class PadTest : public BasketTest {
protected:
    // Types the text into the focused entry; on the pad each tap is awaited,
    // the monitor handing it to the GUI thread.
    void TypeBy(By by, ecran::widgets::CustomEntry* entry, const std::string& text) {
        if (by == By::Keys) {
            Type(text);
            return;
        }
        for (char c : text) {
            const QString before = entry->text();
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pad_") + QLatin1Char(c)), Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return entry->text() != before; })) << c;
        }
    }
    void Submit(By by) {
        if (by == By::Keys) {
            Press(Qt::Key_Return);
        } else {
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pad_E")), Qt::LeftButton);
        }
    }
};

class RefusalTest : public PadTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, TheNextDigitsReplaceTheRefusedText) {
    const RefusalCase& c = GetParam();
    AddProduit(10, "Riz long", "riz", 300, 200);
    Scan("riz");
    ASSERT_EQ(panier::Tables->SelectedRow, 0);

    auto* entry = ecran::widgets::GetEntry(c.entry);
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
    TypeBy(c.refusedBy, entry, c.refused);
    Submit(c.refusedBy);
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

    TypeBy(c.nextBy, entry, c.next);
    EXPECT_EQ(entry->text().toStdString(), c.next);
    // The line kept what it had.
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Cell(0, 5), "-");
    EXPECT_EQ(store->GetLine(Current()->Panier->Produits[0]->VenteDID)->Quantite, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// A digit of the pad does what the same key typed in the entry does: it
// replaces the selected text, else it goes in at the cursor, and the next digit
// follows it.
TEST_F(PadTest, DigitsGoWhereTheKeyboardWouldTypeThem) {
    struct Case {
        const char* name;
        const char* text;
        int start, length;  // the selection, or the cursor alone when length is 0
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"selection in the middle", "150", 1, 1, "23", "1230"}, {"cursor in the middle", "150", 1, 0, "23", "12350"},
        {"cursor at the start", "150", 0, 0, "2", "2150"},      {"whole text selected", "150", 0, 3, "4", "4"},
        {"cursor at the end", "15", 2, 0, "0", "150"},
    };
    auto* entry = ecran::widgets::GetEntry("qteCE");
    ASSERT_NE(entry, nullptr);
    for (const Case& c : cases) {
        for (const By by : {By::Keys, By::Pad}) {
            SCOPED_TRACE(std::string(c.name) + (by == By::Pad ? ", pad" : ", keys"));
            entry->setFocus();
            ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
            entry->setText(QString::fromUtf8(c.text));
            if (c.length > 0) {
                entry->setSelection(c.start, c.length);
            } else {
                entry->setCursorPosition(c.start);
            }
            TypeBy(by, entry, c.typed);
            EXPECT_EQ(entry->text().toStdString(), c.result);
        }
    }
    entry->clear();
}

}  // namespace
}  // namespace panier_test
