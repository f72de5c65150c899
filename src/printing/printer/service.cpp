/*
 * Holds the current print settings and hands them, with a ticket, to the receipt or A4 printing
 * code. The constructor starts a detached thread that lists the printers; thread and service share
 * a Listing with its own mutex, so reading the list does not wait for a print in progress. mu_
 * guards settings_ and is held for the whole of a print, so an update or a second print waits for
 * the first to end. Callers learn that the listing has ended by reading its state, waiting for it
 * or registering a callback.
 */
#include "printing/printer/service.h"

#include <algorithm>
#include <thread>

#include "printing/escpos/escpos_printer.h"
#include "printing/pagedevice/windows_printer.h"
#include "printing/ticketlines/ticketlines.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace printer {

namespace {

// The request time-out of the preferences bounds every call to the print server.
void SetSpoolerTimeout(const cfg::Preferences& prefs) {
    const int seconds = std::clamp(prefs.ReqTimeout, cfg::kMinReqTimeout, cfg::kMaxReqTimeout);
    spooler::SetRequestTimeout(std::chrono::seconds(seconds));
}

// The spooler is filled in first because the default receipt factory captures it. The default page
// factory does not receive it.
Backends WithDefaults(Backends b) {
    if (!b.spooler) {
        b.spooler = spooler::SystemSpooler();
    }
    if (!b.newEscposPrinter) {
        b.newEscposPrinter = [sp = b.spooler] { return escpos::NewEscposPrinter(sp); };
    }
    if (!b.newPagePrinter) {
        b.newPagePrinter = pagedevice::NewPrinter;
    }
    return b;
}

}  // namespace

Service::Service(const cfg::Preferences& prefs, Backends backends)
    : settings_(printconf::Settings::FromPreferences(prefs)), backends_(WithDefaults(std::move(backends))) {
    // Set before the thread starts, so that the time-out is in force when the listing begins.
    SetSpoolerTimeout(prefs);
    // The task owns what it uses, so the service may go before it ends; the
    // spooler's own time-out ends it.
    std::thread([listing = availablePrinters, sp = backends_.spooler] {
        // Called without the lock, since the answer may be slow and readers of the list must not
        // wait for it.
        auto printers = sp->List();
        if (!printers) {
            support::log::Stdout(
                support::Sprintf("%s : %v", "Erreur lors de la détection des imprimantes", printers.error()));
        }
        // Callbacks are moved out under the lock and run after its release, so one may call
        // GetAvailablePrinters without deadlocking.
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(listing->mu);
            // State and queue change under one lock: a callback registered meanwhile is either in
            // the swapped queue or finds the listing ended and runs at once, so none is lost.
            listing->state = printers ? ListState::Listed : ListState::Failed;
            if (printers) {
                listing->printers = std::move(*printers);
            }
            waiting.swap(listing->waiting);
        }
        listing->done.notify_all();
        for (auto& fn : waiting) {
            fn();
        }
    }).detach();
}

Service& Service::GetInstance(const cfg::Preferences& prefs) {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static Service instance(prefs, Backends{});
    return instance;
}

void Service::UpdateInstance(const cfg::Preferences& prefs) {
    std::lock_guard lock(mu_);
    settings_ = printconf::Settings::FromPreferences(prefs);
    SetSpoolerTimeout(prefs);
}

std::vector<std::string> Service::GetAvailablePrinters() const {
    std::lock_guard lock(availablePrinters->mu);
    return availablePrinters->printers;  // written once, by the listing task
}

Service::ListState Service::PrinterListState() const {
    std::lock_guard lock(availablePrinters->mu);
    return availablePrinters->state;
}

void Service::OnPrinterList(std::function<void()> fn) {
    {
        std::lock_guard lock(availablePrinters->mu);
        if (availablePrinters->state == ListState::Pending) {
            availablePrinters->waiting.push_back(std::move(fn));
            return;
        }
    }
    // Runs on the caller's thread, outside the lock, so fn may read the list.
    fn();
}

bool Service::WaitForPrinterList(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(availablePrinters->mu);
    // The predicate handles spurious wake-ups, and returns at once if the listing ended before the
    // call.
    return availablePrinters->done.wait_for(lock, timeout,
                                            [this] { return availablePrinters->state != ListState::Pending; });
}

printconf::Settings Service::Settings() const {
    std::lock_guard lock(mu_);
    return settings_;
}

std::string Service::DrawSeparator() const {
    std::lock_guard lock(mu_);
    return ticketlines::Separator(settings_.charsPerLine);
}

support::Error Service::PrintTicket(const metier::Ticket& ticket) {
    std::lock_guard lock(mu_);
    return printTicketLocked(ticket);
}

support::Error Service::PrintA4(const metier::Ticket& ticket) {
    std::lock_guard lock(mu_);
    return printA4Locked(ticket);
}

// Needs mu_ held by the caller. std::mutex is not recursive, so PrintTest, which already holds it,
// must call this and not PrintTicket.
support::Error Service::printTicketLocked(const metier::Ticket& ticket) {
    return escpos::PrintTicket(settings_, ticket, backends_.newEscposPrinter);
}

support::Error Service::printA4Locked(const metier::Ticket& ticket) {
    return a4::PrintA4(settings_, ticket, backends_.newPagePrinter);
}

std::vector<std::string> ProfileNames() {
    return printconf::ProfileNames();
}

}  // namespace printer
