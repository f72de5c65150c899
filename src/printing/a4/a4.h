#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/metier/records.h"
#include "printing/pagedevice/printer.h"
#include "printing/printconf/printconf.h"
#include "support/error.h"

// The ticket as A4 pages on a page device: header, article table with page
// breaks and repeated column titles, totals, budget lines and page numbers.
namespace a4 {

inline constexpr uint32_t kTop = 350;      // top of the first header and of every continued page
inline constexpr uint32_t kRowGap = 20;    // below each header line, title line and table row
inline constexpr uint32_t kTotalGap = 10;  // below each totals line

using PrinterFactory = std::function<std::unique_ptr<pagedevice::Printer>()>;

// One row of the article table: a group title, or the seven cells of an article.
struct ligneA4 {
    std::string titre;
    std::vector<std::string> cols;
};

struct TableEnd {
    uint32_t y = 0;
    int articles = 0;
};

support::Result<uint32_t> drawHeader(pagedevice::Printer& p, uint32_t y, const metier::Ticket& t);
support::Result<uint32_t> drawTabHeaders(pagedevice::Printer& p, uint32_t y);
support::Error drawTitreGroupe(pagedevice::Printer& p, uint32_t y, const std::string& titre);
support::Result<TableEnd> drawArticlesTab(pagedevice::Printer& p, const printconf::Settings& s, uint32_t y,
                                          const metier::Ticket& t);
uint32_t EstimateFooterHeight(const printconf::Settings& s, const metier::Ticket& t);
support::Error drawFooter(pagedevice::Printer& p, const printconf::Settings& s, uint32_t y, int articles,
                          const metier::Ticket& t);

// Prints numberOfPrints copies, each a document of its own from a fresh device.
// The first failure ends the print; the failed copy's device is released.
support::Error PrintA4(const printconf::Settings& s, const metier::Ticket& ticket, const PrinterFactory& newPrinter);

}  // namespace a4
