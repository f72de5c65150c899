/*
 * Checks receipt printing from the bottom up without a print server: the printer commands, the
 * text encoding, then the device and whole tickets. The device tests write into a recording
 * spooler that keeps documents, counts openings and can be told to fail at a chosen step. Tickets
 * go through PrintTicket, which makes a device from a factory and drives it against that spooler.
 * Error messages are compared in full, because each layer puts its own text in front of the cause.
 */
#include <gtest/gtest.h>

#include <memory>

#include "printing/escpos/commands.h"
#include "printing/escpos/encode.h"
#include "printing/escpos/escpos_printer.h"
#include "printing/escpos/receipt.h"
#include "printing/testticket/testticket.h"
#include "support/recording_spooler.h"

namespace {

using printtest::RecordingSpooler;

TEST(EscposCommands, CharacterTableOfEachProfile) {
    // The last byte of each sequence is the profile's table number in hexadecimal: 40 gives 28,
    // and 19 gives 13.
    const std::pair<std::string, std::string> expected[] = {
        {"Epson TM-T20 compatible", "1B7428"},
        {"Epson TM-T88 compatible", "1B7410"},
        {"Euro compatible", "1B7413"},
        {"Munbyn compatible", "1B7406"},
    };
    for (const auto& [name, table] : expected) {
        auto commands = escpos::initCommands(printconf::GetProfileByName(name));
        ASSERT_TRUE(commands) << name;
        // The order matters: 1B40 resets the printer, so a table selected before it would be lost.
        EXPECT_EQ(*commands, (std::vector<std::string>{"1B40", table, "1B4D00"})) << name;
    }
    // The table number travels in a single byte, so 0 and 255 are the outermost values accepted,
    // and -1 and 256 are the nearest ones refused.
    EXPECT_EQ(*escpos::getCodePageSequence(0), "1B7400");
    EXPECT_EQ(*escpos::getCodePageSequence(255), "1B74FF");
    for (const int bad : {-1, 256}) {
        auto seq = escpos::getCodePageSequence(bad);
        ASSERT_FALSE(seq);
        EXPECT_TRUE(seq.error().Is(escpos::ErrCodePageRange));
    }
    // The bad number of a profile comes back from initCommands as an error with a prefix, and no
    // commands are returned.
    auto commands = escpos::initCommands(printconf::PrinterProfile{"x", 300, "cp858"});
    ASSERT_FALSE(commands);
    EXPECT_EQ(commands.error().message(), "Erreur d'initialisation du code page: codepage not in 0..255 range");
}

TEST(EscposCommands, DecodesHexAndRefusesBadText) {
    // The length is given because the expected bytes end in zero; without it the string would stop
    // before that byte.
    EXPECT_EQ(*escpos::DecodeHex("1B44202000"), std::string("\x1B\x44\x20\x20\x00", 5));
    EXPECT_EQ(*escpos::DecodeHex("1d5600"), std::string("\x1D\x56\x00", 3));
    // Three digits do not make whole bytes, and G in the next check is not a hexadecimal digit.
    EXPECT_FALSE(escpos::DecodeHex("1B4"));
    EXPECT_FALSE(escpos::DecodeHex("1G"));
}

TEST(EncodeText, EachSetEncodesItsCharactersAndRefusesOthers) {
    struct Case {
        std::string encoding;
        std::string text;
        std::optional<std::string> bytes;  // none: refused
    };
    // The euro sign tells the sets apart: it is A4 in ISO 8859-15, 80 in Windows-1252 and D5 in
    // code page 858. The curly apostrophe exists in Windows-1252 but not in the other two, so the
    // same French word can print with one profile and fail with another.
    const Case cases[] = {
        {"iso8859-15", "é€Œ", std::string("\xE9\xA4\xBC")},
        {"windows1252", "é€’", std::string("\xE9\x80\x92")},
        {"cp858", "é€", std::string("\x82\xD5")},
        {"something else", "é€", std::string("\x82\xD5")},  // every other name is code page 858
        {"ISO8859-15", "é", std::string("\x82")},           // the names are compared exactly
        {"iso8859-15", "l’huile", std::nullopt},
        {"cp858", "l’huile", std::nullopt},
        {"windows1252", "数", std::nullopt},
        {"windows1252", std::string("a\xFF"), std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        auto out = escpos::encodeText(c.text, c.encoding);
        if (c.bytes) {
            ASSERT_TRUE(out) << c.encoding << " " << c.text << ": " << out.error().message();
            EXPECT_EQ(*out, *c.bytes) << c.encoding << " " << c.text;
        } else {
            ASSERT_FALSE(out) << c.encoding << " " << c.text;
            EXPECT_EQ(out.error().message(),
                      "Erreur lors de la convertion : encoding: rune not supported by encoding.");
            // The sentinel is still found under the French prefix, so callers can test for the
            // kind of error without comparing texts.
            EXPECT_TRUE(out.error().Is(escpos::ErrRuneNotSupported));
        }
    }
}

TEST(EncodeText, DropControlsKeepsTextAndOptionallyLineFeeds) {
    // The explicit length of 5 keeps the zero byte inside the first part. C2 85 is a control
    // character of two bytes in UTF-8, so the filter has to look at characters and not at single
    // bytes, or it would damage the C3 BA that must stay.
    const std::string text = std::string("a\x1Bp\x00\x19", 5) + "\xC3\xBA\n\t\x7F\xC2\x85" + "b";
    // The flag spares the line feed alone; the tab is dropped in both calls.
    EXPECT_EQ(escpos::DropControls(text, true), "ap\xC3\xBA\nb");
    EXPECT_EQ(escpos::DropControls(text, false),
              "ap\xC3\xBA"
              "b");
}

class EscposDeviceTest : public ::testing::Test {
protected:
    // Shared with the devices, so the test can still read the recorded documents after PrintTicket
    // has finished with them.
    std::shared_ptr<RecordingSpooler> spooler_ = std::make_shared<RecordingSpooler>();
    printconf::Settings settings_ = [] {
        printconf::Settings s;
        s.selectedPrinter = "Caisse";
        s.numberOfPrints = 1;
        s.charsPerLine = 32;
        return s;
    }();
    metier::Ticket ticket_ = testticket::SampleTicket(false, support::Time{});

    // Takes the spooler, settings and ticket as they are at the time of the call, so a test can
    // replace or change them first.
    support::Error Print() {
        return escpos::PrintTicket(settings_, ticket_, [sp = spooler_] { return escpos::NewEscposPrinter(sp); });
    }
};

TEST_F(EscposDeviceTest, WriteSendsTextWithoutControlCharacters) {
    escpos::WindowsEscposPrinter device(spooler_);
    ASSERT_FALSE(device.Initialize("Caisse", printconf::GetProfileByName("Munbyn compatible")));
    // The length of 16 covers the 15 bytes written out and the literal's own terminating zero,
    // which is filtered out with the other control characters. Without its 1D, the V is plain text
    // and can no longer act as the start of a cut command.
    ASSERT_FALSE(
        device.Write(std::string("Caf\xC3\xA9\x1B"
                                 "p\x00\x19\xC3\xBA\x1D"
                                 "V\x00\n",
                                 16)));
    ASSERT_FALSE(device.Send("1D5600"));
    ASSERT_FALSE(device.Close());
    const auto docs = spooler_->Docs();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].name, "Ticket de caisse");
    EXPECT_EQ(docs[0].dataType, "RAW");
    // The 19 bytes are 8 of initialization, 8 of text and 3 of the cut command. Send passes its
    // bytes on unfiltered, so 1D 56 00 arrives whole, while é and ú become one byte each in this
    // profile's encoding.
    EXPECT_EQ(docs[0].bytes, std::string("\x1B\x40\x1B\x74\x06\x1B\x4D\x00"
                                         "Caf\xE9p\xFAV\n\x1D\x56\x00",
                                         19));
    EXPECT_TRUE(docs[0].ended);
    EXPECT_EQ(docs[0].pagesStarted, 1);
    EXPECT_EQ(docs[0].pagesEnded, 1);
}

TEST_F(EscposDeviceTest, CloseOfADeviceNeverOpenedReportsTheNilHandle) {
    escpos::WindowsEscposPrinter device(spooler_);
    // A second Close gives the same error as the first, so closing an unopened device changes
    // nothing.
    EXPECT_TRUE(device.Close().Is(escpos::ErrPrinterHandleNil));
    EXPECT_EQ(device.Close().message(), "printer handle is nil");
}

// Each failure comes back with the texts of every layer, and the failed copy
// leaves no spooler document or printer open.
TEST_F(EscposDeviceTest, FailuresNestTheirTextsAndReleaseThePrinter) {
    // One failure: arrange prepares the spooler or the settings, and docAbandoned tells whether
    // the recorded document must end as aborted.
    struct Case {
        std::string what;
        std::function<void(RecordingSpooler&, printconf::Settings&)> arrange;
        std::string message;
        bool docAbandoned;
    };
    const support::Error spool = support::Errorf("le spouleur refuse");
    // Writes are counted from 1. The three initialization commands are writes 1 to 3, so failing
    // write 4 hits the first command of the header. An abandoned document is expected wherever one
    // was started but not ended, which is why the refusal to close the printer, coming after the
    // end of the document, expects false.
    const Case cases[] = {
        {"document refused", [&](RecordingSpooler& s, auto&) { s.startDocError = spool; },
         "Erreur lors de l'initialisation de l'imprimante : Erreur lors de la création du document : le spouleur "
         "refuse",
         false},
        {"page refused", [&](RecordingSpooler& s, auto&) { s.startPageError = spool; },
         "Erreur lors de l'initialisation de l'imprimante : Erreur lors de la création de la page : le spouleur "
         "refuse",
         true},
        {"character table out of range", [](auto&, printconf::Settings& st) { st.profile.EscCodePage = 256; },
         "Erreur lors de l'initialisation de l'imprimante : Erreur d'initialisation du code page: codepage not in "
         "0..255 range",
         true},
        {"reset command refused", [](RecordingSpooler& s, auto&) { s.failWrite = 1; },
         "Erreur lors de l'initialisation de l'imprimante : Fail de la commande escpos : Erreur lors de l'écriture "
         "du ticket : écriture refusée",
         true},
        {"header command refused", [](RecordingSpooler& s, auto&) { s.failWrite = 4; },
         "Erreur lors de la création de l'en-tête : Fail de la commande escpos : Erreur lors de l'écriture du "
         "ticket : écriture refusée",
         true},
        {"short write of the shop's name", [](RecordingSpooler& s, auto&) { s.shortWrite = 6; },
         "Erreur lors de la création de l'en-tête : Erreur lors de l'écriture du ticket : Erreur lors de l'écriture "
         "du ticket : écriture incomplète (21 octets sur 22)",
         true},
        {"page cannot be ended", [&](RecordingSpooler& s, auto&) { s.endPageError = spool; },
         "Erreur lors de la fermeture de la page : le spouleur refuse", true},
        {"document cannot be ended", [&](RecordingSpooler& s, auto&) { s.endDocError = spool; },
         "Erreur lors de la fermeture du document : le spouleur refuse", true},
        {"printer cannot be closed", [&](RecordingSpooler& s, auto&) { s.closeError = spool; },
         "Erreur lors de la fin de l'impression : le spouleur refuse", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new spooler and the default profile for each case, since one case spoils the profile
        // and the counters must start from zero.
        spooler_ = std::make_shared<RecordingSpooler>();
        // Two copies are asked for so that the single opening checked below proves that the first
        // failure stops the run.
        settings_.numberOfPrints = 2;
        settings_.profile = printconf::DefaultProfile();
        c.arrange(*spooler_, settings_);
        const support::Error err = Print();
        EXPECT_EQ(err.message(), c.message);
        EXPECT_EQ(spooler_->OpenHandles(), 0);
        EXPECT_EQ(spooler_->Opens(), 1) << "no further copy is started";
        const auto docs = spooler_->Docs();
        // A refused document may leave no record, so the list is checked before its first entry is
        // read.
        if (!docs.empty()) {
            EXPECT_EQ(docs[0].aborted, c.docAbandoned);
        }
    }
}

TEST_F(EscposDeviceTest, UnknownPrinterFailsAtTheOpeningWithTheSpoolersMessage) {
    settings_.selectedPrinter = "Aucune imprimante détectée";
    const support::Error err = Print();
    EXPECT_EQ(err.message(),
              "Erreur lors de l'initialisation de l'imprimante : Erreur lors de l'ouverture de l'imprimante : "
              "imprimante \"Aucune imprimante détectée\" introuvable");
    // A failed opening is not counted, so there is nothing to close afterwards.
    EXPECT_EQ(spooler_->Opens(), 0);
}

TEST_F(EscposDeviceTest, NoPrinterChosenIsReportedEvenWithNoCopies) {
    settings_.selectedPrinter.clear();
    // With no copies the printing loop would have nothing to do, so this shows that the printer
    // name is checked independently of it.
    settings_.numberOfPrints = 0;
    EXPECT_TRUE(Print().Is(printconf::ErrNoPrinter));
    EXPECT_EQ(Print().message(),
              "Erreur lors de l'impression du ticket :\nMerci de sélectionner une imprimante dans vos paramètres");
    EXPECT_EQ(spooler_->Opens(), 0);
}

TEST_F(EscposDeviceTest, TheCallersTicketKeepsItsTextsAndFullCodes) {
    // Articles are held by shared pointer, so a copy is changed here and put in place of the
    // original. For the same reason, printing that cleaned an article in place would alter the
    // caller's ticket, which the checks below would reveal.
    auto line = std::make_shared<metier::Produit>(*ticket_.Articles[0]);
    line->Nom =
        "Pommes\x1B"
        "p";
    ticket_.Articles[0] = line;
    ticket_.PdvNom = "Shop\n";
    ASSERT_FALSE(Print());
    EXPECT_EQ(ticket_.Articles[0]->Nom,
              "Pommes\x1B"
              "p");
    EXPECT_EQ(ticket_.Articles[3]->Code, "999111333");
    EXPECT_EQ(ticket_.PdvNom, "Shop\n");
}

}  // namespace
