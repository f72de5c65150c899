#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/cfg/preferences.h"
#include "shell/application/event.h"
#include "shell/application/printer_service.h"
#include "support/chan.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QComboBox;
class QVBoxLayout;
class QWidget;

namespace ecran::widgets {
class CustomEntry;
class Window;
}  // namespace ecran::widgets

// The payment screen: the column where the cashier records the client's
// payments, and "F8 TERMINER" that finishes the sale.
namespace ecran::ticket {

struct ticketUI {
    widgets::CustomEntry* PaiementEntry = nullptr;  // "paieCE"
    QComboBox* ModePaiementSelect = nullptr;
    QLabel* RestantDuValue = nullptr;
    QLabel* Rendu = nullptr;
    QWidget* renduLine = nullptr;
    QLabel* SoldeValue = nullptr;
    QVBoxLayout* paiementList = nullptr;
    QWidget* paiementListWidget = nullptr;
    QWidget* paiementsContainer = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* TerminerBtn = nullptr;
    QPushButton* Retour = nullptr;
    QWidget* container = nullptr;
};

// The column, none until first built. GUI thread.
extern ticketUI* TicketZone;

struct Deps {
    widgets::Window* window = nullptr;
    std::shared_ptr<application::EventChan> events;
    std::shared_ptr<application::PrinterService> printer;
    std::shared_ptr<cfg::Preferences> prefs;
    support::Chan<std::string>* numPadChan = nullptr;
};

struct Panel {
    QWidget* column = nullptr;
    QPushButton* retour = nullptr;
};

// The column and "Retour": built on the first call, prepared for a new showing
// (update) on later ones. GUI thread.
Panel Get(const Deps& deps);
// Prepares the screen for a new showing.
void update();
void setModesPaiement(const cfg::Preferences& prefs);
void updatePaiementList();
void updateRendu();
// Submits an amount text in the selected mode (Enter, the pad's "E", the add button).
void SubmitPaiement(const std::string& montant);
// The amount entry's key hook: F8 taps TERMINER while shown, Escape the cancel-sale button.
void HandleKeys(QKeyEvent* event);
// The window's key map while the screen is shown: F6 parks the sale (tapWait)
// unless a sale is being finished, the other keys go to HandleKeys.
void HandleWindowKey(QKeyEvent* event, const std::function<void()>& tapWait);

// "F8 TERMINER": starts the finishing task unless the button is disabled.
void TapTerminer();
// Whether a finishing task runs now; the screen's other actions wait for it.
bool Finishing();

}  // namespace ecran::ticket
