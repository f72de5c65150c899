// Whole receipts, byte for byte, against the expected documents kept beside
// the tests (receipts/<case>/). Set CAISSE_UPDATE_RECEIPTS=1 to rewrite the
// expected files from the current output, then review them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "printing/escpos/escpos_printer.h"
#include "printing/escpos/receipt.h"
#include "support/receipt_case.h"
#include "support/recording_spooler.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = RECEIPTS_DIR;

// Runs once per case folder; the parameter is the folder's name. The clock is reset after each
// case because every case installs its own.
class ReceiptCaseTest : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { support::SetClockForTest(nullptr); }
};

TEST_P(ReceiptCaseTest, PrintsTheExpectedDocuments) {
    const fs::path folder = kRoot / GetParam();
    const printtest::ReceiptCase c = printtest::LoadCase(folder);
    const support::Time now = c.now;
    support::SetClockForTest([now] { return now; });

    auto spooler = std::make_shared<printtest::RecordingSpooler>();
    // Copied as text before printing, since the articles are shared and a reference would follow a
    // change instead of revealing it.
    const std::string namesBefore = c.ticket.Articles.empty() ? "" : c.ticket.Articles.front()->Nom;
    const support::Error err =
        escpos::PrintTicket(c.settings, c.ticket, [spooler] { return escpos::NewEscposPrinter(spooler); });
    const std::string docs = printtest::FormatDocs(spooler->Docs());

    if (std::getenv("CAISSE_UPDATE_RECEIPTS") != nullptr) {
        printtest::WriteText(folder / "expected.txt", docs);
        if (err) {
            printtest::WriteText(folder / "error.txt", err.message() + "\n");
        } else {
            // A case that no longer fails must not keep its old error file. Removing a file that
            // is not there is no error.
            fs::remove(folder / "error.txt");
        }
        // Skipping returns from the test, so the new output is not compared with the expectations
        // loaded before the rewrite.
        GTEST_SKIP() << "expected files rewritten";
    }

    EXPECT_EQ(docs, c.expectedDocs);
    // The presence of an expected error decides which outcome is right; without one, any error
    // fails the case.
    if (c.expectedError) {
        EXPECT_EQ(err.message(), *c.expectedError);
    } else {
        EXPECT_FALSE(err) << err.message();
    }
    // Every printer opened is closed again, whatever happened.
    EXPECT_EQ(spooler->OpenHandles(), 0);
    // The caller's articles are never changed by printing.
    if (!c.ticket.Articles.empty()) {
        EXPECT_EQ(c.ticket.Articles.front()->Nom, namesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptCaseTest, ::testing::ValuesIn(printtest::CaseNames(kRoot)),
                         [](const auto& caseInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "no-articles" becomes "no_articles". Two folders that
                             // differ only in such characters would get the same name, which it
                             // does not allow.
                             std::string name = caseInfo.param;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
