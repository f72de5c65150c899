#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "shell/application/event.h"

namespace ecran::widgets {
class KeyDialog;
class Window;
}  // namespace ecran::widgets

// What the payment screen's tests share: one main window and an event channel
// whose events are recorded.
namespace ticket_test {

// The main window of the dialogs, built on the first call with the theme.
ecran::widgets::Window* MainWindow();

// Shows the main window and activates it, as a window manager does when a
// pop-up over it closes (offscreen nothing does, so a test would otherwise
// start where the one before left no window active); gives whether it became
// the active window within the usual deadline.
bool ActivateMainWindow();

// The screen's event channel; a reader takes every event and records its kind.
std::shared_ptr<application::EventChan> Events();
std::vector<std::string> EventKinds();
void ClearEvents();

// The visible dialog (question, message or loading) whose message contains the
// text, waited for up to the usual deadline; none when it did not come.
ecran::widgets::KeyDialog* WaitDialog(const QString& text);
// Whether such a dialog is visible now.
bool DialogShown(const QString& text);
// Hides every dialog left open.
void HideDialogs();

}  // namespace ticket_test
