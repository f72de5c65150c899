// Receipts and A4 pages through a real CUPS server that the test starts on its
// own, to a raw queue whose device is a listener of the test.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "printing/a4/a4.h"
#include "printing/escpos/escpos_printer.h"
#include "printing/escpos/receipt.h"
#include "printing/pagedevice/windows_printer.h"
#include "printing/printer/service.h"
#include "printing/spooler/spooler_cups.h"
#include "printing/testticket/testticket.h"
#include "support/pdf_text.h"
#include "support/receipt_case.h"
#include "support/recording_spooler.h"
#include "testsupport/log_capture.h"
#include "testsupport/private_cups.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One print server and two listeners serve the whole suite, so jobs of earlier tests are still
// held by the listeners when a later test runs. Each test therefore notes how many were there
// before it and looks at the later ones alone. Receipts arrive at sink_, pages at pageSink_.
class CupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The listeners come first because the server's constructor needs their port numbers.
        sink_ = new testsupport::ByteSink();
        pageSink_ = new testsupport::ByteSink();
        cups_ = new testsupport::PrivateCups(sink_->port(), pageSink_->port());
    }
    static void TearDownTestSuite() {
        // The server goes before the listeners whose ports it was given. The pointers are then
        // cleared so that none is left dangling.
        delete cups_;
        delete pageSink_;
        delete sink_;
        cups_ = nullptr;
        sink_ = nullptr;
        pageSink_ = nullptr;
    }
    void SetUp() override {
        // A server that did not start fails the test here with its own reason, and a fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_EQ(cups_->startError(), "");
        // These two counts are the baselines that NewJobs and NewPageJobs skip.
        already_ = sink_->Received().size();
        pagesAlready_ = pageSink_->Received().size();
        spooler::SetRequestTimeout(5s);
    }
    // Removes the fixed clock that PrintCase installs, so that it does not carry over into the
    // next test.
    void TearDown() override { support::SetClockForTest(nullptr); }

    // Prints a receipt case through the CUPS spooler to the test's queue.
    support::Error PrintCase(const std::string& name, printtest::ReceiptCase& c) {
        // The case goes into the caller's object, because the test compares the arriving jobs with
        // its expected documents after this returns.
        c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / name);
        const support::Time now = c.now;
        // The time is captured by value: the clock function stays installed after this call and
        // must not refer to a local variable.
        support::SetClockForTest([now] { return now; });
        // Replaces the printer named in the case, so a test about a wrong printer name cannot go
        // through this helper.
        c.settings.selectedPrinter = testsupport::PrivateCups::kQueue;
        auto sp = spooler::NewCupsSpooler();
        return escpos::PrintTicket(c.settings, c.ticket, [sp] { return escpos::NewEscposPrinter(sp); });
    }

    // Waits for the total, not for the new jobs alone: with 3 jobs already there and a count of 1
    // it waits for 4 and returns those from index 3 on. A time-out shows up as a shorter result,
    // so callers check the size before they index. The std::min keeps the start iterator within
    // the vector if fewer jobs come back than were there before.
    std::vector<std::string> NewJobs(size_t count) {
        auto all = sink_->WaitFor(already_ + count, 30s);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(already_, all.size())),
                                        all.end());
    }
    // Same counting as NewJobs, on the page listener and against its own baseline.
    std::vector<std::string> NewPageJobs(size_t count, std::chrono::milliseconds deadline = 30s) {
        auto all = pageSink_->WaitFor(pagesAlready_ + count, deadline);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(pagesAlready_, all.size())),
                                        all.end());
    }

    // The pages of a PDF document as text.
    std::vector<std::string> PdfPages(const std::string& pdf) {
        // The counter gives each document its own file name, so a test can read several PDFs from
        // one temporary directory.
        const fs::path file = tmp_ / ("job" + std::to_string(++files_) + ".pdf");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before PdfPages reads it. Binary mode keeps the PDF bytes as they are.
        std::ofstream(file, std::ios::binary) << pdf;
        return printtest::PdfPages(file);
    }

    // Counts the jobs of all users that are pending or being processed on the receipt queue. CUPS
    // returns -1 when the request fails, so a caller that waits for 0 does not take an error for
    // an empty queue.
    static int ActiveJobs() {
        cups_job_t* jobs = nullptr;
        const int n =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, testsupport::PrivateCups::kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        return n;
    }

    static testsupport::ByteSink* sink_;
    static testsupport::ByteSink* pageSink_;
    static testsupport::PrivateCups* cups_;
    size_t already_ = 0;
    size_t pagesAlready_ = 0;
    testsupport::TempDir tmp_;
    int files_ = 0;
};

testsupport::ByteSink* CupsTest::sink_ = nullptr;
testsupport::ByteSink* CupsTest::pageSink_ = nullptr;
testsupport::PrivateCups* CupsTest::cups_ = nullptr;

TEST_F(CupsTest, ListsTheQueues) {
    auto printers = spooler::NewCupsSpooler()->List();
    ASSERT_TRUE(printers) << printers.error().message();
    // Sorting makes the comparison independent of the order in which the spooler lists the queues.
    // The expected names below must therefore stand in sorted order themselves.
    std::sort(printers->begin(), printers->end());
    EXPECT_EQ(*printers,
              (std::vector<std::string>{testsupport::PrivateCups::kPageQueue, testsupport::PrivateCups::kPageQueue600,
                                        testsupport::PrivateCups::kQueue, testsupport::PrivateCups::kRefusingQueue}));
}

TEST_F(CupsTest, ReceiptBytesArriveUnchanged) {
    printtest::ReceiptCase c;
    // An error object is true when something failed, so ASSERT_FALSE means that the printing
    // succeeded.
    ASSERT_FALSE(PrintCase("tm20-ungrouped-percent", c));
    const auto expected = printtest::CompleteDocs(c.expectedDocs);
    ASSERT_EQ(expected.size(), 1u);
    const auto jobs = NewJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups_->ErrorLog();
    // Both sides are escaped, so that a mismatch prints as readable text rather than as raw
    // control bytes.
    EXPECT_EQ(printtest::EscapeBytes(jobs[0]), printtest::EscapeBytes(expected[0]));
}

// One ticket with two copies must give two separate documents, and the jobs are compared by
// position, so their order of arrival counts too.
TEST_F(CupsTest, TwoCopiesAreTwoJobs) {
    printtest::ReceiptCase c;
    ASSERT_FALSE(PrintCase("euro-two-copies-budget2", c));
    const auto expected = printtest::CompleteDocs(c.expectedDocs);
    ASSERT_EQ(expected.size(), 2u);
    const auto jobs = NewJobs(2);
    ASSERT_EQ(jobs.size(), 2u) << cups_->ErrorLog();
    EXPECT_EQ(printtest::EscapeBytes(jobs[0]), printtest::EscapeBytes(expected[0]));
    EXPECT_EQ(printtest::EscapeBytes(jobs[1]), printtest::EscapeBytes(expected[1]));
}

// The failed receipt cannot be checked by waiting for nothing, so a good receipt follows it. If
// the failed one had sent a job, that job would come first or add to the count.
TEST_F(CupsTest, FailedCopyIsAbandonedAndPrintsNothing) {
    printtest::ReceiptCase failed;
    const support::Error err = PrintCase("tm20-u2019-in-shop-name-fails", failed);
    ASSERT_TRUE(err);
    // The case must carry an expected error, as the optional is dereferenced without a check.
    EXPECT_EQ(err.message(), *failed.expectedError);
    // The next receipt is the only thing the printer gets.
    printtest::ReceiptCase c;
    ASSERT_FALSE(PrintCase("no-articles", c));
    const auto jobs = NewJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(printtest::EscapeBytes(jobs[0]), printtest::EscapeBytes(printtest::CompleteDocs(c.expectedDocs).at(0)));
    // Nothing stays queued: the printed job ends, the abandoned one is gone.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The listener can have the bytes before the server marks the job as finished, so the queue is
    // polled for up to 30 seconds instead of being read once.
    while (ActiveJobs() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ActiveJobs(), 0);
}

TEST_F(CupsTest, UnknownPrinterFailsAtTheOpening) {
    printtest::ReceiptCase c;
    // Loaded directly and not through PrintCase, which would replace the unknown printer name with
    // a queue that exists.
    c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / "unknown-printer");
    auto sp = spooler::NewCupsSpooler();
    const support::Error err = escpos::PrintTicket(c.settings, c.ticket, [sp] { return escpos::NewEscposPrinter(sp); });
    // A match of rfind at position 0 means that the message starts with this text. What follows it
    // is left open.
    EXPECT_EQ(err.message().rfind("Erreur lors de l'initialisation de l'imprimante : Erreur lors de l'ouverture de "
                                  "l'imprimante : imprimante \"Aucune imprimante détectée\" introuvable",
                                  0),
              0u)
        << err.message();
}

// Pages go to the queue as one PDF document.
TEST_F(CupsTest, A4PagesGoToTheQueue) {
    // Only the printer and the number of copies are set; the other settings keep their defaults.
    printconf::Settings s;
    s.selectedPrinter = testsupport::PrivateCups::kPageQueue;
    s.numberOfPrints = 1;
    ASSERT_FALSE(a4::PrintA4(s, testticket::SampleTicket(false, support::Time{}), pagedevice::NewPrinter));
    const auto jobs = NewPageJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups_->ErrorLog();
    EXPECT_EQ(jobs[0].substr(0, 5), "%PDF-");
    // The listener got a PDF, so its text has to be extracted before an article name can be
    // searched in it.
    const auto pages = PdfPages(jobs[0]);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Poisson au kilo"), std::string::npos);
}

// The page device draws in the printer's own units: its queue's resolution and
// printable area. At 600 dots per inch the fifty-article sample takes two pages.
TEST_F(CupsTest, PagesAtTheResolutionOfTheQueue) {
    {
        // Each device lives in its own block and is aborted, not closed, so that these
        // measurements add no document to the single job expected at the end of the test.
        pagedevice::WindowsPrinter p;
        ASSERT_FALSE(p.Initialize(testsupport::PrivateCups::kPageQueue600));
        // A4 less 12 points of margin on each side, at 600 dots per inch.
        EXPECT_NEAR(p.PageWidth(), (595 - 24) * 600 / 72, 3);
        EXPECT_NEAR(p.GetPageHeight(), (842 - 24) * 600 / 72, 3);
        auto zero = p.GetTextSize("0");
        ASSERT_TRUE(zero);
        EXPECT_NEAR(zero->width, 40, 1) << "text size 80 is 80 device units high, 40 wide";
        ASSERT_FALSE(p.Abort());
    }
    {
        pagedevice::WindowsPrinter p;
        ASSERT_FALSE(p.Initialize(testsupport::PrivateCups::kPageQueue));
        // This is the full A4 width without margins: 595 * 600 / 72 = 4958, rounded down.
        EXPECT_EQ(p.PageWidth(), 4958u) << "a queue that tells no resolution: A4 at 600 dots per inch";
        ASSERT_FALSE(p.Abort());
    }

    printconf::Settings s;
    s.selectedPrinter = testsupport::PrivateCups::kPageQueue600;
    s.numberOfPrints = 1;
    ASSERT_FALSE(a4::PrintA4(s, testticket::VeryLongSample(), pagedevice::NewPrinter));
    const auto jobs = NewPageJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups_->ErrorLog();
    const auto pages = PdfPages(jobs[0]);
    // Asserted before the pages are indexed. The last checks show that the second page holds
    // articles and not just a page number.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Page 1"), std::string::npos);
    EXPECT_NE(pages[1].find("Page 2"), std::string::npos);
    EXPECT_NE(pages[1].find("Eau minérale"), std::string::npos);
}

// A page device that runs a step of the test before it is closed.
class BeforeClose final : public pagedevice::Printer {
public:
    // Wraps a real page device and forwards every call to it, so the pages are drawn as usual.
    // Close alone does something more.
    explicit BeforeClose(std::function<void()> step) : step_(std::move(step)) {}
    uint32_t AlignFrom(float ratio) override { return p_.AlignFrom(ratio); }
    uint32_t AlignLeft() override { return p_.AlignLeft(); }
    uint32_t AlignRight(uint32_t width) override { return p_.AlignRight(width); }
    support::Error Bold(bool on) override { return p_.Bold(on); }
    uint32_t Center(uint32_t width) override { return p_.Center(width); }
    // The step runs when the pages are drawn but the document is not yet finished, which is the
    // moment needed to break the server in the middle of a job.
    support::Error Close() override {
        step_();
        return p_.Close();
    }
    support::Error DrawPageNumber() override { return p_.DrawPageNumber(); }
    pagedevice::NextY DrawSeparator(uint32_t y) override { return p_.DrawSeparator(y); }
    uint32_t GetPageHeight() override { return p_.GetPageHeight(); }
    support::Result<pagedevice::TextSize> GetTextSize(std::string_view text) override { return p_.GetTextSize(text); }
    support::Error Initialize(const std::string& printerName) override { return p_.Initialize(printerName); }
    support::Error NewPage() override { return p_.NewPage(); }
    support::Result<int32_t> SetTextSize(int32_t size) override { return p_.SetTextSize(size); }
    support::Error Write(uint32_t x, uint32_t y, std::string_view text) override { return p_.Write(x, y, text); }
    support::Error Abort() override { return p_.Abort(); }

private:
    std::function<void()> step_;
    pagedevice::WindowsPrinter p_;
};

// Pages that never reach the printer are never reported as printed: each way
// of failing gives its text, nested as the layers nest.
TEST_F(CupsTest, PagesThatDoNotReachThePrinterFail) {
    using testsupport::PrivateCups;
    // One way of failing: the two functions break something at different moments, and the message
    // is compared as a prefix. A message that ends with a space stops just before the cause, whose
    // wording is not fixed here.
    struct Case {
        std::string what;
        std::string printer;
        std::function<void()> before;       // before the print
        std::function<void()> beforeClose;  // once the pages are drawn
        std::string message;                // the start of the message
    };
    const std::string init = "Erreur lors de l'initialisation de l'imprimante : ";
    const std::vector<Case> cases = {
        {"the queue refuses jobs", PrivateCups::kRefusingQueue, [] {}, [] {},
         init + "Erreur lors de l'ouverture de l'imprimante : "},
        {"the queue does not exist", "inconnue", [] {}, [] {},
         init + "Erreur lors de la création du document : imprimante \"inconnue\" introuvable"},
        {"the queue stopped taking jobs", PrivateCups::kPageQueue, [] { cups_->Reject(PrivateCups::kPageQueue); },
         [] {}, init + "Erreur lors de l'ouverture de l'imprimante : "},
        {"the print server is stopped", PrivateCups::kPageQueue, [] { cups_->Stop(); }, [] {},
         init + "Erreur lors de la création du document : connexion au serveur d'impression impossible (" +
             cups_->server() + ")"},
        {"the print server is killed during the job", PrivateCups::kPageQueue, [] {}, [] { cups_->Kill(); },
         "Erreur lors de la fermeture du document : "},
    };
    // The cases share one server, so each round has to repair what it broke before the next one
    // begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The baseline from SetUp holds for the first round only, since each round ends with a
        // print that does arrive.
        pagesAlready_ = pageSink_->Received().size();
        printconf::Settings s;
        s.selectedPrinter = c.printer;
        s.numberOfPrints = 1;
        c.before();
        const support::Error err = a4::PrintA4(s, testticket::SampleTicket(false, support::Time{}),
                                               [&c] { return std::make_unique<BeforeClose>(c.beforeClose); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err.message().rfind(c.message, 0), 0u) << err.message();
        // With an open-ended prefix, the full message must be longer than the prefix, which shows
        // that a cause was appended.
        if (c.message.back() == ' ') {
            EXPECT_GT(err.message().size(), c.message.size()) << "the cause is given";
        }
        // Back to a working server and queue; nothing reached the printer.
        if (!cups_->startError().empty() || c.what.find("server") != std::string::npos) {
            // The word "server" in the description decides whether the server is started again. A
            // new case that stops or kills it needs that word in its text.
            ASSERT_EQ(cups_->Start(), "");
        }
        // Undoes the Reject of the case in which the queue stopped taking jobs; it runs after
        // every case, whatever was broken.
        cups_->Accept(PrivateCups::kPageQueue);
        s.selectedPrinter = PrivateCups::kPageQueue;
        // The same ticket now goes through the plain device. Its arrival as the single new job
        // shows both that the repair worked and that the failed attempt left nothing behind.
        ASSERT_FALSE(a4::PrintA4(s, testticket::SampleTicket(false, support::Time{}), pagedevice::NewPrinter));
        const auto jobs = NewPageJobs(1);
        ASSERT_EQ(jobs.size(), 1u) << "only the print that worked arrives";
        EXPECT_EQ(jobs[0].substr(0, 5), "%PDF-");
    }
}

// A receipt whose end the print server refuses is cancelled once: the log
// shows no second cancellation of a document already gone.
TEST_F(CupsTest, ReceiptRefusedAtItsEndIsCancelledOnce) {
    // The capture is set up before anything is printed, so the messages of the whole attempt are
    // in it.
    testsupport::LogCapture log;
    printtest::ReceiptCase c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / "no-articles");
    c.settings.selectedPrinter = testsupport::PrivateCups::kQueue;
    auto sp = spooler::NewCupsSpooler();
    // The job is cancelled by someone else while the receipt is written.
    class CancelledOnTheWay final : public escpos::EscposPrinter {
    public:
        explicit CancelledOnTheWay(std::shared_ptr<spooler::Spooler> sp) : e_(std::move(sp)) {}
        support::Error Close() override {
            // Cancels all jobs of the queue without purging them, just before the real device
            // closes its document. The device still believes the document is open and learns of
            // the loss from the server's answer.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, testsupport::PrivateCups::kQueue, CUPS_JOBID_ALL, 0);
            return e_.Close();
        }
        support::Error Initialize(const std::string& n, const printconf::PrinterProfile& p) override {
            return e_.Initialize(n, p);
        }
        support::Error Send(std::string_view hex) override { return e_.Send(hex); }
        support::Error Write(std::string_view text) override { return e_.Write(text); }
        support::Error Abort() override { return e_.Abort(); }

    private:
        escpos::WindowsEscposPrinter e_;
    };
    const support::Error err = escpos::PrintTicket(c.settings, c.ticket, [sp] {
        return std::unique_ptr<escpos::EscposPrinter>(std::make_unique<CancelledOnTheWay>(sp));
    });
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind("Erreur lors de la fermeture du document : ", 0), 0u) << err.message();
    // This text would be logged if the clean-up after the failed Close tried to cancel the
    // document again.
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("aucun document commencé"), std::string::npos) << line;
    }
}

// A print server that takes connections and never answers fails each call
// within the request time-out, with a message that says so.
TEST_F(CupsTest, SilentServerFailsWithinTheRequestTimeout) {
    // From here until Resume the server accepts connections but does not answer. Results are
    // collected in between and asserted afterwards.
    cups_->Pause();
    // The printing service is there at once; its printer list comes later,
    // or says that it could not be read.
    cfg::Preferences prefs;
    // A short time-out from the preferences, so the service gives up on the list well within the
    // 30 seconds allowed below.
    prefs.ReqTimeout = 1;
    printer::Service service(prefs, printer::Backends{});
    // The constructor does not wait for the server, so the list is still pending here. Waiting
    // then returns true although the read failed: it reports that the attempt is over, not that it
    // succeeded.
    EXPECT_EQ(service.PrinterListState(), printer::Service::ListState::Pending);
    EXPECT_TRUE(service.WaitForPrinterList(30s));
    EXPECT_EQ(service.PrinterListState(), printer::Service::ListState::Failed);
    EXPECT_TRUE(service.GetAvailablePrinters().empty());

    auto sp = spooler::NewCupsSpooler();
    auto printers = sp->List();
    printtest::ReceiptCase c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / "no-articles");
    c.settings.selectedPrinter = testsupport::PrivateCups::kQueue;
    const support::Error receipt =
        escpos::PrintTicket(c.settings, c.ticket, [sp] { return escpos::NewEscposPrinter(sp); });
    printconf::Settings s;
    s.selectedPrinter = testsupport::PrivateCups::kPageQueue;
    s.numberOfPrints = 1;
    const support::Error page =
        a4::PrintA4(s, testticket::SampleTicket(false, support::Time{}), pagedevice::NewPrinter);
    // Resumed before the first ASSERT, because a fatal failure returns from the test and would
    // leave the shared server silent for the tests that follow.
    cups_->Resume();

    // All three calls must end in the same cause, each below the texts of the layers it passed
    // through.
    ASSERT_FALSE(printers);
    EXPECT_EQ(printers.error().message(), "le serveur d'impression ne répond pas");
    EXPECT_EQ(receipt.message(),
              "Erreur lors de l'initialisation de l'imprimante : Erreur lors de l'ouverture de "
              "l'imprimante : imprimante \"recu\" introuvable : le serveur d'impression ne "
              "répond pas");
    EXPECT_EQ(page.message(),
              "Erreur lors de l'initialisation de l'imprimante : Erreur lors de la création du "
              "document : imprimante \"a4\" introuvable : le serveur d'impression ne répond pas");
}

}  // namespace
