#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

// The print spooler as the receipt printer sees it: raw documents written to a
// printer known by name.
namespace spooler {

// The data type of a document whose bytes go to the printer unchanged.
inline constexpr std::string_view kDataTypeRaw = "RAW";
// The data type of a document of pages in PDF, which the print server turns
// into what the printer understands.
inline constexpr std::string_view kDataTypePdf = "PDF";

// The page a page printer prints on, as its queue describes it.
struct PageFormat {
    int dotsPerInch = 600;
    // The edges the printer cannot print on, in hundredths of a millimetre.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const PageFormat&) const = default;
};

// One printer opened by name. Operations follow the spooler's order: a document
// is started, then a page, bytes are written, the page and the document are
// ended, and the printer is closed. Abort abandons a started document.
class PrinterHandle {
public:
    virtual ~PrinterHandle() = default;

    virtual support::Error StartDoc(const std::string& docName, std::string_view dataType) = 0;
    virtual support::Error StartPage() = 0;
    // Gives the number of bytes the spooler took.
    virtual support::Result<size_t> Write(std::string_view bytes) = 0;
    virtual support::Error EndPage() = 0;
    // Hands the document over. When this fails the document stays started, for
    // AbortDoc to abandon.
    virtual support::Error EndDoc() = 0;
    // Abandons the started document: nothing of it is printed.
    virtual support::Error AbortDoc() = 0;
    virtual support::Error Close() = 0;
    // The printer's resolution and unprintable edges; a printer that tells
    // neither prints at 600 dots per inch up to the paper's edges.
    virtual support::Result<PageFormat> Format() { return PageFormat{}; }
};

class Spooler {
public:
    virtual ~Spooler() = default;

    // The names of the local printers and of those connected for this user, in
    // the spooler's order.
    virtual support::Result<std::vector<std::string>> List() = 0;
    virtual support::Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printerName) = 0;
};

// The spooler of this operating system.
std::shared_ptr<Spooler> SystemSpooler();

// How long a call to the print server may wait for it; a server that stays
// silent longer fails the call. Five seconds until set.
void SetRequestTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds RequestTimeout();

}  // namespace spooler
