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

const KeyHandler& Window::OnTypedKey() const {
    return owners_.empty() ? screenHandler_ : owners_.back().handler;
}

int Window::TakeKeys(KeyHandler handler) {
    owners_.push_back(Owner{++lastOwner_, std::move(handler)});
    return lastOwner_;
}

void Window::GiveKeysBack(int owner) {
    std::erase_if(owners_, [owner](const Owner& o) { return o.id == owner; });
}

void Window::TypedKey(QKeyEvent* event) {
    // A copy: the handler may give the keys back or replace itself while it runs.
    KeyHandler handler = OnTypedKey();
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
