// Receipts and A4 pages through a real CUPS server that the test starts on its
// own, to a raw queue whose device is a listener of the test.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <filesystem>
#include <thread>

#include "printing/a4/a4.h"
#include "printing/escpos/escpos_printer.h"
#include "printing/escpos/receipt.h"
#include "printing/pagedevice/windows_printer.h"
#include "printing/spooler/spooler_cups.h"
#include "printing/testticket/testticket.h"
#include "support/receipt_case.h"
#include "support/recording_spooler.h"
#include "testsupport/private_cups.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sink_ = new testsupport::ByteSink();
        cups_ = new testsupport::PrivateCups(sink_->port());
    }
    static void TearDownTestSuite() {
        delete cups_;
        delete sink_;
        cups_ = nullptr;
        sink_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(cups_->startError(), "");
        already_ = sink_->Received().size();
    }
    void TearDown() override { support::SetClockForTest(nullptr); }

    // Prints a receipt case through the CUPS spooler to the test's queue.
    support::Error PrintCase(const std::string& name, printtest::ReceiptCase& c) {
        c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / name);
        const support::Time now = c.now;
        support::SetClockForTest([now] { return now; });
        c.settings.selectedPrinter = testsupport::PrivateCups::kQueue;
        auto sp = spooler::NewCupsSpooler();
        return escpos::PrintTicket(c.settings, c.ticket, [sp] { return escpos::NewEscposPrinter(sp); });
    }

    std::vector<std::string> NewJobs(size_t count) {
        auto all = sink_->WaitFor(already_ + count, 30s);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(already_, all.size())),
                                        all.end());
    }

    static int ActiveJobs() {
        cups_job_t* jobs = nullptr;
        const int n =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, testsupport::PrivateCups::kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        return n;
    }

    static testsupport::ByteSink* sink_;
    static testsupport::PrivateCups* cups_;
    size_t already_ = 0;
};

testsupport::ByteSink* CupsTest::sink_ = nullptr;
testsupport::PrivateCups* CupsTest::cups_ = nullptr;

TEST_F(CupsTest, ListsTheQueue) {
    auto printers = spooler::NewCupsSpooler()->List();
    ASSERT_TRUE(printers) << printers.error().message();
    EXPECT_EQ(*printers, std::vector<std::string>{testsupport::PrivateCups::kQueue});
}

TEST_F(CupsTest, ReceiptBytesArriveUnchanged) {
    printtest::ReceiptCase c;
    ASSERT_FALSE(PrintCase("tm20-ungrouped-percent", c));
    const auto expected = printtest::CompleteDocs(c.expectedDocs);
    ASSERT_EQ(expected.size(), 1u);
    const auto jobs = NewJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups_->ErrorLog();
    EXPECT_EQ(printtest::EscapeBytes(jobs[0]), printtest::EscapeBytes(expected[0]));
}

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

TEST_F(CupsTest, FailedCopyIsAbandonedAndPrintsNothing) {
    printtest::ReceiptCase failed;
    const support::Error err = PrintCase("tm20-u2019-in-shop-name-fails", failed);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), *failed.expectedError);
    // The next receipt is the only thing the printer gets.
    printtest::ReceiptCase c;
    ASSERT_FALSE(PrintCase("no-articles", c));
    const auto jobs = NewJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(printtest::EscapeBytes(jobs[0]), printtest::EscapeBytes(printtest::CompleteDocs(c.expectedDocs).at(0)));
    // Nothing stays queued: the printed job ends, the abandoned one is gone.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ActiveJobs() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ActiveJobs(), 0);
}

TEST_F(CupsTest, UnknownPrinterFailsAtTheOpening) {
    printtest::ReceiptCase c;
    c = printtest::LoadCase(fs::path(RECEIPTS_DIR) / "unknown-printer");
    auto sp = spooler::NewCupsSpooler();
    const support::Error err = escpos::PrintTicket(c.settings, c.ticket, [sp] { return escpos::NewEscposPrinter(sp); });
    EXPECT_EQ(err.message().rfind("Erreur lors de l'initialisation de l'imprimante : Erreur lors de l'ouverture de "
                                  "l'imprimante : imprimante \"Aucune imprimante détectée\" introuvable",
                                  0),
              0u)
        << err.message();
}

// The page device prints to the queue through Qt's own CUPS support: the raw
// queue hands the document over as it was made.
TEST_F(CupsTest, A4PagesGoToTheQueue) {
    printconf::Settings s;
    s.selectedPrinter = testsupport::PrivateCups::kQueue;
    s.numberOfPrints = 1;
    ASSERT_FALSE(a4::PrintA4(s, testticket::SampleTicket(false, support::Time{}), pagedevice::NewPrinter));
    const auto jobs = NewJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups_->ErrorLog();
    EXPECT_EQ(jobs[0].substr(0, 5), "%PDF-");
}

}  // namespace
