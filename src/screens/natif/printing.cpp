/*
 * Passes print requests on to one owned service and translates only the state of its printer list
 * between two enumerations. Beside it, a process-wide set of backends is kept under a mutex for
 * services still to be built.
 */
#include "screens/natif/printing.h"

#include <mutex>

namespace natif {

namespace {

std::mutex backendsLock;
printer::Backends backendsInUse;

}  // namespace

PrintingService::PrintingService(const cfg::Preferences& prefs, printer::Backends backends)
    : service_(prefs, std::move(backends)) {}

std::vector<std::string> PrintingService::GetAvailablePrinters() {
    return service_.GetAvailablePrinters();
}

application::PrinterListState PrintingService::PrinterListStatus() {
    // Failed leaves the switch for the last return, which also covers a value outside the
    // enumeration; without a default case the compiler can warn of a state not handled.
    switch (service_.PrinterListState()) {
        case printer::Service::ListState::Pending: return application::PrinterListState::Pending;
        case printer::Service::ListState::Listed: return application::PrinterListState::Listed;
        case printer::Service::ListState::Failed: break;
    }
    return application::PrinterListState::Failed;
}

void PrintingService::OnPrinterList(std::function<void()> fn) {
    service_.OnPrinterList(std::move(fn));
}

support::Error PrintingService::PrintA4(const metier::Ticket& ticket) {
    return service_.PrintA4(ticket);
}

support::Error PrintingService::PrintTest(const std::string& printer, const std::string& format, int charsPerLine,
                                          int budgetDate, bool isRemisePourcent, const std::string& profileName) {
    return service_.PrintTest(printer, format, charsPerLine, budgetDate, isRemisePourcent, profileName);
}

support::Error PrintingService::PrintTicket(const metier::Ticket& ticket) {
    return service_.PrintTicket(ticket);
}

support::Error PrintingService::PrintVeryLongA4Test(const std::string& printer) {
    return service_.PrintVeryLongA4Test(printer);
}

void PrintingService::UpdateInstance(const cfg::Preferences& prefs) {
    service_.UpdateInstance(prefs);
}

// Reaches only services built afterwards, so it must be called before NewNatifApplication takes
// its copy.
void SetPrintingBackends(printer::Backends backends) {
    std::lock_guard lk(backendsLock);
    backendsInUse = std::move(backends);
}

// The copy is made under the lock, so the caller can use it without holding one.
printer::Backends PrintingBackends() {
    std::lock_guard lk(backendsLock);
    return backendsInUse;
}

}  // namespace natif
