#pragma once

#include <functional>
#include <vector>

#include <QMainWindow>

class QKeyEvent;

namespace ecran::widgets {

// A key handler: receives a key press.
using KeyHandler = std::function<void(QKeyEvent*)>;

// The application's main window, with one replaceable handler for the keys that
// no widget takes (a focused widget that ignores a key lets it reach the window).
//
// Two kinds of handlers: the screen's, set by each screen as it is composed, and
// those of the dialogs that own the keyboard. A dialog takes the keys when it is
// built and gives them back when it closes; while it is open the screen may be
// rebuilt beneath it and set its own handler, which then comes into force when
// the last dialog gives the keys back. Dialogs opened one over another stack:
// the newest one has the keys.
class Window : public QMainWindow {
public:
    explicit Window(QWidget* parent = nullptr);

    // The screen's handler (none: the screen has no key map).
    void SetOnTypedKey(KeyHandler handler) { screenHandler_ = std::move(handler); }
    // The handler in force: the newest dialog's, else the screen's.
    const KeyHandler& OnTypedKey() const;
    // A dialog takes the keys; the number given back identifies it to GiveKeysBack.
    int TakeKeys(KeyHandler handler);
    // That dialog lets the keys go (once it is gone, the next one down has them).
    void GiveKeysBack(int owner);
    // Hands the key to the handler in force, when there is one.
    void TypedKey(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Gives the activation back to the error, information or question dialog
    // that blocks the window, when the window manager activated the window
    // beneath it (a click beside the dialog).
    void changeEvent(QEvent* event) override;

private:
    struct Owner {
        int id;
        KeyHandler handler;
    };
    KeyHandler screenHandler_;
    std::vector<Owner> owners_;
    int lastOwner_ = 0;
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
