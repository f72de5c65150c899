#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/categorie/categorie.h"
#include "core/metier/records.h"
#include "support/timeutil.h"

// Text of printed tickets shared by the receipt and the A4 page. Lengths count
// characters, and every cut falls on a character boundary. Nothing here changes
// the ticket or its articles.
namespace ticketlines {

using Article = std::shared_ptr<const metier::Produit>;
using Section = categorie::Groupe<Article>;

// The text when it has at most max characters, else its first max - 1 characters
// and "."; nothing when max is 0 or less and the text is not empty.
std::string truncateString(std::string_view text, int max);

// The spaces that make left + spaces + right width characters long (none when
// the two texts already fill it).
std::string padSpaces(std::string_view left, std::string_view right, int width);

struct TicketLines {
    std::vector<std::string> lines;  // two per article
    int count = 0;                   // article records
};
// The receipt lines of the ticket's articles for a width of charsPerLine.
TicketLines formatTicketLines(int charsPerLine, const metier::Ticket& ticket);
TicketLines formatTicketLines(int charsPerLine, const std::vector<Article>& articles, bool isRemisePourcent);

using A4Row = std::array<std::string, 7>;  // code, name, quantity, real price, participation, discount, total
struct A4Lines {
    std::vector<A4Row> rows;
    int count = 0;
};
A4Lines formatA4Lines(const metier::Ticket& ticket);
A4Lines formatA4Lines(const std::vector<Article>& articles, bool isRemisePourcent);

// The totals and payments lines, each 28 characters wide when it fits.
std::vector<std::string> formatTotalLines(const metier::Ticket& ticket);

// The remaining budget as a sentence.
std::string formatBudgetLine(int64_t budgetRestant);

// The group title in upper case, cut to max characters.
std::string titreGroupe(std::string_view titre, int max);

// The receipt's rule: charsPerLine hyphens and a line feed.
std::string Separator(int charsPerLine);

// The groups to print: the ticket's group list when it has one (even empty),
// else one untitled group holding every article.
std::vector<Section> sections(const metier::Ticket& ticket);

// The quantity as printed: kilograms in their shortest decimal form for a
// weighed article ("0.75"), else the whole number of units.
std::string QuantityText(const metier::Produit& p);
// The amount of the line in cents, as the basket counts it (metier::LineAmount);
// beyond 64 bits, the nearest end.
int64_t LineAmount(const metier::Produit& p);

// The sale's date as DD.MM.YYYY HH:MM:SS in the time's own offset.
std::string FormatTicketDate(const support::Time& t);

}  // namespace ticketlines
