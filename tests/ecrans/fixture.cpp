/*
 * Builds the one main window the screen tests share, on first use, with an empty layout that
 * Show() fills, and types text into a given widget.
 */
#include "fixture.h"

#include <QTest>

#include <QVBoxLayout>

namespace ecrans_test {

ecran::widgets::Window* ScreenTest::Window() {
    static ecran::widgets::Window* w = [] {
        auto* win = new ecran::widgets::Window();
        win->resize(1270, 700);
        auto* central = new QWidget();
        new QVBoxLayout(central);
        win->setCentralWidget(central);
        return win;
    }();
    return w;
}

void ScreenTest::Type(QWidget* target, const QString& text) {
    QTest::keyClicks(target, text);
}

}  // namespace ecrans_test
