/*
 * Checks the text layout shared by receipts and A4 pages: cutting and padding, article lines,
 * totals, the budget line, group titles and sections. Articles and tickets are built in memory,
 * formatted, and compared with exact strings, so spacing counts as much as wording. Amounts go in
 * as integer cents and come out with a decimal comma and a euro sign. Widths are counted in
 * characters, while the article code is limited in bytes, which is why accented letters and euro
 * signs appear in the inputs.
 */
#include "printing/ticketlines/ticketlines.h"

#include <gtest/gtest.h>

#include "support/utf8.h"

namespace {

using namespace ticketlines;

// Prices are in cents. The quantity is a count of pieces, or grams when poids is true. The
// discount fields are left untouched, so a test that wants a discount sets them on the returned
// article.
std::shared_ptr<metier::Produit> Article(std::string code, std::string nom, int64_t qte, int64_t prix, int64_t part,
                                         int64_t montant, bool poids = false) {
    auto p = std::make_shared<metier::Produit>();
    p->Code = std::move(code);
    p->Nom = std::move(nom);
    p->Quantite = qte;
    p->PrixReelCentimes = prix;
    p->ParticipationCentimes = part;
    p->Montant = montant;
    p->VenduPoids = poids;
    return p;
}

// Counts characters, because size() would count "€" as three bytes and make a correctly filled
// line look too long.
size_t Chars(const std::string& s) {
    return support::utf8::Count(s);
}

TEST(TruncateString, CutsOnCharactersAndMarksTheCut) {
    EXPECT_EQ(truncateString("Pommes", 6), "Pommes");
    // The dot takes the last allowed place: a limit of 5 keeps four letters and the dot. A limit
    // of 1 leaves only the dot, and zero or less gives an empty string.
    EXPECT_EQ(truncateString("Pommes", 5), "Pomm.");
    EXPECT_EQ(truncateString("Épinards", 2), "É.");
    EXPECT_EQ(truncateString("Pommes", 1), ".");
    EXPECT_EQ(truncateString("Pommes", 0), "");
    EXPECT_EQ(truncateString("Pommes", -5), "");
    EXPECT_EQ(truncateString("", -5), "");
    // Two characters out of five leave three blanks, although the two take five bytes together.
    // When both texts already exceed the width, the padding is empty rather than negative.
    EXPECT_EQ(padSpaces("é", "€", 5), "   ");
    EXPECT_EQ(padSpaces("long", "text", 3), "");
}

TEST(FormatTicketLines, CodeOfFourBytesAndNameFittingTheWidth) {
    auto p = Article("999111333", "Poisson au kilo", 1, 800, 250, 250);
    const auto out = formatTicketLines(44, {p}, false);
    ASSERT_EQ(out.lines.size(), 2u);
    // The code is cut to four bytes, then 22 characters of text, 16 blanks and 6 characters of
    // price fill the 44 columns.
    EXPECT_EQ(out.lines[0], "9991 - Poisson au kilo" + std::string(16, ' ') + "8,00 €");
    EXPECT_EQ(Chars(out.lines[0]), 44u);
    // Cutting the code for display must not alter the article, which is shared through a pointer.
    EXPECT_EQ(p->Code, "999111333");
    EXPECT_EQ(out.count, 1);

    // Width 28 leaves 11 characters of name after a four-byte code.
    EXPECT_EQ(formatTicketLines(28, {Article("1234", "Abcdefghijk", 1, 100, 100, 100)}, false).lines[0],
              "1234 - Abcdefghijk    1,00 €");
    // Twelve letters against eleven places: ten letters and the dot remain.
    EXPECT_EQ(formatTicketLines(28, {Article("12345", "Abcdefghijkl", 1, 100, 100, 100)}, false).lines[0],
              "1234 - Abcdefghij.    1,00 €");
    // The room left for the name counts the code in bytes, not characters.
    EXPECT_EQ(formatTicketLines(32, {Article("é12", "Abcdefghijklmnop", 1, 100, 100, 100)}, false).lines[0],
              "é12 - Abcdefghijklmn.     1,00 €");
}

TEST(FormatTicketLines, CodeCutNeverSplitsACharacter) {
    // "é" takes two bytes: "aé" + "b" is four bytes, "aéb" + "é" would be six.
    const auto out = formatTicketLines(32, {Article("aébé", "Nom", 1, 100, 100, 100)}, false);
    // The substring length is in bytes: "aéb" takes four, the dash with its blanks three and "Nom"
    // three.
    EXPECT_EQ(out.lines[0].substr(0, 10), "aéb - Nom");
    EXPECT_EQ(Chars(out.lines[0]), 32u);
    const auto threeBytes = formatTicketLines(32, {Article("ab€", "Nom", 1, 100, 100, 100)}, false);
    // "€" needs three bytes and only two are left after "ab", so it is dropped whole.
    EXPECT_EQ(threeBytes.lines[0].substr(0, 8), "ab - Nom");
}

TEST(FormatTicketLines, NarrowWidthDropsTheNameWithoutAnInvalidCut) {
    const auto out = formatTicketLines(10, {Article("1234", "Pommes", 1, 100, 100, 100)}, false);
    // Width 10 leaves a negative room for the name, which becomes empty. The code and price are
    // still printed in full, so the line runs to 13 characters.
    EXPECT_EQ(out.lines[0], "1234 - 1,00 €");
}

TEST(FormatTicketLines, SecondLineShowsQuantityAndDiscount) {
    auto remise = Article("1", "Bananes", 1, 200, 100, 50);
    remise->RemisePourcent = 50;
    remise->RemiseMontant = 50;
    // The unit price shown is the participation (1,00 €), not the real price of 2,00 €, and the
    // right-hand amount comes from Montant. The flag chooses between the percentage and the amount
    // of the discount.
    EXPECT_EQ(formatTicketLines(32, {remise}, true).lines[1], "1 x 1,00 €  -50%" + std::string(10, ' ') + "0,50 €");
    EXPECT_EQ(formatTicketLines(32, {remise}, false).lines[1], "1 x 1,00 €  (0,50 €)" + std::string(6, ' ') + "0,50 €");

    // Percent asked but only an amount known: the first line's text comes back.
    auto amountOnly = Article("1", "Bananes", 1, 200, 100, 50);
    amountOnly->RemiseMontant = 50;
    EXPECT_EQ(formatTicketLines(32, {amountOnly}, true).lines[1].substr(0, 11), "1 - Bananes");

    // Weighed: kilograms in shortest form, amount rounded half away from zero.
    auto poids = Article("1", "Poisson", 750, 800, 250, 250, true);
    // 750 g at 2,50 € a kilogram is 187.5 cents, which rounds up to 188.
    EXPECT_EQ(formatTicketLines(28, {poids}, false).lines[1], "0.75 x 2,50 €" + std::string(9, ' ') + "1,88 €");
    EXPECT_EQ(LineAmount(*Article("1", "x", 250, 0, 250, 250, true)), 63);
    // Exact to the half cent: 145 g at 1,00 € is 14.5 cents, 820 g at 0,75 € 61.5.
    EXPECT_EQ(formatTicketLines(28, {Article("1", "Pain", 145, 100, 100, 100, true)}, false).lines[1],
              "0.145 x 1,00 €" + std::string(8, ' ') + "0,15 €");
    EXPECT_EQ(formatA4Lines({Article("1", "Poires", 820, 75, 75, 75, true)}, false).rows[0][6], "0,62 €");
    // Grams are divided by 1000 only for articles sold by weight; the same 2000 stays a plain
    // count otherwise.
    EXPECT_EQ(QuantityText(*Article("1", "x", 1500, 0, 0, 0, true)), "1.5");
    EXPECT_EQ(QuantityText(*Article("1", "x", 2000, 0, 0, 0, true)), "2");
    EXPECT_EQ(QuantityText(*Article("1", "x", 2000, 0, 0, 0, false)), "2000");
}

TEST(FormatA4Lines, SevenCellsCutToTheirWidths) {
    auto p = Article("999111333", "Un nom de produit bien trop long pour la colonne", 3, 123456789, 150, 100);
    auto big = Article("1", "x", 1, 1234567890, 1, 1);
    p->RemisePourcent = 20;
    p->RemiseMontant = 100;
    const auto pct = formatA4Lines({p}, true);
    ASSERT_EQ(pct.rows.size(), 1u);
    // The code is cut to 7 characters and the name to 25, dots included. The price, at exactly 12
    // characters, still fits. The total is 3 times 100 cents.
    EXPECT_EQ(pct.rows[0],
              (A4Row{"999111.", "Un nom de produit bien t.", "3", "1234567,89 €", "1,50 €", "-20 %", "3,00 €"}));
    EXPECT_EQ(formatA4Lines({p}, false).rows[0][5], "1,00 €");
    // The full price would take 13 characters, one too many, so the cut replaces the euro sign
    // with a dot.
    EXPECT_EQ(formatA4Lines({big}, false).rows[0][3], "12345678,90.");
    EXPECT_EQ(formatA4Lines({Article("1234567", "x", 1, 1, 1, 1)}, false).rows[0][0], "1234567");
    EXPECT_EQ(formatA4Lines({Article("12345678", "x", 1, 1, 1, 1)}, false).rows[0][0], "123456.");
    EXPECT_EQ(formatA4Lines({Article("1", "x", 1, 1, 1, 1)}, false).rows[0][5], "");
}

TEST(FormatTotalLines, FixedWidthModesInOrderAndReservedLabels) {
    metier::Ticket t;
    t.PrixTotal = 2700;
    t.ParticipationTotale = 888;
    t.PayEsp = 1000;
    t.Rendu = 112;
    auto lines = formatTotalLines(t);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TOTAL" + std::string(16, ' ') + "27,00 €");
    EXPECT_EQ(lines[1], "PARTICIP" + std::string(14, ' ') + "8,88 €");
    EXPECT_EQ(lines[2], "PAYÉ" + std::string(17, ' ') + "10,00 €");
    EXPECT_EQ(lines[3], "  Espèces" + std::string(12, ' ') + "10,00 €");
    EXPECT_EQ(lines[4], "RENDU" + std::string(17, ' ') + "1,12 €");
    for (const auto& l : lines) {
        EXPECT_EQ(Chars(l), 28u) << l;
    }

    t.PayCb = 200;
    t.PayChq = 300;
    // PAYÉ adds up the modes: 1000 + 200 + 300 - 50 + 100 + 100 = 1650 cents.
    t.PayAutre = -50;  // no line, but counted in PAYÉ
    t.PayR2 = 100;
    t.PayR3 = 100;
    // Labels go by position: the second names PayR2, and the blank third makes PayR3 fall back to
    // "Réservé 3".
    t.Libelles.values = {"", "Bons", "  ", ""};
    lines = formatTotalLines(t);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], "PAYÉ" + std::string(17, ' ') + "16,50 €");
    EXPECT_EQ(lines[4].substr(0, 4), "  CB");
    EXPECT_EQ(lines[5].substr(0, 9), "  Chèque");
    EXPECT_EQ(lines[6].substr(0, 6), "  Bons");
    EXPECT_EQ(lines[7].substr(0, 13), "  Réservé 3");
}

TEST(FormatBudgetLine, RemainingOrOverspent) {
    // Zero still counts as money remaining. Below zero the wording changes and the amount loses
    // its sign.
    EXPECT_EQ(formatBudgetLine(0), "Il vous reste 0,00 € à dépenser");
    EXPECT_EQ(formatBudgetLine(1560), "Il vous reste 15,60 € à dépenser");
    EXPECT_EQ(formatBudgetLine(-1560), "Vous êtes en dépassement de 15,60 €");
}

TEST(TitreGroupe, UpperCaseAndCut) {
    EXPECT_EQ(titreGroupe("épicerie sucrée", 60), "ÉPICERIE SUCRÉE");
    const std::string seventy(70, 'a');
    // The width includes the dot, so 60 leaves 59 letters.
    EXPECT_EQ(titreGroupe(seventy, 60), std::string(59, 'A') + ".");
    EXPECT_EQ(titreGroupe(seventy, 44), std::string(43, 'A') + ".");
}

TEST(Sections, GroupListOrOneUntitledGroup) {
    metier::Ticket t;
    t.Articles = {Article("1", "a", 1, 1, 1, 1), Article("2", "b", 1, 1, 1, 1)};
    auto s = sections(t);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Libelle, "");
    EXPECT_EQ(s[0].Lignes.size(), 2u);
    // A group list that is present but empty gives no section at all, even though the ticket still
    // holds two articles. Only an absent list falls back to the single untitled group.
    t.Groupes.emplace();
    EXPECT_TRUE(sections(t).empty());
    EXPECT_EQ(Separator(5), "-----\n");
    EXPECT_EQ(Separator(-3), "\n");
    EXPECT_EQ(FormatTicketDate(support::Time{}), "01.01.0001 00:00:00");
}

}  // namespace
