/*
 * Drives the status bar's menu and the settings pop-up for the tests built on this fixture,
 * through triggered menu actions and key events. SetUp fills the in-memory preferences from the
 * file and turns restart requests into a counter; TearDown removes the pop-ups and both hooks
 * before the base class cleans up. OpenSettings fills the settings pointer that
 * ExpectBackOnTheRefusedEntry reads, so it has to run first.
 */
#include "fixture.h"

#include <QMenu>
#include <QTabWidget>

#include "core/cfg/config.h"

namespace param_test {

void SettingsTest::SetUp() {
    ScreenTest::SetUp();
    auto loaded = cfg::LoadPreferences();
    // A failed load ends SetUp here, before the empty result is dereferenced.
    ASSERT_TRUE(loaded);
    *prefs = *loaded;
    // Changes the record in memory; the file keeps the mode it had.
    prefs->Mode = "prod";
    // The callback holds this, so TearDown must clear it before the fixture dies. restartErr is
    // read at each call, so a test can set it after SetUp.
    ecran::param::SetRestarterForTest([this] {
        ++restarts;
        return restartErr;
    });
}

void SettingsTest::TearDown() {
    // The pop-ups a test left, open or hidden (the settings, a list of unsent
    // sales), go as their buttons make them go, so that the next test finds its
    // window active and finds only the pop-ups it opens itself. The tabs of the
    // settings live as long as the process: they are taken out first.
    for (auto* popup : window->findChildren<ecran::widgets::ModalPopup*>()) {
        popup->hide();
        if (auto* tabs = popup->findChild<QTabWidget*>(QStringLiteral("appTab"))) {
            tabs->hide();
            tabs->setParent(nullptr);
        }
        // Deletion waits for the event loop and takes the children along, hence the tabs being
        // detached above.
        popup->deleteLater();
    }
    ecran::param::SetRestarterForTest(nullptr);
    ecran::param::SetFolderPickerForTest(nullptr);
    ScreenTest::TearDown();
}

std::vector<std::string> SettingsTest::MenuLabels() {
    // Rebuilds the menu first, so that the labels reflect what the test has just changed.
    infobar::updateMenu(Deps());
    std::vector<std::string> out;
    for (QAction* a : infobar::Menu()->popup->actions()) {
        out.push_back(a->text().toStdString());
    }
    return out;
}

void SettingsTest::Choose(const std::string& label) {
    infobar::updateMenu(Deps());
    for (QAction* a : infobar::Menu()->popup->actions()) {
        if (a->text().toStdString() == label) {
            a->trigger();
            return;
        }
    }
    // Not fatal: the calling test goes on and also fails on whatever it expected the entry to
    // open.
    ADD_FAILURE() << "no menu entry " << label;
}

QDialog* SettingsTest::OpenSettings() {
    Choose("Paramètres");
    // The wait's result is not checked here; after a timeout the caller gets a null pointer.
    screensupport::WaitUntil([&] { return infobar::SettingsPopup() != nullptr; });
    settings = infobar::SettingsPopup();
    return settings;
}

void SettingsTest::Pick(QComboBox* select, const QString& choice) {
    const int target = select->findText(choice);
    ASSERT_GE(target, 0) << choice.toStdString();
    select->setFocus();
    if (select->currentIndex() < 0) {
        QTest::keyClick(select, Qt::Key_Down);
    }
    // The index is read again after each press: going from 0 to 2 takes two Down keys, from 3 to 1
    // two Up keys.
    while (select->currentIndex() < target) {
        QTest::keyClick(select, Qt::Key_Down);
    }
    while (select->currentIndex() > target) {
        QTest::keyClick(select, Qt::Key_Up);
    }
}

void SettingsTest::Retype(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    while (!entry->text().isEmpty()) {
        // Backspace erases to the left of the cursor, so the cursor goes back to the end before
        // each press.
        entry->end(false);
        QTest::keyClick(entry, Qt::Key_Backspace);
    }
    QTest::keyClicks(entry, text);
}

QLineEdit* SettingsTest::TypeTimeoutElsewhere(const QString& typed) {
    // ExpectBackOnTheRefusedEntry checks for this same index 3; the two must change together if
    // the tabs are reordered.
    Ui().appTab->setCurrentIndex(3);
    QLineEdit* e = Ui().timeoutValue;
    Retype(e, typed);
    Ui().appTab->setCurrentIndex(0);
    return e;
}

void SettingsTest::ExpectBackOnTheRefusedEntry(QWidget* message, QLineEdit* entry, const QString& typed) {
    QTest::keyClick(message, Qt::Key_O);
    ASSERT_TRUE(screensupport::WaitUntil([&] { return ErrorTexts().empty(); }));
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(Ui().appTab->currentIndex(), 3);
    EXPECT_TRUE(screensupport::WaitUntil([&] { return entry->hasFocus(); }));
    EXPECT_EQ(entry->selectedText(), typed);
}

bool SettingsTest::WaitBack(size_t count) {
    return screensupport::WaitUntil([&] {
        size_t n = 0;
        for (const auto& k : events.Kinds()) {
            // Adds 1 per match. Returns from before the call count too: after one earlier "back",
            // waiting for the next needs count 2.
            n += k == "back";
        }
        return n >= count;
    });
}

}  // namespace param_test
