#include "printing/printer/service.h"

#include "printing/escpos/escpos_printer.h"
#include "printing/pagedevice/windows_printer.h"
#include "printing/ticketlines/ticketlines.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace printer {

namespace {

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
    auto printers = backends_.spooler->List();
    if (!printers) {
        support::log::Stdout(
            support::Sprintf("%s : %v", "Erreur lors de la détection des imprimantes", printers.error()));
        return;
    }
    availablePrinters = std::move(*printers);
}

Service& Service::GetInstance(const cfg::Preferences& prefs) {
    static Service instance(prefs, Backends{});
    return instance;
}

void Service::UpdateInstance(const cfg::Preferences& prefs) {
    std::lock_guard lock(mu_);
    settings_ = printconf::Settings::FromPreferences(prefs);
}

std::vector<std::string> Service::GetAvailablePrinters() const {
    return availablePrinters;  // written only while the service is built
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
