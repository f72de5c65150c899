// The basket key map, Ctrl+F, Up and Down, and the monitor task: pad keys,
// notices and their timer, and senders that never wait for the GUI thread.
#include <mutex>
#include <string>
#include <thread>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "core/metier/state.h"
#include "fixture.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/manager.h"
#include "screens/panier/monitor.h"
#include "screens/panier/tables.h"
#include "screens/widgets/entry.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

using screensupport::WaitUntil;
namespace panier = ecran::panier;
using namespace std::chrono_literals;

class KeysTest : public BasketTest {
protected:
    void SetUp() override {
        BasketTest::SetUp();
        AddProduit(10, "Riz long", "riz", 300, 200);
        AddProduit(11, "Lait", "lait", 120, 100);
        AddProduit(12, "Farine", "farine", 150, 100);
    }

    QPushButton* PadKey(const char* label) {
        return window->findChild<QPushButton*>(QStringLiteral("pad_") + QString::fromUtf8(label));
    }
    void Tap(const char* label) { QTest::mouseClick(PadKey(label), Qt::LeftButton); }
};

TEST_F(KeysTest, PadKeysTypeClearAndSubmitTheFocusedEntry) {
    Scan("riz");
    panier::Panier.QuantityEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.QuantityEntry; }));
    panier::Panier.QuantityEntry->setText("");
    for (const char* k : {"1", "2", ".", "5"}) {
        Tap(k);
    }
    ASSERT_TRUE(WaitUntil([] { return panier::Panier.QuantityEntry->text() == "12.5"; }));
    Tap("C");
    ASSERT_TRUE(WaitUntil([] { return panier::Panier.QuantityEntry->text().isEmpty(); }));
    Tap("3");
    Tap("E");
    ASSERT_TRUE(WaitUntil([] { return Cell(0, 2) == "3"; }));
    EXPECT_EQ(panier::Panier.QuantityEntry->text(), "");
    EXPECT_EQ(Focused(), panier::Panier.CodeEntry);

    // "E" in the code entry submits the code.
    Tap("1");
    ASSERT_TRUE(WaitUntil([] { return panier::Panier.CodeEntry->text() == "1"; }));
    panier::Panier.CodeEntry->setText("lait");
    Tap("E");
    ASSERT_TRUE(WaitUntil([] { return Rows() == 2; }));
}

TEST_F(KeysTest, PadKeysWithoutAnEntryOrOnTheFilterDoNothing) {
    Scan("riz");
    panier::Tables->SearchZone.Entry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->SearchZone.Entry; }));
    Tap("E");
    Tap("7");
    ASSERT_TRUE(WaitUntil([] { return panier::Tables->SearchZone.Entry->text() == "7"; }));
    EXPECT_EQ(Rows(), 1);
    panier::Tables->SearchZone.Entry->clear();

    panier::Tables->Panier->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->Panier; }));
    Tap("4");
    Tap("E");
    screensupport::ProcessEvents();
    EXPECT_EQ(panier::Panier.CodeEntry->text(), "");
    EXPECT_EQ(panier::Panier.QuantityEntry->text(), "");
    EXPECT_EQ(Rows(), 1);
}

// After a click on a basket line, or on the information row, a code typed or
// scanned (a scanner types like a keyboard and ends with Return) reaches the
// code entry and is added as if typed there; the basket table keeps its own
// keys (Up, Down, Delete, the F-keys).
TEST_F(KeysTest, ACodeTypedAfterAClickOnATableIsAdded) {
    Scan("riz");
    Scan("lait");
    auto click = [](QTableView* table, int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(panier::Tables->Panier, 0);
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->Panier; })) << FocusedName();
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    Press(Qt::Key_Down);
    EXPECT_EQ(panier::Tables->SelectedRow, 1);
    Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 1), "Riz long");
    ASSERT_EQ(Focused(), panier::Tables->Panier);

    struct Case {
        const char* table;
        QTableView* view;
        const char* code;
        const char* nom;
    };
    for (const Case& c : {Case{"basket", panier::Tables->Panier, "farine", "Farine"},
                          Case{"information", panier::Tables->Infos, "lait", "Lait"}}) {
        SCOPED_TRACE(c.table);
        const int before = Rows();
        click(c.view, 0);
        ASSERT_TRUE(WaitUntil([&] { return Focused() == c.view; })) << FocusedName();
        // Each key as the scanner sends it, to the widget that has the focus then.
        for (const char* k = c.code; *k != '\0'; ++k) {
            Type(std::string(1, *k));
        }
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return Rows() == before + 1; })) << FocusedName();
        EXPECT_EQ(Cell(before, 1), c.nom);
        EXPECT_EQ(panier::Tables->SelectedRow, before);
        EXPECT_EQ(Focused(), panier::Panier.CodeEntry);
        EXPECT_EQ(panier::Panier.CodeEntry->text(), "");
        EXPECT_TRUE(NoDialog());
    }

    // F4 from the table still gives the focus to the quantity entry.
    click(panier::Tables->Panier, 0);
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->Panier; }));
    Press(Qt::Key_F4);
    EXPECT_EQ(Focused(), panier::Panier.QuantityEntry);
}

// A clock the test moves by hand.
struct ManualClock {
    std::mutex mu;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    void Advance(std::chrono::seconds d) {
        {
            std::lock_guard lk(mu);
            now += d;
        }
        panier::WakeMonitorForTest();
    }
};

TEST_F(KeysTest, NoticeStaysThirtySecondsAfterTheLastOne) {
    auto clock = std::make_shared<ManualClock>();
    panier::SetMonitorClockForTest([clock] {
        std::lock_guard lk(clock->mu);
        return clock->now;
    });
    panier::WakeMonitorForTest();
    QLabel* label = panier::Tables->InfoLabel;

    chans.message->Send("premier");
    ASSERT_TRUE(WaitUntil([&] { return label->text() == "premier"; }));
    clock->Advance(20s);
    chans.message->Send("second");
    ASSERT_TRUE(WaitUntil([&] { return label->text() == "second"; }));
    // 31 s after the first and 11 s after the second: still shown.
    clock->Advance(11s);
    screensupport::ProcessEvents();
    EXPECT_EQ(label->text(), "second");
    clock->Advance(18s);
    screensupport::ProcessEvents();
    EXPECT_EQ(label->text(), "second");
    // 30 s after the second: emptied.
    clock->Advance(1s);
    ASSERT_TRUE(WaitUntil([&] { return label->text().isEmpty(); }));
    panier::SetMonitorClockForTest(nullptr);
    panier::WakeMonitorForTest();
}

TEST_F(KeysTest, UpAndDownStopAtTheEnds) {
    Scan("riz");
    Scan("lait");
    Scan("farine");
    ASSERT_EQ(panier::Tables->SelectedRow, 2);
    Press(Qt::Key_Down);
    EXPECT_EQ(panier::Tables->SelectedRow, 2);
    Press(Qt::Key_Up);
    EXPECT_EQ(panier::Tables->SelectedRow, 1);
    EXPECT_EQ(Info(2), "Lait");
    EXPECT_EQ(panier::Tables->Panier->Model()->BoldRow(), 1);
    Press(Qt::Key_Up);
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    Press(Qt::Key_Up);
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    EXPECT_EQ(Info(2), "Riz long");

    // In the table itself, one key moves one line.
    panier::Tables->Panier->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Tables->Panier; }));
    Press(Qt::Key_Down);
    EXPECT_EQ(panier::Tables->SelectedRow, 1);
    EXPECT_EQ(panier::Tables->Panier->currentIndex().row(), 1);
    // With no widget focused, the window's key map does the same.
    panier::Tables->Panier->clearFocus();
    window->setFocus();
    Press(Qt::Key_Down);
    EXPECT_EQ(panier::Tables->SelectedRow, 2);
}

TEST_F(KeysTest, UpFromTheSecondLineScrollsBackToTheTop) {
    for (int i = 0; i < 30; ++i) {
        AddProduit(100 + i, "Produit " + std::to_string(i), "p" + std::to_string(i), 100, 50);
        Scan("p" + std::to_string(i));
    }
    auto* bar = panier::Tables->Panier->verticalScrollBar();
    ASSERT_GT(bar->value(), 0);
    panier::Tables->Panier->Select(1);
    Press(Qt::Key_Up);
    EXPECT_EQ(panier::Tables->SelectedRow, 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(KeysTest, CtrlFFocusesTheFilterAndCtrlShiftFDoesNot) {
    for (auto* entry : {panier::Panier.CodeEntry, panier::Panier.QuantityEntry, panier::Panier.RemiseEntry}) {
        entry->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focused() == entry; }));
        Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Focused(), entry) << entry->objectName().toStdString();
        Press(Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(Focused(), panier::Tables->SearchZone.Entry) << entry->objectName().toStdString();
    }
}

TEST_F(KeysTest, FunctionKeysMoveTheFocus) {
    Press(Qt::Key_F4);
    EXPECT_EQ(FocusedName(), "qteCE");
    Press(Qt::Key_F2);
    EXPECT_EQ(FocusedName(), "remiseCE");
    Press(Qt::Key_F3);
    EXPECT_EQ(FocusedName(), "codeCE");
    // Tab follows code, quantity, discount, code.
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "qteCE");
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "remiseCE");
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "codeCE");
}

TEST_F(KeysTest, DeleteInTheCodeEntryRemovesTheLineAndEditsTheText) {
    Scan("riz");
    Scan("lait");
    Type("abc");
    panier::Panier.CodeEntry->setCursorPosition(0);
    Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 1), "Riz long");
    EXPECT_EQ(panier::Panier.CodeEntry->text(), "bc");
    EXPECT_EQ(store->GetSale(Current()->Panier->VenteID)->lines.size(), 1u);
}

// Senders on other tasks and on the GUI thread at once: the monitor and the
// totals task never wait for the GUI thread, so every send completes while the
// GUI thread is itself blocked in sends of its own.
TEST_F(KeysTest, SendersNeverWaitForTheGuiThread) {
    std::atomic<bool> done{false};
    std::thread others([&] {
        for (int i = 0; i < 200; ++i) {
            chans.numPad->Send("C");
            chans.message->Send("notice");
            chans.panier->Send(panier::Signal{});
            chans.total->Send(panier::Signal{});
        }
        done = true;
    });
    // The GUI thread, blocked in its own sends while the other task sends too.
    for (int i = 0; i < 200; ++i) {
        chans.panier->Send(panier::Signal{});
        chans.total->Send(panier::Signal{});
    }
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 20s));
    others.join();
    Scan("riz");
    EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace panier_test
