#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "shell/application/printer_service.h"
#include "support/error.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class QWidget;

namespace ecran::widgets {
class CustomEntry;
}

// The tabs of the settings pop-up: each control writes the live preferences
// record the moment it changes; the pop-up's buttons decide whether the record
// is then saved or put back.
namespace ecran::param {

// The placeholder of the selects.
inline constexpr const char* SelectOne = "(Select one)";
inline constexpr const char* NoPrinter = "Aucune imprimante détectée";
inline constexpr const char* ChoosePrinter = "Choisissez une imprimante";
// What the Ticket tab says while the printer list is read, and when it could not be.
inline constexpr const char* PrintersPending = "Recherche des imprimantes…";
inline constexpr const char* PrintServerSilent = "Le serveur d'impression ne répond pas";

// The proxy form of the Technique tab.
struct ProxyFormUI {
    widgets::CustomEntry* addrEntry = nullptr;
    widgets::CustomEntry* portEntry = nullptr;
    widgets::CustomEntry* userEntry = nullptr;
    widgets::CustomEntry* passEntry = nullptr;
    QWidget* formContainer = nullptr;
};

// Every control of the four tabs (built once per process).
struct ParamsUI {
    QWidget* generalSettings = nullptr;
    QWidget* affichageSettings = nullptr;
    QWidget* ticketSettings = nullptr;
    QWidget* techniqueSettings = nullptr;
    QTabWidget* appTab = nullptr;
    // Général
    QCheckBox* remiseCheck = nullptr;
    widgets::CustomEntry* caisseNumValue = nullptr;
    QComboBox* defaultPaiementSelect = nullptr;
    QCheckBox* preFillEncaissCheck = nullptr;
    QCheckBox* forceModePaiementCheck = nullptr;
    // Affichage & Son
    QSlider* volumeSlider = nullptr;  // tenths: 0 to 10
    QLabel* volumeCaption = nullptr;
    QCheckBox* fullScreenCheck = nullptr;
    QSlider* policeSlider = nullptr;
    QLabel* policeCaption = nullptr;
    QComboBox* colorSelect = nullptr;
    QComboBox* themeSelect = nullptr;
    // Ticket
    std::vector<std::string> availablePrinters;
    std::map<std::string, int> budgetDateOptions;
    std::map<int, std::string> budgetDateReverseOptions;
    QCheckBox* emailCheck = nullptr;
    QCheckBox* printTicketCheck = nullptr;
    QCheckBox* confirmBeforePrintCheck = nullptr;
    QComboBox* selectPrinter = nullptr;
    QLabel* printerStatus = nullptr;  // under the printer select, while the list is not there
    widgets::CustomEntry* numberOfPrintsEntry = nullptr;
    QComboBox* ticketFormatSelect = nullptr;
    QSlider* charsPerLineSlider = nullptr;
    QLabel* charsPerLineCaption = nullptr;
    QComboBox* printBudgetAndDateSelect = nullptr;
    QComboBox* printerProfileSelect = nullptr;
    QPushButton* testPrintBtn = nullptr;
    QWidget* ticketPrinterOptionsContainer = nullptr;  // characters per line and profile
    QWidget* selectPrinterContainer = nullptr;
    QWidget* ticketFormatContainer = nullptr;
    QWidget* nbOfPrintsContainer = nullptr;
    QWidget* printBudgetDateContainer = nullptr;
    // Technique
    QLabel* dataPathValue = nullptr;
    QLabel* configPathValue = nullptr;
    widgets::CustomEntry* timeoutValue = nullptr;
    ProxyFormUI proxyUI;
    QToolButton* menuBtn = nullptr;
    QMenu* actionMenu = nullptr;
};

// What the tabs work on; the record and the service live as long as the process.
struct Deps {
    QWidget* win = nullptr;
    metier::Session* session = nullptr;
    std::shared_ptr<application::PrinterService> printer;
    std::shared_ptr<cfg::Preferences> prefs;
};

// The tab container: built at the first call, set again from the session, the
// printing service and the record at every later one. GUI thread only.
QTabWidget* Get(const Deps& deps);
// The controls, for the pop-up and the tests; null before the first Get.
const ParamsUI* UI();

// Runs the submit actions of the entries that have one (the proxy entries and
// the time-out) with their current texts, so that a value typed without Enter
// is taken. At the first text refused it stops: that entry is shown, focused
// with its text selected, the error is shown and returned; the pop-up saves
// nothing then.
support::Error SubmitPending();

// How the Technique tab restarts the till (the real restart by default; tests
// replace it).
using Restarter = std::function<support::Error()>;
void SetRestarterForTest(Restarter restart);
// How the Technique tab asks for a folder: chosen gets the folder, on the GUI
// thread, unless the cashier cancels (the toolkit's picker by default).
using FolderPicker = std::function<void(QWidget* win, std::function<void(const std::string&)> chosen)>;
void SetFolderPickerForTest(FolderPicker picker);

}  // namespace ecran::param
