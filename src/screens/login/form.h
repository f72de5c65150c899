#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "shell/application/event.h"

class QLineEdit;
class QPushButton;

namespace ecran::widgets {
class CustomEntry;
}

// The login form: user name, password, "Quitter" and "Connecter".
namespace login {

struct Form {
    ecran::widgets::CustomEntry* Usernamefield = nullptr;  // "userCE"
    QLineEdit* Passwordfield = nullptr;                    // masks what is typed
    QPushButton* Connectbutton = nullptr;
    QPushButton* Quitbutton = nullptr;
    // The finished form, none until built; built again when the window that
    // held it went (a test's window, one per test).
    QPointer<QWidget> container;
};

// Builds the form on the first call; later calls empty both entries and give the
// focus back to the user name. GUI thread only.
Form& GetForm(QWidget* win, std::shared_ptr<application::EventChan> ec);

}  // namespace login
