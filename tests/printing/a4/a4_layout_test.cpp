/*
 * Checks where the A4 ticket puts its texts and how it breaks over pages, using a page that
 * records drawing operations instead of a printer. Some tests call one drawing step directly on a
 * page they initialize themselves; the others print a whole ticket through the fixture, which
 * keeps the recordings in devices_. Positions are worked out from the line height kH, a character
 * width of 40 units at size 80, a page width of 4958 and margins of 350. The page-break tests
 * print twice: once to measure, then on a page whose height is cut to the unit.
 */
#include "printing/a4/a4.h"

#include <gtest/gtest.h>

#include <memory>

#include "printing/testticket/testticket.h"
#include "support/recording_page.h"

namespace {

using printtest::PageOp;
using printtest::RecordingPage;

constexpr uint32_t kH = 93;  // line height of the recording device at size 80

class A4LayoutTest : public ::testing::Test {
protected:
    // Defaults for the tests: one copy, with the budget line and the "Avant le" line, which is the
    // tallest footer.
    void SetUp() override {
        settings_.selectedPrinter = "Bureau";
        settings_.numberOfPrints = 1;
        settings_.printBudgetAndDate = 2;
    }

    // Prints and keeps every device made.
    support::Error Print(const metier::Ticket& t) {
        // The factory runs once for each copy started. It reads pageHeight_ and failWriteOf_ at
        // that moment, so a test sets them before Print. The printing code owns just a PageRef,
        // while devices_ shares the page and can still be read once printing is over.
        return a4::PrintA4(settings_, t, [this] {
            auto page = std::make_shared<RecordingPage>();
            page->pageHeight = pageHeight_;
            page->failWriteOf = failWriteOf_;
            devices_.push_back(page);
            return std::make_unique<printtest::PageRef>(page);
        });
    }

    // Keeps the drawing order, so the page numbers found come out in page order.
    std::vector<PageOp> OpsOf(const RecordingPage& p, const std::string& op) const {
        std::vector<PageOp> out;
        for (const auto& o : p.ops) {
            if (o.op == op) {
                out.push_back(o);
            }
        }
        return out;
    }

    printconf::Settings settings_;
    uint32_t pageHeight_ = 7017;
    std::string failWriteOf_;
    std::vector<std::shared_ptr<RecordingPage>> devices_;
};

TEST_F(A4LayoutTest, HeaderPlacesNameAddressAndSaleLines) {
    RecordingPage p;
    ASSERT_FALSE(p.Initialize("x"));
    // The zero time prints as 01.01.0001 00:00:00, which gives the tests a fixed date to look for.
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    auto y = a4::drawHeader(p, a4::kTop, t);
    ASSERT_TRUE(y);

    const PageOp* name = p.Find("L'épicerie solidaire");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->bold);
    EXPECT_EQ(name->size, 155);  // 93 * 5 / 3
    EXPECT_EQ(name->y, 350u);
    // Centred: 20 characters of 40 units enlarged by 5/3 make 1333, and (4958 - 1333) / 2 gives x
    // = 1812.
    EXPECT_EQ(name->x, (4958 - 20 * 40 * 5 / 3) / 2);

    const PageOp* address = p.Find("12 rue des Lilas 75002 Paris");
    ASSERT_NE(address, nullptr);
    EXPECT_FALSE(address->bold);
    EXPECT_EQ(address->size, 80);
    EXPECT_EQ(address->y, 350u + 155 + 50);
    EXPECT_EQ(p.Find("0102030405")->y, address->y + kH + 20);
    // The date stands three line steps of 113 below the address: 555 + 339 = 894. The lines after
    // it are measured from here.
    const uint32_t d = address->y + 3 * (kH + 20);
    EXPECT_EQ(p.Find("01.01.0001 00:00:00")->y, d);
    EXPECT_EQ(p.Find("Client : 123 - DJ")->y, d + kH + 30);
    EXPECT_EQ(p.Find("Client : 123 - DJ")->x, 350u);
    EXPECT_EQ(p.Find("Hôte : Caisse 1")->y, d + 2 * kH + 50);
    EXPECT_EQ(p.Find("Ticket n° 12")->y, d + 3 * kH + 70);
    const auto rules = OpsOf(p, "rule");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].y, d + 4 * kH + 120);
    // The rule is at 894 + 372 + 120 = 1386, and the returned position, where the next part may
    // start, is 1466.
    EXPECT_EQ(*y, rules[0].y + 80);
}

TEST_F(A4LayoutTest, ColumnsAtTheirFractionsAndTotalRightAligned) {
    RecordingPage p;
    ASSERT_FALSE(p.Initialize("x"));
    auto y = a4::drawTabHeaders(p, 1000);
    ASSERT_TRUE(y);
    EXPECT_EQ(*y, 1000u + kH + 20);
    // The last title is aligned on the right margin: 6 characters of 40 units, its trailing space
    // included, start at 4958 - 240 - 350 = 4368.
    const std::pair<std::string, uint32_t> columns[] = {{"Code", 350},
                                                        {"Articles", 901},
                                                        {"Qte", 2065},
                                                        {"Prix Réel", 2479},
                                                        {"Particip", 3123},
                                                        {"Remisé", 3619},
                                                        {"Total ", 4958 - 6 * 40 - 350}};
    for (const auto& [title, x] : columns) {
        const PageOp* op = p.Find(title);
        ASSERT_NE(op, nullptr) << title;
        EXPECT_EQ(op->x, x) << title;
        EXPECT_TRUE(op->bold) << title;
    }
}

TEST_F(A4LayoutTest, GroupTitlesInBoldBeforeTheirArticles) {
    metier::Ticket t = testticket::SampleTicket(true, support::Time{});
    // Longer than a group title may be: it is cut to 59 capitals and a dot, 60 characters in all.
    const std::string longTitle(70, 'x');
    t.Groupes.emplace();
    t.Groupes->push_back({"fruits et légumes", {t.Articles[0], t.Articles[1]}});
    // Articles[2] is left out of both groups on purpose, so it is neither printed nor counted and
    // the total below is 3.
    t.Groupes->push_back({longTitle, {t.Articles[3]}});
    ASSERT_FALSE(Print(t));
    const RecordingPage& p = *devices_.at(0);
    const PageOp* fruits = p.Find("FRUITS ET LÉGUMES");
    ASSERT_NE(fruits, nullptr);
    EXPECT_TRUE(fruits->bold);
    EXPECT_EQ(fruits->x, 350u);
    EXPECT_EQ(p.Find("12345")->y, fruits->y + kH + 20);
    ASSERT_NE(p.Find(std::string(59, 'X') + "."), nullptr);
    EXPECT_EQ(p.Find("Oranges"), nullptr) << "an article of no group is not printed";
    EXPECT_NE(p.Find("-50 %"), nullptr);
    EXPECT_NE(p.Find("Nombre d'articles: 3\n"), nullptr);
}

TEST_F(A4LayoutTest, FooterLinesForEachBudgetOption) {
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    // -1 and 3 lie outside the known options: -1 must behave as 0, and 3 as 2.
    for (const int option : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        settings_.printBudgetAndDate = option;
        RecordingPage p;
        ASSERT_FALSE(p.Initialize("x"));
        ASSERT_FALSE(a4::drawFooter(p, settings_, 1000, 4, t));
        const auto texts = p.Texts();
        // Five totals lines, bold, right-aligned on the first one's width.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(texts[i].y, 1000 + i * (kH + 10));
            // The first line has 28 characters: TOTAL, 16 spaces and 7 for the amount. It starts
            // at 4958 - 1120 - 350 = 3488, and the other four share that x.
            EXPECT_EQ(texts[i].x, 4958 - 28 * 40 - 350u);
            EXPECT_TRUE(texts[i].bold);
        }
        // Five lines of 103 and gaps of 30 and 80 put the article count at 1625.
        const uint32_t y2 = 1000 + 5 * (kH + 10) + 30 + 80;
        EXPECT_EQ(p.Find("Nombre d'articles: 4\n")->y, y2);
        const PageOp* budget = p.Find("Il vous reste 15,60 € à dépenser");
        const PageOp* thanks = p.Find("Nous vous remercions de votre visite !");
        ASSERT_NE(thanks, nullptr);
        const bool avantLe =
            std::any_of(texts.begin(), texts.end(), [](const PageOp& o) { return o.text.rfind("Avant le ", 0) == 0; });
        if (option <= 0) {
            EXPECT_EQ(budget, nullptr);
            EXPECT_FALSE(avantLe);
            // Without the budget line the thanks move up by one step of 113: 1891 instead of 2004.
            EXPECT_EQ(thanks->y, y2 + 2 * kH + 80);
        } else {
            ASSERT_NE(budget, nullptr);
            EXPECT_EQ(budget->y, y2 + kH + 20);
            EXPECT_EQ(avantLe, option >= 2);
            EXPECT_EQ(thanks->y, y2 + 3 * kH + 100);
        }
        // The estimate decides whether the footer still fits on the page: 950 without the budget,
        // 1050 with it, 1150 from option 2 on.
        EXPECT_EQ(a4::EstimateFooterHeight(settings_, t), option <= 0   ? 120 + 450 + 160 + 220u
                                                          : option == 1 ? 120 + 450 + 260 + 220u
                                                                        : 1150u);
        ASSERT_EQ(OpsOf(p, "page-number").size(), 1u);
    }
}

TEST_F(A4LayoutTest, RowEndingOnTheLimitStaysAndTheNextMovesWithRepeatedTitles) {
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    // Find where the third row starts, then make the page end exactly below it.
    ASSERT_FALSE(Print(t));
    const uint32_t thirdRow = devices_.at(0)->Find("54321")->y;
    // Forgets the measuring run, so that at(0) is the page of the second one.
    devices_.clear();

    // The usable height ends 350 above the bottom edge. The third row takes kH + 20 = 113 and ends
    // exactly there, which still counts as fitting; the fourth would end 113 too low.
    pageHeight_ = thirdRow + kH + 20 + 350;  // the third row ends exactly on the limit
    ASSERT_FALSE(Print(t));
    const RecordingPage& p = *devices_.at(0);
    EXPECT_EQ(p.Find("54321")->page, 1u);
    const PageOp* fourth = p.Find("999111.");
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->page, 2u);
    int codeTitles = 0;
    for (const auto& op : p.Texts()) {
        if (op.text == "Code") {
            ++codeTitles;
            if (op.page == 2) {
                // The repeated titles take the top of page 2 at 350, and the moved row follows at
                // 463.
                EXPECT_EQ(op.y, 350u);
                EXPECT_EQ(fourth->y, 350u + kH + 20);
            }
        }
    }
    EXPECT_EQ(codeTitles, 2);
    const auto numbers = OpsOf(p, "page-number");
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].text, "Page 1");
    EXPECT_EQ(numbers[1].text, "Page 2");
}

TEST_F(A4LayoutTest, FooterThatDoesNotFitStartsANewPageWithoutColumnTitles) {
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    ASSERT_FALSE(Print(t));
    const RecordingPage& first = *devices_.at(0);
    const auto rules = OpsOf(first, "rule");
    // The first rule closes the header and the second one the table; the footer starts 80 below
    // it.
    const uint32_t tableEnd = rules.at(1).y + 80;
    devices_.clear();

    // 1150 is the footer estimate for option 2, set in SetUp. The limit falls at tableEnd + 1149,
    // so the whole footer has to move.
    pageHeight_ = tableEnd + 1150 + 350 - 1;  // one unit short for the footer
    ASSERT_FALSE(Print(t));
    const RecordingPage& p = *devices_.at(0);
    const PageOp* total = p.Find("TOTAL" + std::string(16, ' ') + "27,00 €");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->page, 2u);
    EXPECT_EQ(total->y, 350u);
    for (const auto& op : p.Texts()) {
        EXPECT_FALSE(op.text == "Code" && op.page == 2);
    }
    const auto numbers = OpsOf(p, "page-number");
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[1].text, "Page 2");
}

TEST_F(A4LayoutTest, LongSampleRunsOverPagesAndCopiesAreSeparateDocuments) {
    settings_.numberOfPrints = 2;
    ASSERT_FALSE(Print(testticket::VeryLongSample()));
    ASSERT_EQ(devices_.size(), 2u);
    for (const auto& p : devices_) {
        EXPECT_TRUE(p->closed);
        EXPECT_GE(p->page, 2u);
        const auto numbers = OpsOf(*p, "page-number");
        // Each copy has its own device, so its numbering starts again at "Page 1" and there is one
        // number for each page.
        ASSERT_EQ(numbers.size(), p->page);
        for (size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(numbers[i].text, "Page " + std::to_string(i + 1));
            EXPECT_EQ(numbers[i].page, i + 1);
        }
        EXPECT_NE(p->Find("Huile d’olive"), nullptr);
        EXPECT_NE(p->Find("1.5"), nullptr);  // weighed onions
        EXPECT_NE(p->Find("01.01.0001 00:00:00"), nullptr);
    }
}

TEST_F(A4LayoutTest, FailuresNestAndReleaseTheDevice) {
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    failWriteOf_ = "Ticket n° 12";
    settings_.numberOfPrints = 2;
    const support::Error err = Print(t);
    // Each level puts its own context before the cause, from the header down to the refused write.
    EXPECT_EQ(err.message(),
              "Erreur lors de la création de l'en-tête : Erreur lors de l'écriture du texte, Erreur lors de "
              "l'écriture du texte, invalid argument");
    // Two copies were asked for, but the failure of the first stops the run before a second device
    // is made.
    ASSERT_EQ(devices_.size(), 1u);
    EXPECT_TRUE(devices_[0]->aborted);

    devices_.clear();
    failWriteOf_ = "Oranges";
    // rfind from position 0 matches only at the start, so the outermost context must name the part
    // that failed.
    EXPECT_EQ(Print(t).message().rfind("Erreur lors de la création du corps du ticket : ", 0), 0u);
    devices_.clear();
    failWriteOf_ = "Nous vous remercions de votre visite !";
    EXPECT_EQ(Print(t).message().rfind("Erreur lors de la création du bas de page : ", 0), 0u);
}

TEST_F(A4LayoutTest, NoPrinterZeroCopiesAndInitializeFailure) {
    const metier::Ticket t = testticket::SampleTicket(false, support::Time{});
    settings_.numberOfPrints = 0;
    EXPECT_FALSE(Print(t));
    EXPECT_TRUE(devices_.empty());
    settings_.selectedPrinter.clear();
    // The copy count is still 0 here: a missing printer is an error even when nothing would be
    // printed.
    EXPECT_TRUE(Print(t).Is(printconf::ErrNoPrinter));

    settings_.selectedPrinter = "Bureau";
    settings_.numberOfPrints = 1;
    // Makes its own page instead of using Print, because the initialize error must be set before
    // PrintA4 receives the device.
    const support::Error err = a4::PrintA4(settings_, t, [] {
        auto page = std::make_unique<RecordingPage>();
        page->initializeError = "Erreur lors de la création du document : the printer name is invalid";
        return page;
    });
    EXPECT_EQ(err.message(),
              "Erreur lors de l'initialisation de l'imprimante : Erreur lors de la création du document : the "
              "printer name is invalid");
}

}  // namespace
