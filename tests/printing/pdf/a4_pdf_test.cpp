// A4 pages drawn through the page device to PDF and read back as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "printing/a4/a4.h"
#include "printing/pagedevice/windows_printer.h"
#include "printing/testticket/testticket.h"
#include "support/pdf_text.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Plain substring search, so the text must stand unbroken in the extracted page.
bool Has(const std::string& page, const std::string& text) {
    return page.find(text) != std::string::npos;
}

// Finds "left  ...  right" on one line, with any run of blanks between.
bool HasRow(const std::string& page, const std::vector<std::string>& cells) {
    // The pattern joins the cells with one or more blanks. Since line breaks are not matched, the
    // cells must follow one another on a single line, but text may stand before or after them.
    std::string pattern;
    for (const auto& c : cells) {
        if (!pattern.empty()) {
            pattern += " +";
        }
        // Escapes the characters that mean something in a regular expression. Without this the dot
        // in "999111." would match any character, and "+" or brackets in a cell would change the
        // pattern.
        pattern += std::regex_replace(c, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    }
    return std::regex_search(page, std::regex(pattern));
}

// Prints a ticket through the real A4 layout and page device, with PDF files in a temporary folder
// standing in for paper. Print writes copy1.pdf, copy2.pdf and so on; Pages reads one of them back
// as one string per page.
class A4PdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.selectedPrinter = "pdf";
        settings_.numberOfPrints = 1;
        // With 2 the ticket carries both the remaining budget and the "Avant le" date, which the
        // tests look for.
        settings_.printBudgetAndDate = 2;
    }

    support::Error Print(const metier::Ticket& t) {
        // The factory runs once per copy, so the counter gives a separate file to each. The opener
        // ignores the printer name and captures the path by value, because it is called after the
        // factory has returned.
        return a4::PrintA4(settings_, t, [this] {
            const fs::path file = tmp_ / ("copy" + std::to_string(++copies_) + ".pdf");
            return std::make_unique<pagedevice::WindowsPrinter>(
                [file](const std::string&) { return win32::CreatePdfDC(file); });
        });
    }

    std::vector<std::string> Pages(int copy) {
        return printtest::PdfPages(tmp_ / ("copy" + std::to_string(copy) + ".pdf"));
    }

    testsupport::TempDir tmp_;
    printconf::Settings settings_;
    // Numbers the files and also tells a test how many devices were asked for.
    int copies_ = 0;
};

TEST_F(A4PdfTest, GroupedTicketOnOnePage) {
    metier::Ticket t = testticket::SampleTicket(true, *support::ParseRFC3339("2026-03-14T10:04:55+01:00"));
    t.Groupes.emplace();
    // The groups reuse the articles of the sample ticket, so its totals and article count stay
    // valid.
    t.Groupes->push_back({"Fruits et légumes", {t.Articles[0], t.Articles[1], t.Articles[2]}});
    t.Groupes->push_back({"Poissonnerie", {t.Articles[3]}});
    settings_.numberOfPrints = 2;
    // An Error converts to true when it holds a failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(Print(t));
    ASSERT_EQ(copies_, 2);
    for (const int copy : {1, 2}) {
        const auto pages = Pages(copy);
        ASSERT_EQ(pages.size(), 1u);
        const std::string& p = pages[0];
        EXPECT_TRUE(Has(p, "L'épicerie solidaire")) << p;
        EXPECT_TRUE(Has(p, "12 rue des Lilas 75002 Paris"));
        EXPECT_TRUE(Has(p, "14.03.2026 10:04:55"));
        EXPECT_TRUE(Has(p, "Client : 123 - DJ"));
        EXPECT_TRUE(Has(p, "Hôte : Caisse 1"));
        EXPECT_TRUE(Has(p, "Ticket n° 12"));
        EXPECT_TRUE(HasRow(p, {"Code", "Articles", "Qte", "Prix Réel", "Particip", "Remisé", "Total"}));
        EXPECT_TRUE(Has(p, "FRUITS ET LÉGUMES"));
        EXPECT_TRUE(Has(p, "POISSONNERIE"));
        EXPECT_TRUE(HasRow(p, {"67890", "Bananes", "1", "2,00 €", "1,00 €", "-50 %", "0,50 €"}));
        // This article has no discount, so its empty cell is left out of the expected row and the
        // blanks around it merge into one run. The total is 0.75 kg at 2,50 €, 1.875 rounded to
        // 1,88.
        EXPECT_TRUE(HasRow(p, {"999111.", "Poisson au kilo", "0.75", "8,00 €", "2,50 €", "1,88 €"}));
        EXPECT_TRUE(HasRow(p, {"TOTAL", "27,00 €"}));
        EXPECT_TRUE(HasRow(p, {"PAYÉ", "10,00 €"}));
        EXPECT_TRUE(HasRow(p, {"Espèces", "10,00 €"}));
        EXPECT_TRUE(HasRow(p, {"RENDU", "1,12 €"}));
        EXPECT_TRUE(Has(p, "Nombre d'articles: 4"));
        EXPECT_TRUE(Has(p, "Il vous reste 15,60 € à dépenser"));
        EXPECT_TRUE(Has(p, "Avant le "));
        EXPECT_TRUE(Has(p, "Nous vous remercions de votre visite !"));
        EXPECT_TRUE(Has(p, "Page 1"));
    }
}

TEST_F(A4PdfTest, LongTicketRepeatsColumnTitlesAndNumbersEveryPage) {
    ASSERT_FALSE(Print(testticket::VeryLongSample()));
    const auto pages = Pages(1);
    // Must stop the test here when it fails, as pages[1] is read below.
    ASSERT_GE(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Has(pages[i], "Page " + std::to_string(i + 1)));
    }
    // The header on the first page only; the column titles on every table page.
    EXPECT_TRUE(Has(pages[0], "01.01.0001 00:00:00"));
    EXPECT_FALSE(Has(pages[1], "Client : 123 - DJ"));
    EXPECT_TRUE(HasRow(pages[1], {"Code", "Articles", "Qte", "Prix Réel", "Particip", "Remisé", "Total"}));
    // Joins the pages so that the article checks do not depend on where the page breaks fall.
    const std::string all = [&] {
        std::string s;
        for (const auto& p : pages) {
            s += p;
        }
        return s;
    }();
    EXPECT_TRUE(HasRow(all, {"10016", "Huile d’olive"}));
    // 1.5 kg at 0,80 € gives 1,20 €, with no discount cell between.
    EXPECT_TRUE(HasRow(all, {"10041", "Oignons jaunes", "1.5", "2,20 €", "0,80 €", "1,20 €"}));
    EXPECT_TRUE(HasRow(all, {"10050", "Eau minérale", "6"}));
    EXPECT_TRUE(HasRow(all, {"TOTAL", "270,00 €"}));
    EXPECT_TRUE(Has(all, "Nombre d'articles: 50"));

    // Kept for a look at the pages when CAISSE_PRINT_ARTEFACTS names a folder.
    if (const char* dir = std::getenv("CAISSE_PRINT_ARTEFACTS")) {
        // The folder must already exist. Without overwrite_existing, copy_file would throw on a
        // second run because the file is already there.
        fs::copy_file(tmp_ / "copy1.pdf", fs::path(dir) / "long-ticket.pdf", fs::copy_options::overwrite_existing);
    }
}

}  // namespace
