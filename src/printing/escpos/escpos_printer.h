#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "printing/printconf/printconf.h"
#include "printing/spooler/spooler.h"
#include "support/error.h"

namespace escpos {

inline const support::Error ErrPrinterHandleNil = support::Error::New("printer handle is nil");

// The name of every receipt document in the spooler.
inline constexpr std::string_view kDocumentName = "Ticket de caisse";

// A raw receipt device: one copy of one receipt.
class EscposPrinter {
public:
    virtual ~EscposPrinter() = default;

    // Ends the page and the document and closes the printer. When a step fails,
    // what is still open is abandoned and closed, and the first error returned.
    virtual support::Error Close() = 0;
    // Opens the printer, starts the document and its page, sends the reset and
    // the profile's character table, and keeps the profile for Write.
    virtual support::Error Initialize(const std::string& printerName, const printconf::PrinterProfile& profile) = 0;
    // Sends one command given as hexadecimal text.
    virtual support::Error Send(std::string_view hexCommand) = 0;
    // Sends text in the profile's character set. Control characters other than
    // line feeds are dropped, so that text never acts as a command.
    virtual support::Error Write(std::string_view text) = 0;
    // Abandons the document and closes the printer, whatever is open; success
    // when nothing is.
    virtual support::Error Abort() = 0;
};

// The receipt device over the spooler.
class WindowsEscposPrinter final : public EscposPrinter {
public:
    explicit WindowsEscposPrinter(std::shared_ptr<spooler::Spooler> spooler) : spooler_(std::move(spooler)) {}
    ~WindowsEscposPrinter() override;
    WindowsEscposPrinter(const WindowsEscposPrinter&) = delete;
    WindowsEscposPrinter& operator=(const WindowsEscposPrinter&) = delete;

    support::Error Close() override;
    support::Error Initialize(const std::string& printerName, const printconf::PrinterProfile& profile) override;
    support::Error Send(std::string_view hexCommand) override;
    support::Error Write(std::string_view text) override;
    support::Error Abort() override;

private:
    support::Error WriteBytes(std::string_view bytes);

    std::shared_ptr<spooler::Spooler> spooler_;
    std::unique_ptr<spooler::PrinterHandle> p;
    printconf::PrinterProfile profile;
    bool docStarted_ = false;
};

std::unique_ptr<EscposPrinter> NewEscposPrinter(std::shared_ptr<spooler::Spooler> spooler);

}  // namespace escpos
