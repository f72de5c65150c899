#include "screens/widgets/window.h"

#include <QKeyEvent>
#include <QPointer>

namespace ecran::widgets {

namespace {
QPointer<Window> mainWindow;
}

Window::Window(QWidget* parent) : QMainWindow(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Window::TypedKey(QKeyEvent* event) {
    // A copy: the handler may replace itself while it runs.
    KeyHandler handler = onTypedKey_;
    if (handler) {
        handler(event);
    }
}

void Window::keyPressEvent(QKeyEvent* event) {
    TypedKey(event);
    event->accept();
}

void SetMainWindow(Window* window) {
    mainWindow = window;
}

Window* MainWindow() {
    return mainWindow.data();
}

QWidget* Focused(QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    QWidget* w = window->focusWidget();
    return w == window ? nullptr : w;
}

void Unfocus(QWidget* window) {
    if (window != nullptr) {
        window->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace ecran::widgets
