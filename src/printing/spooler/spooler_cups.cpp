#include "printing/spooler/spooler_cups.h"

#include <cups/cups.h>

#include <string>

#include "support/gofmt.h"

namespace spooler {

namespace {

// The message of the last CUPS call on this thread, or the fallback.
support::Error LastCupsError(std::string_view fallback) {
    const char* text = cupsLastErrorString();
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && text != nullptr && *text != '\0') {
        return support::Errorf("%s", text);
    }
    return support::Errorf("%s", fallback);
}

http_t* Connect() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

// "name/instance" names an instance of a queue; jobs go to the queue.
std::string QueueOf(const std::string& printerName) {
    return printerName.substr(0, printerName.find('/'));
}

class CupsPrinter final : public PrinterHandle {
public:
    CupsPrinter(http_t* http, std::string queue) : http_(http), queue_(std::move(queue)) {}
    ~CupsPrinter() override { (void)Close(); }

    support::Error StartDoc(const std::string& docName, std::string_view dataType) override {
        if (http_ == nullptr) {
            return support::Errorf("imprimante fermée");
        }
        if (job_ != 0) {
            return support::Errorf("un document est déjà commencé");
        }
        if (dataType != kDataTypeRaw) {
            return support::Errorf("type de données non pris en charge : %q", dataType);
        }
        const int job = cupsCreateJob(http_, queue_.c_str(), docName.c_str(), 0, nullptr);
        if (job == 0) {
            return LastCupsError("création du travail impossible");
        }
        job_ = job;
        if (cupsStartDocument(http_, queue_.c_str(), job_, docName.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            support::Error err = LastCupsError("envoi du document impossible");
            (void)AbortDoc();
            return err;
        }
        return {};
    }

    support::Error StartPage() override { return job_ != 0 ? support::Error{} : NoDocument(); }
    support::Error EndPage() override { return job_ != 0 ? support::Error{} : NoDocument(); }

    support::Result<size_t> Write(std::string_view bytes) override {
        if (job_ == 0) {
            return support::Fail(NoDocument());
        }
        if (bytes.empty()) {
            return 0;
        }
        if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
            return support::Fail(LastCupsError("écriture vers le serveur d'impression impossible"));
        }
        return bytes.size();
    }

    support::Error EndDoc() override {
        if (job_ == 0) {
            return NoDocument();
        }
        const ipp_status_t status = cupsFinishDocument(http_, queue_.c_str());
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            support::Error err = LastCupsError("fin du document impossible");
            (void)AbortDoc();
            return err;
        }
        job_ = 0;
        return {};
    }

    support::Error AbortDoc() override {
        if (job_ == 0) {
            return NoDocument();
        }
        const int job = job_;
        job_ = 0;
        // The streaming request cannot be ended half way: drop its connection,
        // then cancel the job on a fresh one.
        httpClose(http_);
        http_ = Connect();
        if (http_ == nullptr) {
            return LastCupsError("connexion au serveur d'impression impossible");
        }
        const ipp_status_t status = cupsCancelJob2(http_, queue_.c_str(), job, 1);
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            // A job the server already dropped with its connection is gone.
            if (status != IPP_STATUS_ERROR_NOT_POSSIBLE && status != IPP_STATUS_ERROR_NOT_FOUND) {
                return LastCupsError("annulation du travail impossible");
            }
        }
        return {};
    }

    support::Error Close() override {
        support::Error first;
        if (job_ != 0) {
            first = AbortDoc();
        }
        if (http_ != nullptr) {
            httpClose(http_);
            http_ = nullptr;
        }
        return first;
    }

private:
    static support::Error NoDocument() { return support::Errorf("aucun document commencé"); }

    http_t* http_;
    std::string queue_;
    int job_ = 0;
};

class CupsSpooler final : public Spooler {
public:
    support::Result<std::vector<std::string>> List() override {
        http_t* http = Connect();
        if (http == nullptr) {
            return support::Fail(LastCupsError("connexion au serveur d'impression impossible"));
        }
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2(http, &dests);
        const ipp_status_t status = cupsLastError();
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            std::string name = dests[i].name;
            if (dests[i].instance != nullptr) {
                name += "/";
                name += dests[i].instance;
            }
            names.push_back(std::move(name));
        }
        cupsFreeDests(n, dests);
        if (n == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
            support::Error err = LastCupsError("liste des imprimantes indisponible");
            httpClose(http);
            return support::Fail(err);
        }
        httpClose(http);
        return names;
    }

    support::Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printerName) override {
        if (printerName.empty() || printerName.find('\0') != std::string::npos) {
            return support::Fail(support::Errorf("nom d'imprimante invalide : %q", printerName));
        }
        http_t* http = Connect();
        if (http == nullptr) {
            return support::Fail(LastCupsError("connexion au serveur d'impression impossible"));
        }
        const std::string queue = QueueOf(printerName);
        const size_t slash = printerName.find('/');
        const std::string instance = slash == std::string::npos ? std::string() : printerName.substr(slash + 1);
        cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
        if (dest == nullptr) {
            support::Error err = support::Errorf("imprimante %q introuvable", printerName);
            if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
                err = support::Errorf("imprimante %q introuvable : %s", printerName, cupsLastErrorString());
            }
            httpClose(http);
            return support::Fail(err);
        }
        cupsFreeDests(1, dest);
        return std::unique_ptr<PrinterHandle>(std::make_unique<CupsPrinter>(http, queue));
    }
};

}  // namespace

std::shared_ptr<Spooler> NewCupsSpooler() {
    return std::make_shared<CupsSpooler>();
}

}  // namespace spooler
