/*
 * Checks the custom entry and the custom table through simulated keys, clicks and clipboard text.
 * `EntryTest` puts two entries in the window of `WindowTest`, and their callbacks append to lists
 * held by the fixture; a test focuses an entry, sends keys with `Type` or `Press`, then compares
 * the entry's text and those lists with what it expects. Both entries write to the same key and
 * submission lists, so a claim about one entry is checked before keys go to the other. The table
 * test builds its own widget and lists inside the same window.
 */
#include <functional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "fixture.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/table.h"

namespace ecran::testing {
namespace {

using screensupport::WaitUntil;
using widgets::CustomEntry;

// A window holding a tabbable entry, a plain custom entry and a last entry,
// with the keys the hooks saw and the texts submitted.
class EntryTest : public WindowTest {
protected:
    // The base set-up must run first: it makes the window, the vertical layout that the cast below
    // relies on, and the fields `first` and `second`.
    void SetUp() override {
        WindowTest::SetUp();
        auto* layout = static_cast<QVBoxLayout*>(window->centralWidget()->layout());
        tabbable = widgets::NewCustomEntry(
            "codeCE", true, [this](QKeyEvent* e) { hookKeys.push_back(e->key()); },
            [this](const QKeySequence& s) { shortcuts.push_back(s); });
        tabbable->SetOnSubmitted([this](const QString& t) { submitted.push_back(t); });
        plain = widgets::NewCustomEntry("searchCE", false, [this](QKeyEvent* e) { hookKeys.push_back(e->key()); });
        plain->SetOnSubmitted([this](const QString& t) { submitted.push_back(t); });
        // Inserting at 1 and then at 2 gives the order first, tabbable, plain, second.
        layout->insertWidget(1, tabbable);
        layout->insertWidget(2, plain);
        // Made later, both entries would otherwise follow `second` in the focus chain, and Tab in
        // `plain` would not lead to `second`. The calls come after the inserts because Qt links
        // only widgets of one window.
        QWidget::setTabOrder(first, tabbable);
        QWidget::setTabOrder(tabbable, plain);
        QWidget::setTabOrder(plain, second);
    }

    // `Type` sends to whichever widget has the focus, so the wait keeps characters from reaching
    // the previous one. A failed wait ends this helper, not the calling test.
    void FocusOn(QWidget* w) {
        w->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w; }));
    }

    void Type(const QString& text) {
        for (QChar c : text) {
            if (c == QLatin1Char('\t')) {
                Press(Qt::Key_Tab);
            } else {
                // The character travels as the event's text under `Qt::Key_unknown`, so that is
                // the key the hooks record for typed text. The focus widget is looked up again for
                // each character.
                QTest::sendKeyEvent(QTest::KeyAction::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
    }

    CustomEntry* tabbable = nullptr;
    CustomEntry* plain = nullptr;
    std::vector<int> hookKeys;
    // Filled by `tabbable` alone; `plain` is made without a shortcut hook.
    std::vector<QKeySequence> shortcuts;
    std::vector<QString> submitted;
};

TEST_F(EntryTest, RegistryFindsTheLaterEntry) {
    EXPECT_EQ(widgets::GetEntry("codeCE"), tabbable);
    auto* later = widgets::NewCustomEntry("codeCE", true, nullptr);
    EXPECT_EQ(widgets::GetEntry("codeCE"), later);
    EXPECT_EQ(widgets::GetEntry("searchCE"), plain);
    EXPECT_EQ(widgets::GetEntry("inconnu"), nullptr);
    // The later entry has no parent, so the test deletes it. The name is then free and does not
    // fall back to `tabbable`, which is still alive.
    delete later;
    EXPECT_EQ(widgets::GetEntry("codeCE"), nullptr);
}

TEST_F(EntryTest, TabSubmitsThePurgedText) {
    struct Case {
        const char* name;
        QString held;
        QString typed;
        QString shown;
        std::vector<QString> submitted;
    };
    // The entry holds the first text (pasted or set), then the cashier types the second.
    const std::vector<Case> cases = {
        {"digits among blanks and a tab",
         QStringLiteral(" \t12"),
         QStringLiteral(" "),
         QStringLiteral("12"),
         {QStringLiteral("12")}},
        {"typed digits", QString(), QStringLiteral("  34"), QStringLiteral("34"), {QStringLiteral("34")}},
        {"only blanks", QStringLiteral(" \t "), QStringLiteral("  "), QString(), {}},
        {"inner blank kept", QString(), QStringLiteral(" 3 4 "), QStringLiteral("3 4"), {QStringLiteral("3 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tabbable->setText(c.held);
        submitted.clear();
        hookKeys.clear();
        FocusOn(tabbable);
        // Typed text must be appended to the held text, with nothing selected that it could
        // replace: " \t12" and then " " make " \t12 ", which Tab cuts to "12".
        tabbable->end(false);
        Type(c.typed);
        Press(Qt::Key_Tab);
        EXPECT_EQ(tabbable->text(), c.shown);
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_TRUE(tabbable->IsTabTriggered());
        // The hook saw the Tab before the entry; the focus stays for the screen to move.
        ASSERT_FALSE(hookKeys.empty());
        // Typed characters are in the list too, so only the last key is compared.
        EXPECT_EQ(hookKeys.back(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), tabbable);
        // Any other key clears the Tab flag.
        Press(Qt::Key_Right);
        // This also resets the flag for the next case, whose own Tab must set it again.
        EXPECT_FALSE(tabbable->IsTabTriggered());
    }
}

TEST_F(EntryTest, EnterSubmitsTheRawText) {
    FocusOn(tabbable);
    Type(QStringLiteral(" 7 "));
    Press(Qt::Key_Return);
    // Unlike Tab, Enter leaves the blanks on both sides.
    EXPECT_EQ(submitted, std::vector<QString>{QStringLiteral(" 7 ")});
    EXPECT_FALSE(tabbable->IsTabTriggered());
}

TEST_F(EntryTest, TabInANonTabbableEntryMovesTheFocusAndSubmitsNothing) {
    FocusOn(plain);
    Type(QStringLiteral(" 5 "));
    Press(Qt::Key_Tab);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == second; }));
    EXPECT_EQ(plain->text(), " 5 ");
    EXPECT_TRUE(submitted.empty());
    EXPECT_FALSE(plain->IsTabTriggered());
    EXPECT_EQ(hookKeys.back(), Qt::Key_Tab);
}

// A text selected for typing stays selected when the keyboard comes back to
// the entry, even after the window was activated and left again before the
// toolkit got to what it queued at the activation (which drops the selection
// of an entry without the focus); once the cashier typed a key, set the text
// or moved the focus within the window, the entry is left as the cashier
// made it.
TEST_F(EntryTest, SelectedForTypingUntilTheCashierActs) {
    struct Case {
        const char* name;
        std::function<void(CustomEntry*)> before;  // after the selection, before the activations
        QString selected;                          // when the keyboard is back
    };
    const std::vector<Case> cases = {
        {"nothing", [](CustomEntry*) {}, "abc"},
        {"a key", [this](CustomEntry*) { Press(Qt::Key_End); }, ""},
        {"text set", [](CustomEntry* e) { e->setText(QStringLiteral("xyz")); }, ""},
        {"focus moved and back",
         [this](CustomEntry* e) {
             second->setFocus(Qt::OtherFocusReason);
             e->setFocus(Qt::OtherFocusReason);
         },
         ""},
    };
    // A second window to activate, so that the main window can lose the keyboard.
    QWidget other;
    other.show();
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain->setText(QStringLiteral("abc"));
        FocusOn(plain);
        plain->SelectForTyping();
        c.before(plain);
        // No events run between these three switches, so what the middle activation queued is
        // still pending when `sendPostedEvents` delivers it, at a moment when `plain` is without
        // the focus.
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(window.get());
        QApplication::setActiveWindow(&other);
        QCoreApplication::sendPostedEvents();
        QApplication::setActiveWindow(window.get());
        ASSERT_EQ(QApplication::focusWidget(), plain);
        // Read straight after the last activation, with no events run in between.
        EXPECT_EQ(plain->selectedText(), c.selected);
    }
}

TEST_F(EntryTest, AFocusedCustomEntryKeepsItsKeysFromTheWindow) {
    FocusOn(tabbable);
    Press(Qt::Key_F5);
    Press(Qt::Key_Escape);
    EXPECT_EQ(hookKeys, (std::vector<int>{Qt::Key_F5, Qt::Key_Escape}));
    // The base fixture's window handler would have recorded any key that the entry let through.
    EXPECT_TRUE(windowKeys.empty());
}

TEST_F(EntryTest, PasteIsPurgedOnlyInATabbableEntry) {
    QApplication::clipboard()->setText(QStringLiteral(" \t42\t "));
    FocusOn(tabbable);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tabbable->text(), "42");
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0], QKeySequence(Qt::ControlModifier | Qt::Key_V));
    // Ctrl+V went to the shortcut hook instead of the key hook. This is checked before `plain`
    // gets its own Ctrl+V, as both share the list.
    EXPECT_TRUE(hookKeys.empty());

    FocusOn(plain);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain->text(), " \t42\t ");

    // Called by the screens: the hook, then the entry's own handling.
    tabbable->setText(QStringLiteral("123"));
    tabbable->TypedShortcut(QKeySequence(QKeySequence::SelectAll));
    EXPECT_EQ(tabbable->selectedText(), "123");
    // One from the Ctrl+V above and one from this call; the paste into `plain` added none.
    EXPECT_EQ(shortcuts.size(), 2u);
    tabbable->clear();
    tabbable->TypedShortcut(QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(tabbable->text(), "42");
}

TEST_F(EntryTest, TableKeyHookSeesKeysFirst) {
    std::vector<std::string> order;
    int rows = 3;
    auto* table = widgets::NewCustomTable(
        [&] {
            // The count is read through a reference, so changing `rows` later changes what the
            // table is told.
            return std::pair<int, int>{rows, 2};
        },
        nullptr,
        [](int r, int c, widgets::Cell& cell) {
            cell.Text = QString::number(r * 10 + c);
            cell.Bold = r == 1;
        });
    table->SetOnTypedKey([&](QKeyEvent* e) {
        // Noting the current row proves the order: "row 0" for Down means the hook ran before the
        // table moved to row 1.
        order.push_back("hook " + std::to_string(e->key()) + " row " + std::to_string(table->currentIndex().row()));
    });
    table->SetHeaders({"A", "B"});
    std::vector<int> selected;
    table->SetOnSelected([&](int r, int) { selected.push_back(r); });
    static_cast<QVBoxLayout*>(window->centralWidget()->layout())->addWidget(table);
    ASSERT_TRUE(WaitUntil([&] { return table->isVisible(); }));
    EXPECT_EQ(table->Model()->rowCount({}), 3);
    EXPECT_EQ(table->Model()->data(table->Model()->index(2, 1), Qt::DisplayRole).toString(), "21");
    EXPECT_TRUE(table->Model()->data(table->Model()->index(1, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(table->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "B");

    table->Select(0, 0);
    FocusOn(table);
    screensupport::Press(Qt::Key_Down, Qt::NoModifier, table);
    EXPECT_EQ(order, std::vector<std::string>{"hook " + std::to_string(Qt::Key_Down) + " row 0"});
    EXPECT_EQ(table->currentIndex().row(), 1);
    EXPECT_TRUE(windowKeys.empty());

    // Item views take clicks on their viewport, and `visualRect` is in its coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->Model()->index(2, 0)).center());
    // The 0 comes from `Select` and the 2 from the click; moving to row 1 with Down reports
    // nothing.
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    rows = 1;
    // The table has to be told: after this the model gives 1 row instead of 3.
    table->Refresh();
    EXPECT_EQ(table->Model()->rowCount({}), 1);
}

}  // namespace
}  // namespace ecran::testing
