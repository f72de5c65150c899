#pragma once

#include <functional>

#include <QMainWindow>

class QKeyEvent;

namespace ecran::widgets {

// A key handler: receives a key press.
using KeyHandler = std::function<void(QKeyEvent*)>;

// The application's main window, with one replaceable handler for the keys that
// no widget takes (a focused widget that ignores a key lets it reach the window).
// Dialogs that own the keyboard put their own handler in place and give the
// earlier one back when they close.
class Window : public QMainWindow {
public:
    explicit Window(QWidget* parent = nullptr);

    void SetOnTypedKey(KeyHandler handler) { onTypedKey_ = std::move(handler); }
    const KeyHandler& OnTypedKey() const { return onTypedKey_; }
    // Hands the key to the current handler, when there is one.
    void TypedKey(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    KeyHandler onTypedKey_;
};

// The window every dialog is put on; set once by the main window's set-up.
void SetMainWindow(Window* window);
Window* MainWindow();

// The widget that has the focus in the window, or none (the window itself
// holding the focus counts as none).
QWidget* Focused(QWidget* window);
// Takes the focus away from every widget of the window (the window keeps it,
// so that Qt gives it to no child when the window is activated again).
void Unfocus(QWidget* window);

}  // namespace ecran::widgets
