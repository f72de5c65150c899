// The product entry and the right-hand panel, worked with the keys a cashier
// presses.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/metier/state.h"
#include "fixture.h"
#include "screens/panier/baskettable.h"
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

// Gives each test three products to scan. Amounts are in cents, price then participation: rice
// costs 3,00 € with 2,00 € to pay, milk 1,20 € with 1,00 €, and the apples are sold by weight. The
// discount tests rely on the 2,00 € of the rice.
class EntryTest : public BasketTest {
protected:
    void SetUp() override {
        // The base comes first because it creates the store that AddProduit writes to.
        BasketTest::SetUp();
        AddProduit(10, "Riz long", "riz", 300, 200);
        AddProduit(11, "Lait demi-écrémé", "lait", 120, 100);
        AddProduit(12, "Pommes Golden", "pom", 299, 299, true);
    }
};

// A quantity above 100 is held back by a question before anything reaches the basket. The row
// count is therefore checked while the dialog is open, and again once the O key has accepted.
TEST_F(EntryTest, QuantityAbove100AsksAndYesAddsTheLine) {
    panier::Panier.QuantityEntry->setText("150");
    Type("riz");
    Press(Qt::Key_Return);
    auto* ask = WaitConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->Message()->text().contains("supérieure à 100"));
    EXPECT_EQ(tones.load(), 0);  // a question, not an error
    EXPECT_EQ(Rows(), 0);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 2), "150");
    EXPECT_EQ(panier::Panier.CodeEntry->text(), "");
}

// Refusing must leave the code in its entry for a second try, and no line in the table or in the
// client's basket.
TEST_F(EntryTest, QuantityAbove100AndNoLeavesTheCodeAndTheBasket) {
    panier::Panier.QuantityEntry->setText("150");
    Type("riz");
    Press(Qt::Key_Return);
    ASSERT_NE(WaitConfirm(), nullptr);
    Press(Qt::Key_N);
    ASSERT_TRUE(WaitUntil([&] { return NoDialog(); }));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(panier::Panier.CodeEntry->text(), "riz");
    EXPECT_TRUE(Current()->Panier->Produits.empty());
}

// With a code waiting, Enter in the quantity entry means a new line, not a change to the selected
// one. The milk scanned first is selected, so a mix-up would show as quantity 3 on the milk
// instead of a second row.
TEST_F(EntryTest, EnterInTheQuantityEntryAddsTheWaitingCodeWithThatQuantity) {
    Scan("lait");
    panier::Panier.CodeEntry->setText("riz");
    panier::Panier.QuantityEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.QuantityEntry; }));
    Type("3");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 2; }));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(panier::Tables->SelectedRow, 1);
    EXPECT_EQ(Focused(), panier::Panier.CodeEntry);
    EXPECT_EQ(panier::Panier.QuantityEntry->text(), "");
}

// A quantity or a discount typed with no line selected, or with a selection
// past the lines, is refused aloud: the line and its stored line stay, the entry
// keeps its text selected, and once the line is selected the next typing
// replaces that text and changes the line.
TEST_F(EntryTest, QuantityOrDiscountWithNoLineSelectedIsRefused) {
    // The cases run in order on the same line, so each starts from what the one before left: the
    // quantity goes 1, 5, 6, then the discount 0,25 € and 0,75 €.
    struct Case {
        const char* name;
        ecran::widgets::CustomEntry* entry;
        int selected;
        const char* refused;  // typed with that selection
        const char* typed;    // typed once the line is selected
        int column;           // of the cell it changes
        const char* shown;    // that cell then
    };
    Scan("lait");
    for (const Case& c :
         {Case{"quantity, none", panier::Panier.QuantityEntry, -1, "4", "5", 2, "5"},
          Case{"quantity, past the lines", panier::Panier.QuantityEntry, 1, "4", "6", 2, "6"},
          Case{"discount, none", panier::Panier.RemiseEntry, -1, "0,5", "0,25", 5, "0,25 €"},
          Case{"discount, past the lines", panier::Panier.RemiseEntry, 1, "0,5", "0,75", 5, "0,75 €"}}) {
        SCOPED_TRACE(c.name);
        const std::string was = Cell(0, c.column);
        // A copy of the stored line, taken before the refused entry, to prove that the store was
        // left alone as well as the table.
        const metier::VenteD stored = *store->GetLine(Current()->Panier->Produits[0]->VenteDID);
        // Written straight into the shared state, without going through the table, to get a
        // selection that matches no line: with one line, row 0 is the last, so 1 is already past
        // it.
        panier::Tables->SelectedRow = c.selected;
        // Reset for each case, since the check below expects exactly one tone per refusal.
        tones = 0;
        c.entry->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focused() == c.entry; }));
        Type(c.refused);
        Press(Qt::Key_Return);
        auto* refused = WaitError();
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->Message()->text().toStdString(), "Aucune ligne sélectionnée");
        EXPECT_EQ(tones.load(), 1);
        Press(Qt::Key_O);
        ASSERT_TRUE(WaitUntil([&] { return NoDialog() && Focused() == c.entry; })) << FocusedName();
        EXPECT_EQ(Cell(0, c.column), was);
        const metier::VenteD after = *store->GetLine(Current()->Panier->Produits[0]->VenteDID);
        EXPECT_EQ(after.Quantite, stored.Quantite);
        EXPECT_EQ(after.RemiseMontant, stored.RemiseMontant);
        // The selection has to be back before typing goes on. Without it the next digit would be
        // added to the refused text, "4" then "5" giving "45" in place of "5".
        ASSERT_TRUE(WaitUntil([&] { return c.entry->selectedText() == c.refused; })) << c.entry->text().toStdString();

        panier::Tables->Panier->Select(0);
        Type(c.typed);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return Cell(0, c.column) == c.shown; })) << Cell(0, c.column);
        EXPECT_EQ(c.entry->text(), "");
        EXPECT_TRUE(NoDialog());
    }

    // So is a discount button.
    panier::Tables->SelectedRow = -1;
    // The button acts without any text entry, so the same refusal is checked by itself; the 0,75 €
    // left by the last case must survive it.
    QTest::mouseClick(panier::RemiseBtns.remise50Button, Qt::LeftButton);
    auto* refused = WaitError();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Message()->text().toStdString(), "Aucune ligne sélectionnée");
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return NoDialog(); }));
    EXPECT_EQ(Cell(0, 5), "0,75 €");
}

TEST_F(EntryTest, EmptyDiscountOnEnterRemovesTheDiscountAndTabOnlyMovesOn) {
    // The typed number is read according to this preference: with percentages on, "50" is 50 % and
    // halves the 2,00 € participation. SetUp turns it off again for the next test.
    SetRemisePourcent(true);
    Scan("riz");
    panier::Panier.RemiseEntry->setFocus();
    Type("50");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 5) == "50 %"; }));
    EXPECT_EQ(Cell(0, 6), "1,00 €");

    // Tab on the empty entry: the focus goes to the code entry, the discount stays.
    panier::Panier.RemiseEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.RemiseEntry; }));
    // The line has to keep its discount here, because Tab is also how a cashier merely passes
    // through the entry.
    Press(Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.CodeEntry; })) << FocusedName();
    EXPECT_EQ(Cell(0, 5), "50 %");

    // Enter on the empty entry removes it.
    panier::Panier.RemiseEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.RemiseEntry; }));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 5) == "-"; }));
    // The full participation is back, which shows that the amount was worked out again and not
    // just the discount cell emptied.
    EXPECT_EQ(Cell(0, 6), "2,00 €");
    EXPECT_EQ(Focused(), panier::Panier.CodeEntry);
}

// The button stores a percentage whatever the preference says; the preference changes the display.
// Half of 2,00 € is 1,00 €, so the discount and the remaining participation read alike, and it is
// the stored 50 that proves a percentage was applied.
TEST_F(EntryTest, FiftyPercentButtonAppliesAPercentageInAmountMode) {
    Scan("riz");
    ASSERT_FALSE(cfg::IsRemisePourcent());
    EXPECT_EQ(panier::Panier.RemiseEntry->placeholderText(), "€ Remisé");
    QTest::mouseClick(panier::RemiseBtns.remise50Button, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 6) == "1,00 €"; }));
    EXPECT_EQ(*Current()->Panier->Produits[0]->RemisePourcent, 50);
    // Shown as the amount while the preference is off.
    EXPECT_EQ(Cell(0, 5), "1,00 €");
    EXPECT_EQ(Focused(), panier::Panier.CodeEntry);
    QTest::mouseClick(panier::RemiseBtns.noRemiseButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 5) == "-"; }));
}

// After a removal the selection stays on a line as long as there is one: from row 1 it drops to 0,
// and from the only row to -1, the value for no selection. The information panel and the buttons
// must follow.
TEST_F(EntryTest, RemovingTheLastLineMovesUpAndTheOnlyLineLeavesNoSelection) {
    Scan("riz");
    Scan("lait");
    ASSERT_EQ(panier::Tables->SelectedRow, 1);
    QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    EXPECT_EQ(Info(2), "Riz long");
    EXPECT_TRUE(panier::BtnsUI.DeleteBtn->isEnabled());

    QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 0; }));
    EXPECT_EQ(panier::Tables->SelectedRow, -1);
    EXPECT_EQ(Info(0), "");
    // The buttons may be updated a little after the row disappears, hence a wait here; the checks
    // that follow rely on it.
    EXPECT_TRUE(WaitUntil([] { return !panier::BtnsUI.DeleteBtn->isEnabled(); }));
    EXPECT_FALSE(panier::BtnsUI.EncaisseButton->isEnabled());
    EXPECT_FALSE(panier::BtnsUI.WaitButton->isEnabled());
    // The stored sale must lose its lines too, not just the screen.
    EXPECT_EQ(store->GetSale(Current()->Panier->VenteID)->lines.size(), 0u);
}

// Removing row 1 brings the apples up from row 2 to row 1, so the same index now means another
// product. The panel has to show that product and not the removed one.
TEST_F(EntryTest, RemovingAMiddleLineKeepsTheIndexOnTheNextLine) {
    Scan("riz");
    Scan("lait");
    Scan("pom");
    panier::Tables->Panier->Select(1);
    QTest::mouseClick(panier::BtnsUI.DeleteBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 2; }));
    EXPECT_EQ(panier::Tables->SelectedRow, 1);
    EXPECT_EQ(Info(2), "Pommes Golden");
}

// A line added under a filter that hides it would look lost to the cashier, so adding clears the
// filter. SelectedRow counts visible rows: the milk is row 0 while filtered, and the new line is
// row 2 once all three are back.
TEST_F(EntryTest, AddingWhileFilteredShowsEveryLineAndSelectsTheNewOne) {
    Scan("riz");
    Scan("lait");
    panier::Tables->SearchZone.Entry->setFocus();
    Type("lai");
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_TRUE(panier::Tables->SearchZone.NoFilterButton->isVisible());
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    // Scan waits until the table has as many rows as the basket has lines, so it would already
    // fail here if the filter stayed. The quantity takes a decimal comma, as the apples are sold
    // by weight.
    Scan("pom", "1,5");
    EXPECT_EQ(panier::Tables->SearchZone.Entry->text(), "");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Riz long", "Lait demi-écrémé", "Pommes Golden"}));
    EXPECT_EQ(panier::Tables->SelectedRow, 2);
    // The table's own current row and the shared SelectedRow are two values, and both must point
    // to the new line.
    EXPECT_EQ(panier::Tables->Panier->currentIndex().row(), 2);
    EXPECT_FALSE(panier::Tables->SearchZone.NoFilterButton->isVisible());
}

// Payment is blocked when three things meet: the budget is exceeded, something is left to pay, and
// the point of sale blocks. The test removes the second, then the third, and expects the button
// back each time. Putting the sale on hold stays possible throughout the blocked state.
TEST_F(EntryTest, EncaisserEnabledStates) {
    // Empty basket.
    EXPECT_FALSE(panier::BtnsUI.EncaisseButton->isEnabled());
    // Over budget with a participation above 0 at a blocking point of sale.
    metier::Pdv pdv = *metier::GetSession().GetCurrentPdv();
    pdv.Bloque = true;
    // The session holds a pointer to a constant record, so a change is made on a copy that then
    // replaces it.
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    // One euro, below the 2,00 € participation of the rice scanned next, which puts the client
    // over budget.
    Current()->Solde = 100;
    Scan("riz");
    ASSERT_TRUE(Current()->BudgetDepasse);
    EXPECT_FALSE(panier::BtnsUI.EncaisseButton->isEnabled());
    EXPECT_TRUE(panier::BtnsUI.WaitButton->isEnabled());
    Press(Qt::Key_F5);
    screensupport::ProcessEvents();
    EXPECT_TRUE(Events().empty());
    // Participation 0 (a 100 % discount): enabled, F5 sends "encaisse".
    QTest::mouseClick(panier::RemiseBtns.remise100Button, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return panier::BtnsUI.EncaisseButton->isEnabled(); }));
    Press(Qt::Key_F5);
    // Events are emptied in SetUp and not in between, so a list of exactly one also confirms that
    // the F5 pressed while blocked sent nothing.
    ASSERT_TRUE(WaitUntil([&] { return Events() == std::vector<std::string>{"encaisse"}; }));
    // The same basket at a point of sale that does not block.
    pdv.Bloque = false;
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    // Removing the discount brings the 2,00 € back over the 1,00 € balance, and makes the screen
    // work out its state with the new point of sale.
    QTest::mouseClick(panier::RemiseBtns.noRemiseButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 5) == "-"; }));
    EXPECT_TRUE(panier::BtnsUI.EncaisseButton->isEnabled());
}

// Tab looks the code up just as Enter does. The message starts with a capital, "Inconnu", but the
// entry must keep what was typed, selected so that the next scan replaces it.
TEST_F(EntryTest, CodeNotFoundOnTabShowsTheErrorAndKeepsTheCodeSelected) {
    Type("inconnu");
    Press(Qt::Key_Tab);
    auto* err = WaitError();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Message()->text().toStdString(), "Inconnu : produit introuvable");
    EXPECT_EQ(tones.load(), 1);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return NoDialog() && Focused() == panier::Panier.CodeEntry; }));
    ASSERT_TRUE(WaitUntil([] { return panier::Panier.CodeEntry->selectedText() == "inconnu"; }));
    EXPECT_EQ(Rows(), 0);
    // Typing over the selection replaces the code.
    Type("riz");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
}

// The client moves from the current place to the waiting list: Current is null afterwards, and the
// client with ID 5 created by the fixture is the one entry of the list. The "client" event asks
// for the next screen.
TEST_F(EntryTest, AttendreParksTheClientAfterYes) {
    Scan("riz");
    Press(Qt::Key_F6);
    auto* ask = WaitConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Message()->text(), "Voulez-vous mettre la vente en attente ?");
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return Events() == std::vector<std::string>{"client"}; }));
    EXPECT_EQ(Current(), nullptr);
    ASSERT_EQ(metier::ClientsEnAttente.size(), 1u);
    EXPECT_EQ((*metier::ClientsEnAttente.Load())[0]->ID, 5);
}

TEST_F(EntryTest, MessageButtonFollowsTheClientMessage) {
    EXPECT_FALSE(panier::Panier.clientMessageBtn->isEnabled());
    Current()->Message = "Allergie aux arachides";
    // The message was set behind the screen's back, so the screen is shown again for the button to
    // take it into account.
    Show();
    ASSERT_TRUE(panier::Panier.clientMessageBtn->isEnabled());
    QTest::mouseClick(panier::Panier.clientMessageBtn, Qt::LeftButton);
    // WaitError finds a MessageDialog of whatever purpose, here plain information.
    auto* info = WaitError();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Message()->text(), "Allergie aux arachides");
}

}  // namespace
}  // namespace panier_test
