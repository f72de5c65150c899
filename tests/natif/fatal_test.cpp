/*
 * Checks both ways out of the fatal error page, each in a death test because the page ends the
 * process that shows it.
 */
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "screens/natif/fatal.h"
#include "screens/natif/window.h"

namespace {

// The page's own button and the window's close button both end the process
// with exit code 1.
void ShowAndThen(const std::function<void(natif::MainWindow&)>& act) {
    natif::MainWindow win;
    // Queued before the page is shown, since act can only run once events are being processed.
    QTimer::singleShot(0, [&] { act(win); });
    natif::ShowFatalError(*qApp, win, "Erreur critique lors de l'ouverture de la base de données.",
                          support::Error::New("unable to open database file"));
}

TEST(FatalPageDeathTest, FermerEndsWithCodeOne) {
    EXPECT_EXIT(ShowAndThen([](natif::MainWindow& win) {
                    auto* close = win.findChild<QPushButton*>(QStringLiteral("fatalClose"));
                    // With the button missing or named otherwise nothing is clicked, so the
                    // expected exit does not come from here.
                    if (close && close->text() == QStringLiteral("Fermer")) {
                        close->click();
                    }
                }),
                ::testing::ExitedWithCode(1), "unable to open database file");
}

TEST(FatalPageDeathTest, ClosingTheWindowEndsWithCodeOne) {
    // The empty pattern matches any error output: only the exit code counts here.
    EXPECT_EXIT(ShowAndThen([](natif::MainWindow& win) { win.close(); }), ::testing::ExitedWithCode(1), "");
}

}  // namespace
