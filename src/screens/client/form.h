#pragma once

#include <memory>

#include "shell/application/event.h"

class QPushButton;
class QWidget;

namespace ecran::widgets {
class CustomEntry;
}

// The screen parts of the client step (the record module of the sale core is
// `client`; the screen's parts live under `ecran`).
namespace ecran::client {

// The search form with its logout button.
struct FormUI {
    widgets::CustomEntry* ClientInput = nullptr;  // "clientCE"; Escape there logs out
    QPushButton* SearchButton = nullptr;          // "Chercher", disabled while the entry is empty
    QPushButton* LogoutButton = nullptr;          // "Déconnexion   (esc)"
    QWidget* Form = nullptr;                      // "Client" with the entry, then "Chercher"
    QWidget* clientContainer = nullptr;           // the finished search form
};

// Builds the form on the first call; later calls return it as it is. GUI thread.
FormUI& GetForm(std::shared_ptr<application::EventChan> ec);

// The logout action (the logout button, Escape on the client screen): asks
// first when the sale core has a warning, then empties the session's user and
// point of sale and sends "toLogin".
void Logout();

}  // namespace ecran::client
