#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/cfg/preferences.h"
#include "core/metier/records.h"
#include "printing/a4/a4.h"
#include "printing/escpos/receipt.h"
#include "printing/printconf/printconf.h"
#include "printing/spooler/spooler.h"
#include "support/error.h"

namespace printer {

using printconf::PrinterProfile;

// What the service prints through: the spooler (printer list and receipts) and
// the makers of one receipt device and one page device per copy. Left empty,
// each is the system's.
struct Backends {
    std::shared_ptr<spooler::Spooler> spooler;
    escpos::PrinterFactory newEscposPrinter;
    a4::PrinterFactory newPagePrinter;
};

// The printing service of the process. One lock covers each print, each test
// print (its settings swap, print and restore) and each update, so that a print
// always works with one consistent set of settings.
class Service {
public:
    // Copies the printing settings and asks the spooler for its printers on a
    // task of its own, so that a print server that does not answer holds no
    // one; a failed listing is reported on standard output and leaves the list
    // empty.
    Service(const cfg::Preferences& prefs, Backends backends);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The process's service, built on the first call; later calls ignore prefs.
    static Service& GetInstance(const cfg::Preferences& prefs);

    // Copies the printing settings again; the printer list stays as found at start.
    void UpdateInstance(const cfg::Preferences& prefs);
    // The printers listed; empty until the spooler answered, and when it failed.
    std::vector<std::string> GetAvailablePrinters() const;
    enum class ListState { Pending, Listed, Failed };
    ListState PrinterListState() const;
    // Runs fn once the listing ended (on the listing task, or at once when it
    // has already ended).
    void OnPrinterList(std::function<void()> fn);
    // Waits until the listing ended or the time-out passed; true when it ended.
    bool WaitForPrinterList(std::chrono::milliseconds timeout) const;

    support::Error PrintTicket(const metier::Ticket& ticket);
    support::Error PrintA4(const metier::Ticket& ticket);
    // Prints the sample ticket with the given settings in place of the saved
    // ones, which come back afterwards whatever the outcome.
    support::Error PrintTest(const std::string& printerName, const std::string& format, int charsPerLine,
                             int budgetDate, bool isRemisePourcent, const std::string& profileName);
    // Prints the fifty-article sample as A4 pages; the printer stays selected.
    support::Error PrintVeryLongA4Test(const std::string& printerName);

    // The receipt's rule for the current width.
    std::string DrawSeparator() const;

    // A copy of the current settings.
    printconf::Settings Settings() const;

private:
    support::Error printTicketLocked(const metier::Ticket& ticket);
    support::Error printA4Locked(const metier::Ticket& ticket);

    // The printer list, shared with the task that reads it.
    struct Listing {
        mutable std::mutex mu;
        mutable std::condition_variable done;
        ListState state = ListState::Pending;
        std::vector<std::string> printers;
        std::vector<std::function<void()>> waiting;
    };

    mutable std::mutex mu_;
    std::shared_ptr<Listing> availablePrinters = std::make_shared<Listing>();
    printconf::Settings settings_;
    Backends backends_;
};

// The names of the printer profiles, in table order.
std::vector<std::string> ProfileNames();

}  // namespace printer
