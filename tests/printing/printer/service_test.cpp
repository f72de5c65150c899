/*
 * Tests the print service, which holds the current settings, detects the printers in the
 * background and sends receipts to a spooler or A4 tickets to a page device. Most tests build it
 * with recording backends, print, then inspect the bytes or pages received. Test prints
 * temporarily replace the saved settings, so several cases compare the settings before and after,
 * or run a sale at the same time. The last test uses the process-wide instance with the system
 * spooler instead.
 */
#include "printing/printer/service.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "printing/escpos/escpos_printer.h"
#include "printing/testticket/testticket.h"
#include "support/fd.h"
#include "support/recording_page.h"
#include "support/recording_spooler.h"

namespace {

using namespace std::chrono_literals;
using printtest::RecordingPage;
using printtest::RecordingSpooler;

// The baseline for the tests: one copy, 40 columns, no budget or date. Tests change a copy of it,
// and those that look for restored settings rely on these values differing from the ones they pass
// to the test print.
cfg::Preferences Prefs() {
    cfg::Preferences p;
    p.Printer = "Caisse";
    p.PrintTicket = true;
    p.PrintBudgetDate = 0;
    p.NbPrints = 1;
    p.TicketFormat = "Ticket";
    p.CharsPerLine = 40;
    p.PrinterProfile = "Epson TM-T88 compatible";
    return p;
}

class ServiceTest : public ::testing::Test {
protected:
    // Building the service already starts the printer detection, so a test that cares about the
    // list or its failure sets up spooler_ before calling this. The page factory captures the
    // fixture, which must outlive the service.
    std::unique_ptr<printer::Service> Make(const cfg::Preferences& prefs) {
        printer::Backends b;
        b.spooler = spooler_;
        b.newPagePrinter = [this] {
            // The service owns only a thin PageRef, while the recorded page is shared with pages_
            // and can still be inspected after the print. The size of pages_ also tells how many
            // devices were requested.
            auto page = std::make_shared<RecordingPage>();
            pages_.push_back(page);
            return std::make_unique<printtest::PageRef>(page);
        };
        return std::make_unique<printer::Service>(prefs, b);
    }

    static bool Contains(const std::string& hay, const std::string& needle) {
        return hay.find(needle) != std::string::npos;
    }

    std::shared_ptr<RecordingSpooler> spooler_ = std::make_shared<RecordingSpooler>();
    std::vector<std::shared_ptr<RecordingPage>> pages_;
};

TEST_F(ServiceTest, PrintersAreListedOnceWhenBuilt) {
    spooler_->printers = {"Caisse", "Bureau"};
    auto s = Make(Prefs());
    ASSERT_TRUE(s->WaitForPrinterList(10s));
    EXPECT_EQ(s->PrinterListState(), printer::Service::ListState::Listed);
    EXPECT_EQ(s->GetAvailablePrinters(), (std::vector<std::string>{"Caisse", "Bureau"}));
    spooler_->printers = {"Autre"};
    // New preferences do not start another detection: the list stays as first read even though the
    // spooler now answers differently.
    s->UpdateInstance(Prefs());
    EXPECT_EQ(s->GetAvailablePrinters(), (std::vector<std::string>{"Caisse", "Bureau"}));
}

TEST_F(ServiceTest, FailedDetectionIsReportedOnStandardOutputAndLeavesNoPrinter) {
    spooler_->listError = support::Errorf("serveur injoignable");
    ::testing::internal::CaptureStdout();
    auto s = Make(Prefs());
    // The message is written by the detection task, so capturing starts before the service exists
    // and ends only once the list is settled.
    ASSERT_TRUE(s->WaitForPrinterList(10s));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Erreur lors de la détection des imprimantes : serveur injoignable\n");
    EXPECT_EQ(s->PrinterListState(), printer::Service::ListState::Failed);
    EXPECT_TRUE(s->GetAvailablePrinters().empty());
}

// The printer list is read on a task of its own: the service is there at once
// while the spooler takes its time, and those waiting for the list hear of it.
TEST_F(ServiceTest, PrinterListNeverHoldsTheBuilding) {
    auto answer = std::make_shared<std::promise<void>>();
    spooler_->printers = {"Caisse"};
    // The detection blocks here until the test answers. The future is shared because a plain one
    // cannot be copied, and a std::function needs a copyable callable. The ten-second limit keeps
    // a failing test from hanging.
    spooler_->onList = [future = answer->get_future().share()] { future.wait_for(10s); };
    auto s = Make(Prefs());
    EXPECT_EQ(s->PrinterListState(), printer::Service::ListState::Pending);
    EXPECT_TRUE(s->GetAvailablePrinters().empty());
    std::promise<std::vector<std::string>> heard;
    // Registered while the list is pending, so it runs later, on completion. It calls back into
    // the service, which means the list must already be stored and no lock that
    // GetAvailablePrinters needs may be held at that moment.
    s->OnPrinterList([&heard, &s] { heard.set_value(s->GetAvailablePrinters()); });
    answer->set_value();
    auto future = heard.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), std::vector<std::string>{"Caisse"});
    bool atOnce = false;
    // When the list is already there, the callback runs before OnPrinterList returns, so a plain
    // bool is enough.
    s->OnPrinterList([&atOnce] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "once listed, at once";
}

// Nothing thrown while printing (an allocation that fails) leaves the print:
// it fails, and the service prints again afterwards.
TEST_F(ServiceTest, ThrownFailuresEndThePrintAsErrors) {
    spooler_->onOpen = [](const std::string&) { throw std::bad_alloc(); };
    auto s = Make(Prefs());
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    EXPECT_EQ(s->PrintTicket(t).message(), "impression interrompue : std::bad_alloc");
    printer::Backends b;
    b.spooler = spooler_;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void and would not fit the factory type.
    b.newPagePrinter = []() -> std::unique_ptr<pagedevice::Printer> { throw std::bad_alloc(); };
    printer::Service pages(Prefs(), b);
    EXPECT_EQ(pages.PrintA4(t).message(), "impression interrompue : std::bad_alloc");
    spooler_->onOpen = nullptr;
    // The same service must still print, so the exception may not leave a lock held or the
    // settings changed.
    EXPECT_FALSE(s->PrintTicket(t));
}

TEST_F(ServiceTest, UpdateReplacesTheSettingsAndResolvesTheProfile) {
    auto s = Make(Prefs());
    EXPECT_EQ(s->Settings().profile.EscCodePage, 16);
    cfg::Preferences p = Prefs();
    p.Printer = "Bureau";
    p.CharsPerLine = 28;
    p.PrintBudgetDate = 2;
    p.NbPrints = 3;
    p.PrinterProfile = "munbyn compatible";  // letter case counts: the default profile
    s->UpdateInstance(p);
    const auto st = s->Settings();
    EXPECT_EQ(st.selectedPrinter, "Bureau");
    EXPECT_EQ(st.charsPerLine, 28);
    EXPECT_EQ(st.printBudgetAndDate, 2);
    EXPECT_EQ(st.numberOfPrints, 3);
    EXPECT_EQ(st.profile.Name, "Epson TM-T20 compatible");
    // The separator follows the new width at once, without building a new service.
    EXPECT_EQ(s->DrawSeparator(), std::string(28, '-') + "\n");
}

TEST_F(ServiceTest, ZeroCopiesPrintNothing) {
    cfg::Preferences p = Prefs();
    p.NbPrints = 0;
    auto s = Make(p);
    // Zero copies is a success, not an error, and neither the spooler nor a page device is opened.
    EXPECT_FALSE(s->PrintTicket(testticket::SampleTicket(false, support::Time{})));
    EXPECT_FALSE(s->PrintA4(testticket::SampleTicket(false, support::Time{})));
    EXPECT_EQ(spooler_->Opens(), 0);
    EXPECT_TRUE(pages_.empty());
}

TEST_F(ServiceTest, TestPrintUsesItsSettingsThenPutsTheSavedOnesBack) {
    cfg::Preferences p = Prefs();
    p.NbPrints = 2;
    auto s = Make(p);
    // Lets the recording spooler know the printer used by the test print, which differs from the
    // saved one.
    spooler_->printers = {"Caisse", "Essai"};
    const auto before = s->Settings();

    // The arguments replace the printer, format, width, budget and date choice, discount style and
    // profile. The number of copies is not among them and comes from the saved preferences.
    ASSERT_FALSE(s->PrintTest("Essai", "Ticket", 32, 2, true, "Munbyn compatible"));
    const auto docs = spooler_->Docs();
    ASSERT_EQ(docs.size(), 2u) << "as many copies as the saved setting";
    for (const auto& d : docs) {
        EXPECT_EQ(d.printer, "Essai");
        // In ESC/POS, 1B 40 resets the printer and 1B 74 selects the character table whose number
        // follows, 6 for this profile. The text after it has to be encoded for that table, so the
        // euro sign is the single byte 80 here.
        EXPECT_EQ(d.bytes.substr(0, 5), "\x1B\x40\x1B\x74\x06");
        EXPECT_TRUE(Contains(d.bytes, "1 x 1,00 \x80  -50%"));
        EXPECT_TRUE(Contains(d.bytes, "9991 - Poisson au kilo"));
        EXPECT_TRUE(Contains(d.bytes, "Il vous reste 15,60 \x80 \xE0 d\xE9penser\n"));
        EXPECT_TRUE(Contains(d.bytes, "Avant le "));
        EXPECT_TRUE(Contains(d.bytes, std::string(32, '-') + "\n"));
    }
    const auto after = s->Settings();
    EXPECT_EQ(after.selectedPrinter, before.selectedPrinter);
    EXPECT_EQ(after.charsPerLine, before.charsPerLine);
    EXPECT_EQ(after.printBudgetAndDate, before.printBudgetAndDate);
    EXPECT_EQ(after.profile, before.profile);
}

TEST_F(ServiceTest, TestPrintFormatsAndProfiles) {
    auto s = Make(Prefs());
    // Discounts as amounts, unknown profile: the first profile.
    ASSERT_FALSE(s->PrintTest("Caisse", "a4", 32, 0, false, "Inconnue"));
    ASSERT_EQ(spooler_->Docs().size(), 1u) << "a format other than exactly A4 prints a receipt";
    const std::string bytes = spooler_->Docs()[0].bytes;
    EXPECT_EQ(bytes.substr(0, 5), "\x1B\x40\x1B\x74\x28");
    // The fallback profile selects another table, in which the euro sign is A4 instead of 80. A
    // wrong pairing of table and encoding would print a different character.
    EXPECT_TRUE(Contains(bytes, "1 x 1,00 \xA4  (0,50 \xA4)"));
    EXPECT_FALSE(Contains(bytes, "Il vous reste"));
    EXPECT_TRUE(pages_.empty());

    // Value 1 brings the budget line, which the previous print with 0 left out.
    ASSERT_FALSE(s->PrintTest("Caisse", "A4", 32, 1, false, ""));
    ASSERT_EQ(pages_.size(), 1u);
    EXPECT_EQ(pages_[0]->printer, "Caisse");
    EXPECT_NE(pages_[0]->Find("999111."), nullptr);
    EXPECT_NE(pages_[0]->Find("Il vous reste 15,60 € à dépenser"), nullptr);
}

TEST_F(ServiceTest, FailedTestPrintIsWrappedAndRestoresTheSettings) {
    auto s = Make(Prefs());
    const auto before = s->Settings();
    const support::Error err = s->PrintTest("", "Ticket", 28, 2, false, "Euro compatible");
    // The prefix appears twice because the test print wraps an error that already carries it. The
    // missing printer name is what makes the inner print fail.
    EXPECT_EQ(err.message(),
              "Erreur lors de l'impression du ticket : Erreur lors de l'impression du ticket :\nMerci de sélectionner "
              "une imprimante dans vos paramètres");
    // The saved settings come back on the error path too; otherwise the next sale would use an
    // empty printer name.
    const auto after = s->Settings();
    EXPECT_EQ(after.selectedPrinter, before.selectedPrinter);
    EXPECT_EQ(after.charsPerLine, before.charsPerLine);
    EXPECT_EQ(after.profile, before.profile);
}

TEST_F(ServiceTest, VeryLongTestLeavesItsPrinterSelected) {
    auto s = Make(Prefs());
    ASSERT_FALSE(s->PrintVeryLongA4Test("Bureau"));
    // Unlike PrintTest, this call does not restore the printer, so later prints go to "Bureau".
    EXPECT_EQ(s->Settings().selectedPrinter, "Bureau");
    ASSERT_EQ(pages_.size(), 1u);
    EXPECT_GE(pages_[0]->page, 2u);
    EXPECT_EQ(s->PrintVeryLongA4Test("").message(),
              "Erreur lors de l'impression du ticket : Erreur lors de l'impression du ticket :\nMerci de sélectionner "
              "une imprimante dans vos paramètres");
}

// A sale printed while a test print runs waits for it, and prints with the
// saved settings, never the test's.
TEST_F(ServiceTest, SalePrintNeverSeesTheTestSettings) {
    auto s = Make(Prefs());
    spooler_->printers = {"Caisse", "Essai"};
    std::promise<void> testOpened;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Only the first opening signals and waits; the exchange turns the flag off so that the sale's
    // own opening passes straight through.
    spooler_->onOpen = [&, first = true](const std::string&) mutable {
        if (std::exchange(first, false)) {
            testOpened.set_value();
            released.wait();
        }
    };
    std::thread test([&] { EXPECT_FALSE(s->PrintTest("Essai", "Ticket", 28, 0, false, "Munbyn compatible")); });
    // The sale starts only once the test print is inside the spooler, with its temporary settings
    // in force. This fixes the order of the two documents whichever thread runs faster afterwards.
    testOpened.get_future().wait();
    std::thread sale([&] { EXPECT_FALSE(s->PrintTicket(testticket::SampleTicket(false, support::Time{}))); });
    release.set_value();
    // Both threads use local promises and the service by reference, so they must be joined before
    // the test ends.
    test.join();
    sale.join();
    const auto docs = spooler_->Docs();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].printer, "Essai");
    EXPECT_EQ(docs[1].printer, "Caisse");
    // Table 16 (hex 10) and the 40 dashes are those of the saved profile and width; the test print
    // used another profile and 28 columns.
    EXPECT_EQ(docs[1].bytes.substr(0, 5), "\x1B\x40\x1B\x74\x10");
    EXPECT_TRUE(Contains(docs[1].bytes, std::string(40, '-')));
}

// The process's service: built once; the system spooler is asked on a closed
// loopback port here, so the detection fails and the list stays empty.
TEST(ServiceInstance, BuiltOnceAndLaterPreferencesIgnored) {
    // The instance lives as long as the process, so its first construction can be observed only
    // once. The environment therefore has to be ready before the first GetInstance call.
    support::Fd sock(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at zero, so the system picks a free one, and getsockname then reads which.
    // Closing the socket leaves a port number where a connection is refused.
    ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    sock.reset();  // nothing listens there now
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", "/nonexistent-caisse-test", 1);

    ::testing::internal::CaptureStdout();
    printer::Service& first = printer::Service::GetInstance(Prefs());
    ASSERT_TRUE(first.WaitForPrinterList(30s));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Tests only that the output starts with this prefix, as the rest of the message comes from
    // the system.
    EXPECT_EQ(out.rfind("Erreur lors de la détection des imprimantes : ", 0), 0u) << out;
    EXPECT_TRUE(first.GetAvailablePrinters().empty());

    cfg::Preferences other = Prefs();
    other.Printer = "Autre";
    other.CharsPerLine = 68;
    printer::Service& second = printer::Service::GetInstance(other);
    // The second call returns the same object and drops its argument. Changing the settings later
    // takes UpdateInstance.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.Settings().selectedPrinter, "Caisse");
    EXPECT_EQ(second.Settings().charsPerLine, 40);
    EXPECT_EQ(printer::ProfileNames().size(), 4u);
}

}  // namespace
