/*
 * Finds the widget that would receive a key now and sends it a simulated click of that key.
 */
#include "screensupport/keys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace screensupport {

QWidget* KeyTarget() {
    if (QWidget* w = QApplication::focusWidget()) {
        return w;
    }
    return QApplication::activeWindow();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* fallback) {
    QWidget* target = KeyTarget();
    if (target == nullptr) {
        target = fallback;
    }
    // With no target at all, the key is dropped without an error.
    if (target != nullptr) {
        QTest::keyClick(target, key, modifiers);
    }
}

}  // namespace screensupport
