#pragma once

#include "core/cfg/preferences.h"
#include "printing/printer/service.h"
#include "shell/application/printer_service.h"

namespace natif {

// The printing service as the screens use it, over a printing service of its
// own built from the preferences and the given backends.
class PrintingService final : public application::PrinterService {
public:
    PrintingService(const cfg::Preferences& prefs, printer::Backends backends);

    std::vector<std::string> GetAvailablePrinters() override;
    application::PrinterListState PrinterListStatus() override;
    void OnPrinterList(std::function<void()> fn) override;
    support::Error PrintA4(const metier::Ticket& ticket) override;
    support::Error PrintTest(const std::string& printer, const std::string& format, int charsPerLine, int budgetDate,
                             bool isRemisePourcent, const std::string& profileName) override;
    support::Error PrintTicket(const metier::Ticket& ticket) override;
    support::Error PrintVeryLongA4Test(const std::string& printer) override;
    void UpdateInstance(const cfg::Preferences& prefs) override;

private:
    printer::Service service_;
};

// What the program prints through; empty backends are the system's. A test
// build of the program sets them before the application is built.
void SetPrintingBackends(printer::Backends backends);
printer::Backends PrintingBackends();

}  // namespace natif
