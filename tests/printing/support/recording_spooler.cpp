/*
 * Keeps print jobs in memory and turns them into text that can be compared with expected files,
 * and back. Open checks the printer name and hands out a RecordingHandle, which writes into the
 * spooler's shared lists under its mutex. A test sets the failures first, prints, then reads Docs
 * and the counters. FormatDocs and CompleteDocs are the two directions of the text form, built on
 * EscapeBytes and UnescapeBytes.
 */
#include "recording_spooler.h"

#include <cstdio>

#include "support/gofmt.h"

namespace printtest {

// One open printer. It shares ownership of the spooler, so the record stays alive as long as a
// handle may still write to it.
class RecordingHandle final : public spooler::PrinterHandle {
public:
    RecordingHandle(std::shared_ptr<RecordingSpooler> owner, std::string printer)
        : owner_(std::move(owner)), printer_(std::move(printer)) {}
    ~RecordingHandle() override {
        // A handle dropped without Close still leaves the open count; closed_ prevents counting it
        // out twice.
        if (!closed_) {
            std::lock_guard lock(owner_->mu_);
            --owner_->openHandles_;
        }
    }

    support::Error StartDoc(const std::string& docName, std::string_view dataType) override {
        std::lock_guard lock(owner_->mu_);
        // An ordered failure returns before anything is recorded, so a refused start leaves no
        // document behind.
        if (owner_->startDocError) {
            return owner_->startDocError;
        }
        RecordedDoc doc;
        doc.printer = printer_;
        doc.name = docName;
        doc.dataType = std::string(dataType);
        owner_->docs_.push_back(doc);
        // Keeps an index, not a pointer, because a later document may make the vector move its
        // elements.
        doc_ = owner_->docs_.size() - 1;
        return {};
    }
    support::Error StartPage() override {
        std::lock_guard lock(owner_->mu_);
        if (owner_->startPageError) {
            return owner_->startPageError;
        }
        Doc().pagesStarted++;
        return {};
    }
    support::Result<size_t> Write(std::string_view bytes) override {
        std::lock_guard lock(owner_->mu_);
        // Refused writes are numbered too: with failWrite at 2, the second write fails and a retry
        // is number 3 and succeeds.
        const int n = ++owner_->writes_;
        if (owner_->failWrite == n) {
            return support::Fail(support::Errorf("écriture refusée"));
        }
        size_t taken = bytes.size();
        // An empty write stays at 0, as taking one from an unsigned 0 would wrap.
        if (owner_->shortWrite == n && taken > 0) {
            --taken;
        }
        Doc().bytes.append(bytes.substr(0, taken));
        return taken;
    }
    support::Error EndPage() override {
        std::lock_guard lock(owner_->mu_);
        if (owner_->endPageError) {
            return owner_->endPageError;
        }
        Doc().pagesEnded++;
        return {};
    }
    support::Error EndDoc() override {
        std::lock_guard lock(owner_->mu_);
        if (owner_->endDocError) {
            return owner_->endDocError;
        }
        Doc().ended = true;
        return {};
    }
    support::Error AbortDoc() override {
        std::lock_guard lock(owner_->mu_);
        Doc().aborted = true;
        return {};
    }
    support::Error Close() override {
        std::lock_guard lock(owner_->mu_);
        if (closed_) {
            return support::Errorf("déjà fermée");
        }
        // The handle counts as closed even when closeError is then returned; only a second Close
        // is refused outright.
        closed_ = true;
        --owner_->openHandles_;
        return owner_->closeError;
    }

private:
    // Callers must hold the mutex. Before a successful StartDoc, doc_ is SIZE_MAX and at() throws
    // instead of touching another document.
    RecordedDoc& Doc() { return owner_->docs_.at(doc_); }

    std::shared_ptr<RecordingSpooler> owner_;
    std::string printer_;
    size_t doc_ = SIZE_MAX;
    bool closed_ = false;
};

support::Result<std::vector<std::string>> RecordingSpooler::List() {
    if (onList) {
        onList();
    }
    if (listError) {
        return support::Fail(listError);
    }
    return printers;
}

support::Result<std::unique_ptr<spooler::PrinterHandle>> RecordingSpooler::Open(const std::string& printerName) {
    // Running this before the lock is taken lets the callback call Docs or OpenHandles without
    // deadlock, or change the printers that the lookup below will see.
    if (onOpen) {
        onOpen(printerName);
    }
    std::lock_guard lock(mu_);
    bool known = false;
    for (const auto& p : printers) {
        known = known || p == printerName;
    }
    if (!known) {
        return support::Fail(support::Errorf("imprimante %q introuvable", printerName));
    }
    ++openHandles_;
    ++opens_;
    // shared_from_this requires the spooler itself to be owned by a shared_ptr, as make_shared
    // does.
    return std::unique_ptr<spooler::PrinterHandle>(std::make_unique<RecordingHandle>(shared_from_this(), printerName));
}

std::vector<RecordedDoc> RecordingSpooler::Docs() const {
    std::lock_guard lock(mu_);
    return docs_;
}

int RecordingSpooler::OpenHandles() const {
    std::lock_guard lock(mu_);
    return openHandles_;
}

int RecordingSpooler::Opens() const {
    std::lock_guard lock(mu_);
    return opens_;
}

std::string EscapeBytes(const std::string& bytes) {
    std::string out;
    bool inHex = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // '<' is written as hexadecimal because it opens a run, while '>' can stay plain. Bytes 1B
        // 01 41 become "<1B 01>A".
        const bool plain = c == '\n' || (b >= 0x20 && b < 0x7F && c != '<');
        if (plain) {
            if (inHex) {
                out += '>';
                inHex = false;
            }
            out += c;
            continue;
        }
        out += inHex ? " " : "<";
        inHex = true;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    if (inHex) {
        out += '>';
    }
    return out;
}

std::string UnescapeBytes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        const size_t end = text.find('>', i);
        // Steps over two digits and a separator. For "<1B 01>" the closing bracket is at 6, so j
        // takes 1 and 4 and stops at 7.
        for (size_t j = i + 1; j + 1 < end; j += 3) {
            out += static_cast<char>(std::stoi(text.substr(j, 2), nullptr, 16));
        }
        i = end;
    }
    return out;
}

std::string FormatDocs(const std::vector<RecordedDoc>& docs) {
    std::string out;
    for (const auto& d : docs) {
        out += support::Sprintf("=== %q %s\n", d.name, d.dataType);
        out += EscapeBytes(d.bytes);
        // Abandonment wins over a normal end when both flags are set.
        out += d.aborted ? "\n=== abandoned\n" : d.ended ? "\n=== end\n" : "\n=== open\n";
    }
    return out;
}

std::vector<std::string> CompleteDocs(const std::string& formatted) {
    std::vector<std::string> docs;
    size_t pos = 0;
    while ((pos = formatted.find("=== ", pos)) != std::string::npos) {
        const size_t start = formatted.find('\n', pos) + 1;
        // The line feed before the closing marker was added by FormatDocs, so it is left out of
        // the document's bytes. The search starts at the body, which also finds the marker of an
        // empty document.
        const size_t end = formatted.find("\n=== ", start);
        const size_t close = formatted.find('\n', end + 1);
        if (formatted.compare(end + 1, close - end - 1, "=== end") == 0) {
            docs.push_back(UnescapeBytes(formatted.substr(start, end - start)));
        }
        // Moves past the closing marker, which would otherwise be taken for the header of a next
        // document.
        pos = close + 1;
    }
    return docs;
}

}  // namespace printtest
