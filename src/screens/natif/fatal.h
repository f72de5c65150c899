#pragma once

#include <string>

#include "support/error.h"

class QApplication;

namespace natif {

class MainWindow;

// The critical-error page: replaces the window's content with the message and
// the failure, shows the window and runs the event loop. "Fermer", like the
// window's own close button, ends the process with exit code 1; never returns.
[[noreturn]] void ShowFatalError(QApplication& app, MainWindow& win, const std::string& userMessage,
                                 const support::Error& technicalErr);

}  // namespace natif
