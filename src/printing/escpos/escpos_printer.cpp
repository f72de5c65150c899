/*
 * Drives a receipt printer through one spooler handle. Initialize opens it, starts a raw document
 * and page, then sends the profile's commands. Send and Write turn hexadecimal or text into bytes,
 * which leave through WriteBytes, and Close or Abort gives the handle up. The members p and
 * docStarted_ record what is open, so that Abort, which the destructor also runs, undoes just
 * that.
 */
#include "printing/escpos/escpos_printer.h"

#include "printing/escpos/commands.h"
#include "printing/escpos/encode.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace escpos {

namespace {
constexpr std::string_view kWriteFailed = "Erreur lors de l'écriture du ticket";
constexpr std::string_view kConversion = "Erreur lors de la convertion";
}  // namespace

std::unique_ptr<EscposPrinter> NewEscposPrinter(std::shared_ptr<spooler::Spooler> spooler) {
    return std::make_unique<WindowsEscposPrinter>(std::move(spooler));
}

WindowsEscposPrinter::~WindowsEscposPrinter() {
    if (auto err = Abort()) {
        support::log::Printf("abandon du ticket : %v", err);
    }
}

support::Error WindowsEscposPrinter::Initialize(const std::string& printerName, const printconf::PrinterProfile& prof) {
    if (p) {
        return support::Errorf("%s : %s", "Erreur lors de l'ouverture de l'imprimante", "imprimante déjà ouverte");
    }
    auto opened = spooler_->Open(printerName);
    if (!opened) {
        return support::Errorf("%s : %w", "Erreur lors de l'ouverture de l'imprimante", opened.error());
    }
    // From here p owns the handle, and a later failure leaves it open: Abort has to run, by the
    // caller or the destructor, before Initialize can be used again.
    p = std::move(*opened);
    if (auto err = p->StartDoc(std::string(kDocumentName), spooler::kDataTypeRaw)) {
        return support::Errorf("%s : %v", "Erreur lors de la création du document", err);
    }
    docStarted_ = true;
    if (auto err = p->StartPage()) {
        return support::Errorf("%s : %v", "Erreur lors de la création de la page", err);
    }
    auto commands = initCommands(prof);
    if (!commands) {
        return commands.error();
    }
    for (const auto& c : *commands) {
        if (auto err = Send(c)) {
            return support::Errorf("%s : %v", "Fail de la commande escpos", err);
        }
    }
    // Kept once the commands have gone out: Send decodes hexadecimal and needs no profile, while
    // Write takes its encoding from here.
    profile = prof;
    return {};
}

support::Error WindowsEscposPrinter::WriteBytes(std::string_view bytes) {
    if (!p) {
        return support::Errorf("%s : %w", kWriteFailed, ErrPrinterHandleNil);
    }
    auto written = p->Write(bytes);
    if (!written) {
        return support::Errorf("%s : %v", kWriteFailed, written.error());
    }
    // A short write counts as a failure: 10 bytes taken out of 12 could cut a command in the
    // middle.
    if (*written != bytes.size()) {
        return support::Errorf("%s : écriture incomplète (%d octets sur %d)", kWriteFailed, *written, bytes.size());
    }
    return {};
}

support::Error WindowsEscposPrinter::Send(std::string_view hexCommand) {
    auto bytes = DecodeHex(hexCommand);
    if (!bytes) {
        return support::Errorf("%s : %v", kConversion, bytes.error());
    }
    return WriteBytes(*bytes);
}

support::Error WindowsEscposPrinter::Write(std::string_view text) {
    auto bytes = encodeText(DropControls(text, true), profile.Encoding);
    if (!bytes) {
        return support::Errorf("%s : %v", kConversion, bytes.error());
    }
    return WriteBytes(*bytes);
}

support::Error WindowsEscposPrinter::Close() {
    if (!p) {
        return ErrPrinterHandleNil;
    }
    support::Error err;
    // EndDoc runs only after EndPage succeeded. If either fails, docStarted_ is still true, so the
    // Abort below calls AbortDoc before it closes the handle.
    if (auto e = p->EndPage()) {
        err = support::Errorf("%s : %v", "Erreur lors de la fermeture de la page", e);
    } else if (auto e2 = p->EndDoc()) {
        err = support::Errorf("%s : %v", "Erreur lors de la fermeture du document", e2);
    } else {
        docStarted_ = false;
        // Moved out before closing, so p is empty even when the close fails, and a later Abort
        // finds nothing to do.
        auto handle = std::move(p);
        if (auto e3 = handle->Close()) {
            return support::Errorf("%s : %v", "Erreur lors de la fin de l'impression", e3);
        }
        return {};
    }
    // A step failed: release the rest, keep the first error.
    if (auto abortErr = Abort()) {
        support::log::Printf("abandon du ticket : %v", abortErr);
    }
    return err;
}

support::Error WindowsEscposPrinter::Abort() {
    if (!p) {
        return {};
    }
    support::Error first;
    if (docStarted_) {
        docStarted_ = false;
        first = p->AbortDoc();
    }
    // The handle is closed even when AbortDoc failed; that first error wins over one from the
    // close.
    auto handle = std::move(p);
    if (auto err = handle->Close(); err && !first) {
        first = err;
    }
    return first;
}

}  // namespace escpos
