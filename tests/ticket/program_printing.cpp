// The printers of the till program in its sale tests; linked only into that
// test build of the program. When $CAISSE_SPOOL_DIR is set, receipts go to a
// spooler that knows one printer, "Caisse", and writes each finished document
// to receipt-N.bin there; A4 pages go to a-four-N.pdf there.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "printing/pagedevice/windows_printer.h"
#include "printing/spooler/spooler.h"
#include "screens/natif/printing.h"

namespace {

// One sequence numbers receipts and A4 pages alike: a receipt followed by an A4 page gives
// receipt-1.bin and a-four-2.pdf. It starts again at 1 in each process.
std::atomic<int> documents{0};

// Gathers one document in memory; the disk is touched only in EndDoc, so an aborted document
// leaves no file and uses up no number.
class FileHandle final : public spooler::PrinterHandle {
public:
    explicit FileHandle(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // EndDoc keeps the bytes, so clearing here stops a second document on the same handle from
    // beginning with the first.
    support::Error StartDoc(const std::string&, std::string_view) override {
        bytes_.clear();
        return {};
    }
    support::Error StartPage() override { return {}; }
    support::Result<size_t> Write(std::string_view bytes) override {
        bytes_.append(bytes);
        return bytes.size();
    }
    support::Error EndPage() override { return {}; }
    support::Error EndDoc() override {
        const auto path = dir_ / ("receipt-" + std::to_string(++documents) + ".bin");
        const auto partial = std::filesystem::path(path.string() + ".part");
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before the rename. A test listing the folder can skip ".part" names and never meets
        // a half-written receipt.
        std::ofstream(partial, std::ios::binary) << bytes_;
        std::filesystem::rename(partial, path);
        return {};
    }
    support::Error AbortDoc() override {
        bytes_.clear();
        return {};
    }
    support::Error Close() override { return {}; }

private:
    std::filesystem::path dir_;
    std::string bytes_;
};

class FileSpooler final : public spooler::Spooler {
public:
    explicit FileSpooler(std::filesystem::path dir) : dir_(std::move(dir)) {}
    support::Result<std::vector<std::string>> List() override { return std::vector<std::string>{"Caisse"}; }
    support::Result<std::unique_ptr<spooler::PrinterHandle>> Open(const std::string& name) override {
        if (name != "Caisse") {
            return support::Fail(support::Errorf("imprimante %q introuvable", name));
        }
        return std::unique_ptr<spooler::PrinterHandle>(std::make_unique<FileHandle>(dir_));
    }

private:
    std::filesystem::path dir_;
};

void InstallPrinters() {
    const char* dir = std::getenv("CAISSE_SPOOL_DIR");
    if (!dir) {
        return;
    }
    const std::filesystem::path folder(dir);
    printer::Backends b;
    b.spooler = std::make_shared<FileSpooler>(folder);
    // The folder is captured by value because the factory outlives this function. A number is
    // taken for each printer made, and the device name passed later is ignored.
    b.newPagePrinter = [folder] {
        const auto file = folder / ("a-four-" + std::to_string(++documents) + ".pdf");
        return std::make_unique<pagedevice::WindowsPrinter>(
            [file](const std::string&) { return win32::CreatePdfDC(file); });
    };
    natif::SetPrintingBackends(std::move(b));
}

}  // namespace

// Qt runs the function while the QCoreApplication is being constructed, so the backends are in
// place before any code that follows it.
Q_COREAPP_STARTUP_FUNCTION(InstallPrinters)
