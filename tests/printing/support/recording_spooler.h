#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "printing/spooler/spooler.h"
#include "support/error.h"

namespace printtest {

// One document as the spooler received it.
struct RecordedDoc {
    std::string printer;
    std::string name;
    std::string dataType;
    std::string bytes;
    int pagesStarted = 0;
    int pagesEnded = 0;
    bool ended = false;
    bool aborted = false;
};

// A spooler that keeps every document in memory, with failures to order.
class RecordingSpooler final : public spooler::Spooler, public std::enable_shared_from_this<RecordingSpooler> {
public:
    // What the spooler knows and how it fails; set before printing.
    std::vector<std::string> printers = {"Caisse"};
    support::Error listError;
    support::Error startDocError;
    support::Error startPageError;
    support::Error endPageError;
    support::Error endDocError;
    support::Error closeError;
    // The write with this number (counted from 1 over all documents) fails, or
    // takes one byte less than it was given.
    std::optional<int> failWrite;
    std::optional<int> shortWrite;
    // Called at each opening, before the printer is looked up (outside the lock).
    std::function<void(const std::string&)> onOpen;
    // Called at each listing, before the answer (outside the lock).
    std::function<void()> onList;

    support::Result<std::vector<std::string>> List() override;
    support::Result<std::unique_ptr<spooler::PrinterHandle>> Open(const std::string& printerName) override;

    std::vector<RecordedDoc> Docs() const;
    int OpenHandles() const;
    int Opens() const;

private:
    friend class RecordingHandle;
    mutable std::mutex mu_;
    std::vector<RecordedDoc> docs_;
    int openHandles_ = 0;
    int opens_ = 0;
    int writes_ = 0;
};

// Bytes as a readable text that maps back to them exactly: printable ASCII as
// it is, line feeds as line breaks, every other byte as hexadecimal between
// angle brackets ("<1B 40>"), runs of such bytes in one pair.
std::string EscapeBytes(const std::string& bytes);
std::string UnescapeBytes(const std::string& text);

// Documents in the form of the expected-receipt files:
//   === "Ticket de caisse" RAW
//   <escaped bytes>
//   === end            (or "=== abandoned")
std::string FormatDocs(const std::vector<RecordedDoc>& docs);
// The bytes of each complete ("=== end") document of such a text.
std::vector<std::string> CompleteDocs(const std::string& formatted);

}  // namespace printtest
