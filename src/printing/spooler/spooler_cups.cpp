#include "printing/spooler/spooler_cups.h"

#include <cups/cups.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/gofmt.h"

namespace spooler {

namespace {

constexpr std::string_view kNoAnswer = "le serveur d'impression ne répond pas";

// How often a wait for the server looks at its deadline, in seconds.
constexpr double kWaitStep = 0.2;

// One connection to the print server. Each operation has the request time-out
// to end: past it every wait for the server gives up (whatever the library
// retries), and the connection remembers it, so that the failure reads as a
// server that does not answer.
class Connection {
public:
    // Connects to the server of cupsServer(); none when that fails. The
    // connection's first operation starts now.
    static support::Result<std::unique_ptr<Connection>> Open() {
        const int msec = static_cast<int>(RequestTimeout().count());
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr);
        if (http == nullptr) {
            return support::Fail(
                support::Errorf("connexion au serveur d'impression impossible (%s:%d)", cupsServer(), ippPort()));
        }
        auto c = std::unique_ptr<Connection>(new Connection(http));
        c->Begin();
        httpSetTimeout(http, kWaitStep, &Connection::GiveUp, c.get());
        return c;
    }

    // Starts an operation: it has the request time-out from now.
    void Begin() {
        deadline_ = std::chrono::steady_clock::now() + RequestTimeout();
        timedOut_ = false;
    }

    ~Connection() { httpClose(http_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* get() const { return http_; }

    // The message of the last CUPS call on this thread, or the fallback; a
    // call that gave up waiting says that the server does not answer.
    support::Error LastError(std::string_view fallback) const {
        if (timedOut_) {
            return support::Errorf("%s", kNoAnswer);
        }
        const char* text = cupsLastErrorString();
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && text != nullptr && *text != '\0') {
            return support::Errorf("%s", text);
        }
        return support::Errorf("%s", fallback);
    }

private:
    explicit Connection(http_t* http) : http_(http) {}

    // Asked by the library at each step of a wait: go on until the deadline.
    static int GiveUp(http_t*, void* self) {
        auto* c = static_cast<Connection*>(self);
        if (std::chrono::steady_clock::now() < c->deadline_) {
            return 1;
        }
        c->timedOut_ = true;
        return 0;
    }

    http_t* http_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};

// "name/instance" names an instance of a queue; jobs go to the queue.
std::string QueueOf(const std::string& printerName) {
    return printerName.substr(0, printerName.find('/'));
}

int DotsPerInch(ipp_attribute_t* attr) {
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int xres = ippGetResolution(attr, 0, &yres, &units);
    const int dpi = units == IPP_RES_PER_CM ? (xres * 254 + 50) / 100 : xres;
    return dpi >= 72 && dpi <= 4800 ? dpi : 0;
}

int Margin(ipp_t* media, const char* name) {
    ipp_attribute_t* attr = ippFindAttribute(media, name, IPP_TAG_INTEGER);
    const int v = attr != nullptr ? ippGetInteger(attr, 0) : 0;
    return v > 0 && v < 5000 ? v : 0;  // at most 5 cm
}

class CupsPrinter final : public PrinterHandle {
public:
    CupsPrinter(std::unique_ptr<Connection> conn, std::string queue, const PageFormat& page)
        : conn_(std::move(conn)), queue_(std::move(queue)), page_(page) {}
    ~CupsPrinter() override { (void)Close(); }

    support::Error StartDoc(const std::string& docName, std::string_view dataType) override {
        if (!conn_) {
            return support::Errorf("imprimante fermée");
        }
        if (job_ != 0) {
            return support::Errorf("un document est déjà commencé");
        }
        const char* format = nullptr;
        if (dataType == kDataTypeRaw) {
            format = CUPS_FORMAT_RAW;
        } else if (dataType == kDataTypePdf) {
            format = CUPS_FORMAT_PDF;
        } else {
            return support::Errorf("type de données non pris en charge : %q", dataType);
        }
        conn_->Begin();
        const int job = cupsCreateJob(conn_->get(), queue_.c_str(), docName.c_str(), 0, nullptr);
        if (job == 0) {
            return conn_->LastError("création du travail impossible");
        }
        job_ = job;
        if (cupsStartDocument(conn_->get(), queue_.c_str(), job_, docName.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
            support::Error err = conn_->LastError("envoi du document impossible");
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
        conn_->Begin();
        if (cupsWriteRequestData(conn_->get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
            return support::Fail(conn_->LastError("écriture vers le serveur d'impression impossible"));
        }
        return bytes.size();
    }

    support::Error EndDoc() override {
        if (job_ == 0) {
            return NoDocument();
        }
        conn_->Begin();
        const ipp_status_t status = cupsFinishDocument(conn_->get(), queue_.c_str());
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            // The job stays for AbortDoc to cancel.
            return conn_->LastError("fin du document impossible");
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
        conn_.reset();
        auto fresh = Connection::Open();
        if (!fresh) {
            return fresh.error();
        }
        conn_ = std::move(*fresh);
        const ipp_status_t status = cupsCancelJob2(conn_->get(), queue_.c_str(), job, 1);
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            // A job the server already dropped with its connection is gone.
            if (status != IPP_STATUS_ERROR_NOT_POSSIBLE && status != IPP_STATUS_ERROR_NOT_FOUND) {
                return conn_->LastError("annulation du travail impossible");
            }
        }
        return {};
    }

    support::Error Close() override {
        support::Error first;
        if (job_ != 0) {
            first = AbortDoc();
        }
        conn_.reset();
        return first;
    }

    support::Result<PageFormat> Format() override { return page_; }

private:
    static support::Error NoDocument() { return support::Errorf("aucun document commencé"); }

    std::unique_ptr<Connection> conn_;
    std::string queue_;
    PageFormat page_;
    int job_ = 0;
};

class CupsSpooler final : public Spooler {
public:
    support::Result<std::vector<std::string>> List() override {
        auto conn = Connection::Open();
        if (!conn) {
            return support::Fail(conn.error());
        }
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2((*conn)->get(), &dests);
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
            return support::Fail((*conn)->LastError("liste des imprimantes indisponible"));
        }
        return names;
    }

    support::Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printerName) override {
        if (printerName.empty() || printerName.find('\0') != std::string::npos) {
            return support::Fail(support::Errorf("nom d'imprimante invalide : %q", printerName));
        }
        auto conn = Connection::Open();
        if (!conn) {
            return support::Fail(conn.error());
        }
        // The queue is asked for its description on this connection (a printer,
        // else a class of that name); its absence or the server's silence
        // fails the opening.
        const std::string queue = QueueOf(printerName);
        for (const char* kind : {"printers", "classes"}) {
            auto page = Describe((*conn)->get(), kind, queue);
            if (page) {
                return std::unique_ptr<PrinterHandle>(std::make_unique<CupsPrinter>(std::move(*conn), queue, *page));
            }
            if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
                return support::Fail(support::Errorf("imprimante %q introuvable : %v", printerName,
                                                     (*conn)->LastError("serveur d'impression injoignable")));
            }
        }
        return support::Fail(support::Errorf("imprimante %q introuvable", printerName));
    }

private:
    // The resolution and margins of the queue at /kind/queue; none when the
    // server has no such queue or did not answer.
    static std::optional<PageFormat> Describe(http_t* http, const char* kind, const std::string& queue) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/%s/%s", kind,
                         queue.c_str());
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const kAttrs[] = {"printer-name", "printer-resolution-default", "media-col-default"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttrs);
        ipp_t* response = cupsDoRequest(http, request, "/");
        if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            ippDelete(response);
            return std::nullopt;
        }
        PageFormat page;
        if (ipp_attribute_t* res = ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
            if (const int dpi = DotsPerInch(res); dpi != 0) {
                page.dotsPerInch = dpi;
            }
        }
        if (ipp_attribute_t* col = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
            if (ipp_t* media = ippGetCollection(col, 0)) {
                page.left = Margin(media, "media-left-margin");
                page.top = Margin(media, "media-top-margin");
                page.right = Margin(media, "media-right-margin");
                page.bottom = Margin(media, "media-bottom-margin");
            }
        }
        ippDelete(response);
        return page;
    }
};

}  // namespace

std::shared_ptr<Spooler> NewCupsSpooler() {
    return std::make_shared<CupsSpooler>();
}

}  // namespace spooler
