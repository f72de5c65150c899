#include "screens/widgets/window.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>

namespace ecran::widgets {

namespace {

QPointer<Window> mainWindow;

// The open dialog or pop-up that blocks the window (one modal to the whole
// application, or to the window or to one of its dialogs), else none.
QWidget* BlockingModal(const QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (qobject_cast<QDialog*>(modal) == nullptr || modal == window || !modal->isVisible()) {
        return nullptr;
    }
    if (modal->windowModality() == Qt::ApplicationModal) {
        return modal;
    }
    for (QWidget* parent = modal->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (parent->window() == window) {
            return modal;
        }
    }
    return nullptr;
}

}  // namespace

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

void Window::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) {
        return;
    }
    // A window manager activates the window clicked on even while a modal
    // dialog blocks it; the toolkit then drops every key the window gets, and
    // the keyboard would stay dead until the dialog is clicked. The dialog is
    // activated again, after the activation change has run its course.
    QPointer<QWidget> modal = BlockingModal(this);
    if (modal.isNull()) {
        return;
    }
    QPointer<Window> self = this;
    QMetaObject::invokeMethod(
        this,
        [self, modal] {
            if (self && modal && self->isActiveWindow() && BlockingModal(self) == modal.data()) {
                modal->activateWindow();
            }
        },
        Qt::QueuedConnection);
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
