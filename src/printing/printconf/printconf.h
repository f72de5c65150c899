#pragma once

#include <string>
#include <vector>

#include "core/cfg/preferences.h"
#include "support/error.h"

// Printer profiles and the printing settings the print operations work with.
namespace printconf {

// One way of driving a receipt printer: the character table sent with ESC t and
// the single-byte character set its text is encoded in.
struct PrinterProfile {
    std::string Name;
    int EscCodePage = 0;  // 0..255
    std::string Encoding;

    bool operator==(const PrinterProfile&) const = default;
};

// The fixed profiles; the first is the default.
const std::vector<PrinterProfile>& Profiles();
std::vector<std::string> ProfileNames();
const PrinterProfile& DefaultProfile();
// The profile named exactly so (case and spaces count), else the default.
const PrinterProfile& GetProfileByName(const std::string& name);
inline const PrinterProfile& resolveProfile(const std::string& name) {
    return GetProfileByName(name);
}

// A print asked with no printer chosen in the settings.
inline const support::Error ErrNoPrinter = support::Error::New(
    "Erreur lors de l'impression du ticket :\nMerci de sélectionner une imprimante dans vos paramètres");

// The printing settings copied from the preferences, as one consistent set.
struct Settings {
    std::string selectedPrinter;  // empty: no printer chosen
    bool printTicket = false;
    bool confirmBeforePrint = false;
    int printBudgetAndDate = 0;  // > 0 the budget, > 1 also the "Avant le" date
    int numberOfPrints = 0;      // copies; 0 or less prints nothing
    std::string format;
    int charsPerLine = 0;
    PrinterProfile profile = DefaultProfile();

    static Settings FromPreferences(const cfg::Preferences& prefs);
};

}  // namespace printconf
