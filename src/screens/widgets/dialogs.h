#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/chan.h"
#include "support/error.h"

class QDialog;
class QWidget;

namespace ecran::widgets {

class ConfirmDialog;
class KeyDialog;
class Window;

// The dialogs every screen reports through. They are put on the main window
// (SetMainWindow). Every Show function may be called from any thread: off the
// GUI thread the dialog is posted to it and the caller does not wait for it
// (ShowWaitingError excepted). While an error, information or question dialog
// is open it owns the keyboard: its key handler replaces the window's and the
// focused widget loses the focus; both come back when it closes.

// Error dialog with the error's text (first letter upper-cased) and the error
// tone; O or Escape closes it.
void ShowError(const support::Error& err);
// The same dialog without the tone; after runs on the GUI thread once it closed.
void ShowErrorWithCallback(const support::Error& err, std::function<void()> after);
// ShowErrorWithCallback, then blocks the calling task until the dialog closed.
// Never blocks the GUI thread: called there, it shows the dialog and returns.
void ShowWaitingError(const support::Error& err);

void ShowInfo(const std::string& title, const std::string& message);
void ShowInfoWithCallback(const std::string& title, const std::string& message, std::function<void()> after);

// A question dialog on the window with its keys bound (O: yes; N or Escape: no),
// not shown. The answer callback runs exactly once per dialog. GUI thread only.
ConfirmDialog* NewConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                          const std::string& confirm, std::function<void(bool)> callback, Window* window);
// NewConfirm on the main window, shown.
void ShowConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                 const std::string& confirm, std::function<void(bool)> callback);
// ShowConfirm whose answer lands on the returned one-slot channel; returns at once.
std::shared_ptr<support::Chan<bool>> ShowWaitingConfirm(const std::string& title, const std::string& message,
                                                        const std::string& dismiss, const std::string& confirm);

// Hides the loading dialog shown before, then shows a new one titled
// "Chargement" with the message over an endless progress bar. While it shows,
// the window takes no key and no click.
void ShowLoading(const std::string& message);
// Hides the loading dialog shown last, when there is one.
void HideLoading();
// The loading dialog shown last, while it exists (GUI thread).
KeyDialog* LoadingDialog();

// A modal pop-up over the main window holding the container; neither sized
// nor shown. GUI thread only.
QDialog* NewModal(QWidget* content);

// The error tone of ShowError; by default beep::Play at the saved volume.
// Tests replace it so that no sound device is needed.
void SetErrorTone(std::function<void()> tone);

}  // namespace ecran::widgets
