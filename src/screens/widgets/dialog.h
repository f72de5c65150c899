#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ecran::widgets {

// A window-modal dialog drawn as an overlay on the main window: frameless, with
// its title inside. It hands every key it receives to the main window's key
// handler (which the dialog functions replace while it is open) and closes only
// through Hide, which runs the on-closed action once and disposes of it.
class KeyDialog : public QDialog {
public:
    KeyDialog(QWidget* parent, const QString& title);

    // Shows it over its window without blocking (no nested event loop).
    void Show();
    // Hides it (once): then runs the on-closed action.
    void Hide();
    bool IsHidden() const { return hidden_; }
    void SetOnClosed(std::function<void()> action) { onClosed_ = std::move(action); }

    // Tests and pictures: the layout under the title.
    QVBoxLayout* Body() const { return body_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}
    void done(int) override { Hide(); }
    // Runs after the on-closed action.
    virtual void AfterHidden() {}
    // Whether the dialog blocks its window and takes the keyboard when shown.
    virtual bool OwnsKeyboard() const { return true; }

private:
    QVBoxLayout* body_;
    std::function<void()> onClosed_;
    bool hidden_ = false;
};

// An information or error dialog: an icon, the message and one button.
class MessageDialog : public KeyDialog {
public:
    MessageDialog(QWidget* parent, const QString& title, const QString& message, const char* iconName);
    void SetDismissText(const QString& text);
    QPushButton* Button() const { return button_; }
    QLabel* Message() const { return message_; }

private:
    QLabel* message_;
    QPushButton* button_;
};

// A question: the message centred above a dismiss and a confirm button. Any
// hiding reports a no to the answer callback after the on-closed action; the
// confirm button hides it and reports a yes.
class ConfirmDialog : public KeyDialog {
public:
    ConfirmDialog(QWidget* parent, const QString& title, const QString& message, const QString& dismiss,
                  const QString& confirm, std::function<void(bool)> answer);
    QPushButton* DismissButton() const { return dismiss_; }
    QPushButton* ConfirmButton() const { return confirm_; }
    QLabel* Message() const { return message_; }

protected:
    void AfterHidden() override;

private:
    QLabel* message_;
    QPushButton* dismiss_;
    QPushButton* confirm_;
    std::function<void(bool)> answer_;
    bool reply_ = false;
};

// The loading dialog: its message above an endless progress bar, no buttons.
// It takes neither the keyboard nor the activation: the window keeps both, but
// while it shows no key and no click reaches the window's widgets or its key
// handler, the windows open over it when it was shown, or the dialog itself, so
// nothing starts behind it.
class LoadingBox : public KeyDialog {
public:
    LoadingBox(QWidget* parent, const QString& message);
    QLabel* Message() const { return message_; }

protected:
    bool OwnsKeyboard() const override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the object is the window, this dialog, a window behind it, or
    // one of their widgets.
    bool Behind(const QObject* target) const;

    QLabel* message_;
    std::vector<QPointer<QWidget>> behind_;
};

// A modal pop-up holding a caller's container; the caller sizes, shows (open)
// and hides it. Escape does not close it.
class ModalPopup : public QDialog {
public:
    ModalPopup(QWidget* parent, QWidget* content);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
};

}  // namespace ecran::widgets
