/*
 * Checks how a printer profile is found by name and how the print settings are filled from the
 * user's preferences. The profile links the two: the preferences hold its name, and the settings
 * hold the resolved profile.
 */
#include "printing/printconf/printconf.h"

#include <gtest/gtest.h>

namespace {

TEST(Profiles, TableAndResolution) {
    EXPECT_EQ(printconf::ProfileNames(), (std::vector<std::string>{"Epson TM-T20 compatible", "Epson TM-T88 compatible",
                                                                   "Euro compatible", "Munbyn compatible"}));
    // Names must match exactly: an empty name, other capitals, a trailing space and an unknown
    // name all fall back to the first profile.
    for (const std::string name : {"", "epson tm-t88 compatible", "Epson TM-T88 compatible ", "Inconnue"}) {
        const auto& p = printconf::resolveProfile(name);
        EXPECT_EQ(p.Name, "Epson TM-T20 compatible") << name;
        EXPECT_EQ(p.EscCodePage, 40);
        EXPECT_EQ(p.Encoding, "iso8859-15");
    }
    EXPECT_EQ(printconf::resolveProfile("Euro compatible").Encoding, "cp858");
    EXPECT_EQ(printconf::resolveProfile("Munbyn compatible").EscCodePage, 6);
}

TEST(Settings, CopiedFromThePreferences) {
    cfg::Preferences prefs;
    prefs.Printer = "Caisse";
    prefs.PrintTicket = true;
    prefs.ConfirmPrint = true;
    prefs.PrintBudgetDate = 2;
    prefs.NbPrints = 3;
    prefs.TicketFormat = "A4";
    prefs.CharsPerLine = 48;
    prefs.PrinterProfile = "Euro compatible";
    const auto s = printconf::Settings::FromPreferences(prefs);
    EXPECT_EQ(s.selectedPrinter, "Caisse");
    EXPECT_TRUE(s.printTicket);
    EXPECT_TRUE(s.confirmBeforePrint);
    EXPECT_EQ(s.printBudgetAndDate, 2);
    EXPECT_EQ(s.numberOfPrints, 3);
    EXPECT_EQ(s.format, "A4");
    EXPECT_EQ(s.charsPerLine, 48);
    // The name has been resolved to the profile itself, whose table number is 19.
    EXPECT_EQ(s.profile.EscCodePage, 19);
}

}  // namespace
