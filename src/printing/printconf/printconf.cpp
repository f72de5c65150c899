/*
 * Holds the fixed table of printer profiles and builds the print settings from the preferences,
 * looking the profile up by name so that an unknown name still gives a usable one.
 */
#include "printing/printconf/printconf.h"

namespace printconf {

const std::vector<PrinterProfile>& Profiles() {
    // The table is static and const, so references to its entries stay valid after the call. Its
    // order matters: moving another entry to the front changes the default.
    static const std::vector<PrinterProfile> profiles = {
        {"Epson TM-T20 compatible", 40, "iso8859-15"},
        {"Epson TM-T88 compatible", 16, "windows1252"},
        {"Euro compatible", 19, "cp858"},
        {"Munbyn compatible", 6, "windows1252"},
    };
    return profiles;
}

std::vector<std::string> ProfileNames() {
    std::vector<std::string> names;
    for (const auto& p : Profiles()) {
        names.push_back(p.Name);
    }
    return names;
}

const PrinterProfile& DefaultProfile() {
    // front() requires the table to keep at least one entry.
    return Profiles().front();
}

const PrinterProfile& GetProfileByName(const std::string& name) {
    for (const auto& p : Profiles()) {
        if (p.Name == name) {
            return p;
        }
    }
    return DefaultProfile();
}

Settings Settings::FromPreferences(const cfg::Preferences& prefs) {
    Settings s;
    s.selectedPrinter = prefs.Printer;
    s.printTicket = prefs.PrintTicket;
    s.confirmBeforePrint = prefs.ConfirmPrint;
    s.printBudgetAndDate = prefs.PrintBudgetDate;
    s.numberOfPrints = prefs.NbPrints;
    s.format = prefs.TicketFormat;
    s.charsPerLine = prefs.CharsPerLine;
    s.profile = resolveProfile(prefs.PrinterProfile);
    return s;
}

}  // namespace printconf
