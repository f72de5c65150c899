#pragma once

#include <Qt>

class QWidget;

namespace screensupport {

// Where a key typed now goes: the focused widget, else the active window.
QWidget* KeyTarget();

// Presses and releases a key as a cashier would: on the focused widget, else on
// the active window, else on the fallback.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* fallback = nullptr);

}  // namespace screensupport
