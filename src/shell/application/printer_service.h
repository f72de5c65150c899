#pragma once

#include <string>
#include <vector>

#include "core/metier/records.h"
#include "support/error.h"

namespace cfg {
struct Preferences;
}

namespace application {

// The printing service as the screens see it.
class PrinterService {
public:
    virtual ~PrinterService() = default;

    virtual std::vector<std::string> GetAvailablePrinters() = 0;
    virtual support::Error PrintA4(const metier::Ticket& ticket) = 0;
    virtual support::Error PrintTest(const std::string& printer, const std::string& format, int charsPerLine,
                                     int budgetDate, bool isRemisePourcent, const std::string& profileName) = 0;
    virtual support::Error PrintTicket(const metier::Ticket& ticket) = 0;
    virtual support::Error PrintVeryLongA4Test(const std::string& printer) = 0;
    virtual void UpdateInstance(const cfg::Preferences& prefs) = 0;
};

}  // namespace application
