/*
 * Builds the till's message, question and loading dialogs and hands their showing to the GUI
 * thread, so that worker threads can ask for them. A message or question bound to the window first
 * notes its focus and takes its keys, and gives both back through the on-closed action. Message
 * dialogs share one path, showMessage; questions go through NewConfirm, which lets a single answer
 * reach the caller. The loading dialog takes no keys and is kept in one shared pointer, so that a
 * later call can hide it.
 */
#include "screens/widgets/dialogs.h"

#include <mutex>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "core/beep/beep.h"
#include "core/cfg/preferences.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/gui.h"
#include "screens/widgets/window.h"
#include "support/log.h"
#include "support/utf8.h"

namespace ecran::widgets {

namespace {

// Turns null by itself once the hidden dialog is deleted. It has no lock, so it belongs to the GUI
// thread.
QPointer<KeyDialog> loadingDialog;

// Guards errorTone, which may be replaced on one thread while another is about to play it.
std::mutex toneLock;
std::function<void()> errorTone;

void PlayErrorTone() {
    // The tone is copied under the lock and run outside it: a tone that calls SetErrorTone would
    // otherwise block on the mutex its own thread holds.
    std::function<void()> tone;
    {
        std::lock_guard lk(toneLock);
        tone = errorTone;
    }
    if (tone) {
        tone();
    } else {
        beep::Play(cfg::GetVolume());
    }
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Notes the focused widget of the window and takes the focus away; the restorer
// gives it back only when nothing has the focus by then. An entry whose text was
// selected gets that selection back too (a line edit drops it when it loses the
// focus), unless its text or selection changed meanwhile: the text selected
// before a dialog is replaced by the next typing after it.
std::function<void()> saveFocus(Window* window) {
    QPointer<QWidget> had = Focused(window);
    QString text;
    // Stays -1 when no text was selected; the restorer then gives back the focus alone.
    int selStart = -1;
    int selLength = 0;
    if (auto* entry = qobject_cast<QLineEdit*>(had.data()); entry && entry->hasSelectedText()) {
        text = entry->text();
        selStart = entry->selectionStart();
        selLength = static_cast<int>(entry->selectedText().size());
    }
    Unfocus(window);
    QPointer<Window> win = window;
    return [had, win, text, selStart, selLength] {
        if (had.isNull() || win.isNull() || Focused(win) != nullptr) {
            return;
        }
        had->setFocus(Qt::OtherFocusReason);
        auto* entry = qobject_cast<QLineEdit*>(had.data());
        if (entry && selStart >= 0 && !entry->hasSelectedText() && entry->text() == text) {
            entry->setSelection(selStart, selLength);
        }
    };
}

// The dialog takes the window's keys; the step made here gives them back, at
// most once. Whatever screen is composed beneath the dialog meanwhile, the keys
// stay the dialog's until then.
std::function<void()> takeKeys(Window* window, KeyHandler handler) {
    // Shared by all copies of the returned step, so a call from the key handler and another from
    // the on-closed action give the keys back once.
    auto restored = std::make_shared<bool>(false);
    QPointer<Window> win = window;
    const int owner = window->TakeKeys(std::move(handler));
    return [restored, win, owner] {
        if (*restored) {
            return;
        }
        *restored = true;
        if (win) {
            win->GiveKeysBack(owner);
        }
    };
}

// O and Escape hide the dialog just as its button does. The keys and the focus are back before the
// follow-up action runs, so that action can open another dialog, which then notes the restored
// focus as its own starting point.
void bindDismissKeys(Window* window, MessageDialog* dialog, std::function<void()> after) {
    auto restoreFocus = saveFocus(window);
    dialog->SetDismissText(QStringLiteral("OK (O)"));
    QPointer<MessageDialog> d = dialog;
    auto restoreHandler = takeKeys(window, [d](QKeyEvent* event) {
        if ((event->key() == Qt::Key_O || event->key() == Qt::Key_Escape) && d) {
            d->Hide();
        }
    });
    dialog->SetOnClosed([restoreHandler, restoreFocus, after = std::move(after)] {
        restoreHandler();
        restoreFocus();
        if (after) {
            after();
        }
    });
}

void bindDialogKeys(Window* window, ConfirmDialog* dialog, const std::function<void(bool)>& answer) {
    auto restoreFocus = saveFocus(window);
    QPointer<ConfirmDialog> d = dialog;
    // The key handler gives the keys back itself, before the answer.
    auto giveBack = std::make_shared<std::function<void()>>();
    // The handler needs the step that takeKeys returns only afterwards, so it holds a shared slot
    // filled in below. Capturing the slot's content by value would copy a still empty function,
    // and calling that throws.
    auto restoreHandler = takeKeys(window, [d, giveBack, answer](QKeyEvent* event) {
        const int key = event->key();
        if (key != Qt::Key_O && key != Qt::Key_N && key != Qt::Key_Escape) {
            return;
        }
        (*giveBack)();
        // With O, the caller gets true here; Hide then runs the on-closed action, where the keys
        // are already back and only the focus is restored, and finally reports the dialog's
        // default no, which NewConfirm's one-answer guard drops. Hiding before answering would let
        // that no win.
        answer(key == Qt::Key_O);
        // The answer is the caller's code and may have destroyed the dialog.
        if (d) {
            d->Hide();
        }
    });
    *giveBack = restoreHandler;
    dialog->SetOnClosed([restoreHandler, restoreFocus] {
        restoreHandler();
        restoreFocus();
    });
}

// Builds and shows an error or information dialog on the GUI thread.
bool showMessage(QString title, QString message, const char* icon, bool tone, std::function<void()> after) {
    bool posted = RunOnGui([title, message, icon, tone, after = std::move(after)]() mutable {
        Window* window = MainWindow();
        if (window == nullptr) {
            support::log::Printf("dialogue sans fenêtre principale : %s", message.toStdString());
            // The follow-up still runs without a dialog, otherwise a thread waiting in
            // ShowWaitingError would never wake.
            if (after) {
                after();
            }
            return;
        }
        auto* dialog = new MessageDialog(window, title, message, icon);
        // Bound before Show, because showing moves the activation and the focus that must be noted
        // first.
        bindDismissKeys(window, dialog, std::move(after));
        if (tone) {
            PlayErrorTone();
        }
        dialog->Show();
    });
    if (!posted) {
        support::log::Printf("dialogue sans application : %s", message.toStdString());
    }
    // False means that the follow-up action will not run; ShowWaitingError relies on this to skip
    // its wait.
    return posted;
}

QString ErrorText(const support::Error& err) {
    return Q(support::utf8::UpperFirst(err.message()));
}

}  // namespace

// Alone among the message functions here, this one sounds the error tone.
void ShowError(const support::Error& err) {
    showMessage(QStringLiteral("Erreur"), ErrorText(err), "error", true, nullptr);
}

void ShowErrorWithCallback(const support::Error& err, std::function<void()> after) {
    showMessage(QStringLiteral("Erreur"), ErrorText(err), "error", false, std::move(after));
}

void ShowWaitingError(const support::Error& err) {
    if (IsGuiThread()) {
        // Waiting here would stop the very loop that must close the dialog.
        ShowErrorWithCallback(err, nullptr);
        return;
    }
    auto done = std::make_shared<support::Chan<bool>>(0);
    // Closing the channel is the wake-up signal; no value is sent. The callback shares ownership
    // of the channel with the waiting thread.
    if (showMessage(QStringLiteral("Erreur"), ErrorText(err), "error", false, [done] { done->Close(); })) {
        done->Recv();
    }
}

void ShowInfo(const std::string& title, const std::string& message) {
    showMessage(Q(title), Q(message), "info", false, nullptr);
}

void ShowInfoWithCallback(const std::string& title, const std::string& message, std::function<void()> after) {
    showMessage(Q(title), Q(message), "info", false, std::move(after));
}

ConfirmDialog* NewConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                          const std::string& confirm, std::function<void(bool)> callback, Window* window) {
    // Shared by the copies held by the dialog and by the key handler. It is set before the
    // callback runs, so an answer arriving during the callback is dropped too.
    auto answered = std::make_shared<bool>(false);
    std::function<void(bool)> once = [answered, callback = std::move(callback)](bool yes) {
        if (*answered) {
            return;
        }
        *answered = true;
        if (callback) {
            callback(yes);
        }
    };
    auto* dialog = new ConfirmDialog(window, Q(title), Q(message), Q(dismiss), Q(confirm), once);
    // Without a window there are no keys to take, and only the buttons answer.
    if (window != nullptr) {
        bindDialogKeys(window, dialog, once);
    }
    return dialog;
}

void ShowConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                 const std::string& confirm, std::function<void(bool)> callback) {
    // The task captures copies, so the callback is still usable below when posting fails. Both
    // failure paths answer no, so a caller waiting for a reply gets one.
    bool posted = RunOnGui([=] {
        Window* window = MainWindow();
        if (window == nullptr) {
            support::log::Printf("question sans fenêtre principale : %s", message);
            if (callback) {
                callback(false);
            }
            return;
        }
        NewConfirm(title, message, dismiss, confirm, callback, window)->Show();
    });
    if (!posted) {
        support::log::Printf("question sans application : %s", message);
        if (callback) {
            callback(false);
        }
    }
}

std::shared_ptr<support::Chan<bool>> ShowWaitingConfirm(const std::string& title, const std::string& message,
                                                        const std::string& dismiss, const std::string& confirm) {
    // Room for one answer lets TrySend keep it even when nobody is receiving yet, without holding
    // up the GUI thread. Waiting for it on the GUI thread would stop the loop that delivers the
    // click or key.
    auto answers = std::make_shared<support::Chan<bool>>(1);
    ShowConfirm(title, message, dismiss, confirm, [answers](bool yes) { answers->TrySend(yes); });
    return answers;
}

void ShowLoading(const std::string& message) {
    RunOnGui([message] {
        // The previous dialog is replaced, not counted: after two ShowLoading calls, one
        // HideLoading ends the loading display.
        if (loadingDialog) {
            loadingDialog->Hide();
        }
        auto* dialog = new LoadingBox(MainWindow(), Q(message));
        loadingDialog = dialog;
        dialog->Show();
    });
}

void HideLoading() {
    RunOnGui([] {
        // A dialog already hidden may still be here until its deferred deletion; a second Hide on
        // it does nothing.
        if (loadingDialog) {
            loadingDialog->Hide();
        }
    });
}

KeyDialog* LoadingDialog() {
    return loadingDialog.data();
}

QDialog* NewModal(QWidget* content) {
    return new ModalPopup(MainWindow(), content);
}

// An empty function brings back the beep at the configured volume.
void SetErrorTone(std::function<void()> tone) {
    std::lock_guard lk(toneLock);
    errorTone = std::move(tone);
}

}  // namespace ecran::widgets
