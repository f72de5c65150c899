// A receipt printed by the till's own ESC/POS code reads back as its text, with
// its commands as tags, whatever the profile's character set.
#include "receipt_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "printing/escpos/receipt.h"
#include "printing/printconf/printconf.h"
#include "printing/testticket/testticket.h"
#include "support/recording_spooler.h"
#include "support/timeutil.h"

namespace {

std::string PrintedReceipt(const std::string& profile) {
    auto spooler = std::make_shared<printtest::RecordingSpooler>();
    printconf::Settings s;
    s.selectedPrinter = "Caisse";
    s.printTicket = true;
    s.numberOfPrints = 1;
    s.format = "Ticket";
    s.charsPerLine = 42;
    s.printBudgetAndDate = 1;
    s.profile = printconf::GetProfileByName(profile);
    const metier::Ticket t = testticket::SampleTicket(false, support::Now());
    auto err = escpos::PrintTicket(s, t, [spooler] { return escpos::NewEscposPrinter(spooler); });
    EXPECT_FALSE(err) << err.message();
    const auto docs = spooler->Docs();
    return docs.empty() ? std::string() : docs[0].bytes;
}

TEST(ReceiptTextTest, ReadsBackEveryProfilesReceipt) {
    for (const auto& profile : printconf::Profiles()) {
        SCOPED_TRACE(profile.Name);
        const std::string job = PrintedReceipt(profile.Name);
        ASSERT_FALSE(job.empty());
        const std::string text = receipttext::Render(job);
        EXPECT_TRUE(text.starts_with("<ESC @><ESC t " + std::to_string(profile.EscCodePage) + "><ESC M 0>")) << text;
        EXPECT_NE(text.find("<ESC D 32 32 0>"), std::string::npos) << text;
        EXPECT_NE(text.find("<ESC a 1>"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("<ESC d 3><ESC d 3><GS V 0>")) << text;
        // The accented and euro texts come back from the profile's character set.
        EXPECT_NE(text.find("L'épicerie solidaire"), std::string::npos) << text;
        EXPECT_NE(text.find(" €"), std::string::npos) << text;
        EXPECT_NE(text.find("Il vous reste 15,60 € à dépenser\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Ticket n° 12\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("<0x"), std::string::npos) << text;
        // The profile named by hand wins over the job's ESC t.
        EXPECT_EQ(receipttext::Render(job, profile.Encoding), text);
    }
}

TEST(ReceiptTextTest, OtherCommandsAndBytesStayVisible) {
    struct Case {
        std::string job;
        std::string text;
    };
    const Case cases[] = {
        {std::string("\x1dV\x42\x00", 4), "<GS V 66 0>"},
        {std::string("\x1dV\x01", 3), "<GS V 1>"},
        {"\x1b\x45\x01Gras\x1b\x45", "<ESC E 1>Gras<ESC E>"},
        {std::string("a\rb\x07", 4), "a<0x0D>b<0x07>"},
        {"\x1bt\x13\xd5", "<ESC t 19>€"},  // code page 858
        {"\x1bt\x10\x80", "<ESC t 16>€"},  // Windows-1252
        {"\x1bt(\xa4", "<ESC t 40>€"},     // ISO 8859-15
        {"caf\xe9\n", "café\n"},           // the default profile's set
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(receipttext::Render(tc.job), tc.text) << testing::PrintToString(tc.job);
    }
}

}  // namespace
