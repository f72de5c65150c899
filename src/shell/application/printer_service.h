#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/metier/records.h"
#include "support/error.h"

namespace cfg {
struct Preferences;
}

namespace application {

// Where the printer list read at start stands: asked, read, or not read (the
// print server failed or did not answer in time; the list stays empty).
enum class PrinterListState { Pending, Listed, Failed };

// The printing service as the screens see it.
class PrinterService {
public:
    virtual ~PrinterService() = default;

    virtual std::vector<std::string> GetAvailablePrinters() = 0;
    virtual PrinterListState PrinterListStatus() { return PrinterListState::Listed; }
    // Runs fn once the printer list is read or known to be unreadable: on the
    // task that read it, or at once when that is already so.
    virtual void OnPrinterList(std::function<void()> fn) { fn(); }
    virtual support::Error PrintA4(const metier::Ticket& ticket) = 0;
    virtual support::Error PrintTest(const std::string& printer, const std::string& format, int charsPerLine,
                                     int budgetDate, bool isRemisePourcent, const std::string& profileName) = 0;
    virtual support::Error PrintTicket(const metier::Ticket& ticket) = 0;
    virtual support::Error PrintVeryLongA4Test(const std::string& printer) = 0;
    virtual void UpdateInstance(const cfg::Preferences& prefs) = 0;
};

}  // namespace application
