#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/metier/records.h"
#include "printing/escpos/escpos_printer.h"
#include "printing/printconf/printconf.h"
#include "support/error.h"

// The receipt's layout, independent of the device it goes to.
namespace escpos {

using Article = std::shared_ptr<const metier::Produit>;
using PrinterFactory = std::function<std::unique_ptr<EscposPrinter>()>;

// The point of sale, the date, the client, the host and the ticket number.
support::Error doHeader(EscposPrinter& e, const printconf::Settings& s, const metier::Ticket& t);
// The article lines, group by group; gives the number of articles printed.
support::Result<int> doContent(EscposPrinter& e, const printconf::Settings& s, const metier::Ticket& t);
// One group's article lines; gives its number of articles.
support::Result<int> doArticles(EscposPrinter& e, const printconf::Settings& s, const std::vector<Article>& lines,
                                bool isRemisePourcent);
// Totals and payments, the article count, the budget lines, thanks, feed and cut.
support::Error doFooter(EscposPrinter& e, const printconf::Settings& s, int articles, const metier::Ticket& t);

// Prints numberOfPrints copies, each one complete document from its own device.
// The first failure ends the print; the failed copy's document is abandoned and
// its printer closed.
support::Error PrintTicket(const printconf::Settings& s, const metier::Ticket& ticket,
                           const PrinterFactory& newPrinter);

}  // namespace escpos
