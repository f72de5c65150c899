/*
 * Turns a ticket's articles, totals, budget and date into text for printing. Article formatters
 * walk the list, skip null entries and build each row from shared helpers: truncateString limits a
 * text, padSpaces pushes the amount to the right edge, and QuantityText and LineAmount supply the
 * figures. Widths are measured in characters and not bytes, since accented labels would otherwise
 * break the alignment. The functions keep no state, so they can be called in any order.
 */
#include "printing/ticketlines/ticketlines.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/format/format.h"
#include "core/metier/panier.h"
#include "core/paiement/paiement.h"
#include "support/gofmt.h"
#include "support/utf8.h"

namespace ticketlines {

namespace {

namespace utf8 = support::utf8;

// Capped at the largest int, so that a huge text counts as too long and does not turn negative in
// the conversion.
int CharCount(std::string_view s) {
    const size_t n = utf8::Count(s);
    return n > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                    : static_cast<int>(n);
}

// The longest start of s that holds at most maxBytes bytes and ends on a
// character boundary.
std::string_view CutBytes(std::string_view s, size_t maxBytes) {
    // With a limit of 4, "aéé" gives "aé": the second "é" would bring the total to 5 bytes, so the
    // cut falls at 3.
    size_t end = 0;
    while (end < s.size()) {
        const size_t len = utf8::DecodeAt(s, end).len;
        if (end + len > maxBytes) {
            break;
        }
        end += len;
    }
    return s.substr(0, end);
}

std::string Euro(int64_t cents) {
    return format::FormatCentsToEuro(cents);
}

}  // namespace

// The final point counts towards max: "Bananes" with a max of 5 gives "Bana.", and with a max of 1
// just ".".
std::string truncateString(std::string_view text, int max) {
    if (CharCount(text) <= max) {
        return std::string(text);
    }
    if (max <= 0) {
        return {};
    }
    return std::string(utf8::Cut(text, static_cast<size_t>(max - 1))) + ".";
}

std::string padSpaces(std::string_view left, std::string_view right, int width) {
    // Computed in 64 bits because subtracting two large counts could overflow an int. A negative
    // result means no padding: the caller's line then runs past the width, with nothing between
    // its two texts.
    const int64_t n = int64_t{width} - CharCount(left) - CharCount(right);
    return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

std::string QuantityText(const metier::Produit& p) {
    if (!p.VenduPoids) {
        return std::to_string(p.Quantite);
    }
    // Ample for any 64-bit quantity over 1000, which has at most 16 digits before the point, so
    // the conversion result is used without a check.
    char buf[64];
    const double kg = static_cast<double>(p.Quantite) / 1000;
    // Without a precision, to_chars writes the fewest digits that read back as the same value: 750
    // gives "0.75", 1500 "1.5" and 1000 "1". The separator is a point whatever the locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, kg, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

int64_t LineAmount(const metier::Produit& p) {
    if (const auto amount = metier::LineAmount(p.Montant, p)) {
        return *amount;
    }
    // Beyond 64 bits (the basket refuses such a line): the nearest end.
    return (p.Montant < 0) != (p.Quantite < 0) ? std::numeric_limits<int64_t>::min()
                                               : std::numeric_limits<int64_t>::max();
}

TicketLines formatTicketLines(int charsPerLine, const std::vector<Article>& articles, bool isRemisePourcent) {
    TicketLines out;
    for (const auto& a : articles) {
        if (!a) {
            continue;
        }
        const metier::Produit& p = *a;
        // The code takes at most four bytes, cut on a character boundary; the name
        // gets the width less the code's bytes and 13.
        const std::string_view code = CutBytes(p.Code, 4);
        // For a width of 32 and the code "67890", cut to "6789", this leaves 32 - 4 - 13 = 15
        // characters. Narrow widths make it negative; the clamp to -1 below keeps the cast to int
        // in range, and truncateString then returns an empty name.
        const int64_t room = int64_t{charsPerLine} - static_cast<int64_t>(code.size()) - 13;
        const std::string name = truncateString(p.Nom, static_cast<int>(std::max<int64_t>(room, -1)));

        const std::string left1 = support::Sprintf("%s - %s", code, name);
        const std::string right1 = Euro(p.PrixReelCentimes);
        out.lines.push_back(left1 + padSpaces(left1, right1, charsPerLine) + right1);

        const std::string qty = QuantityText(p);
        const std::string participation = Euro(p.ParticipationCentimes);
        std::string left2;
        // Equal amounts mean no reduction, so a discount set on the article is not mentioned. This
        // test has to come before the two discount cases.
        if (p.ParticipationCentimes == p.Montant) {
            left2 = support::Sprintf("%s x %s", qty, participation);
        } else if (isRemisePourcent && p.RemisePourcent) {
            left2 = support::Sprintf("%s x %s  -%d%%", qty, participation, *p.RemisePourcent);
        } else if (!isRemisePourcent && p.RemiseMontant) {
            left2 = support::Sprintf("%s x %s  (%s)", qty, participation, Euro(*p.RemiseMontant));
        } else {
            // The amounts differ but the article has no discount of the kind the ticket displays:
            // the code and name are repeated in place of the quantity.
            left2 = left1;
        }
        const std::string right2 = Euro(LineAmount(p));
        out.lines.push_back(left2 + padSpaces(left2, right2, charsPerLine) + right2);
        // Counts articles, not lines, and leaves out the null entries skipped above.
        ++out.count;
    }
    return out;
}

TicketLines formatTicketLines(int charsPerLine, const metier::Ticket& ticket) {
    return formatTicketLines(charsPerLine, ticket.Articles, ticket.IsRemisePourcent);
}

A4Lines formatA4Lines(const std::vector<Article>& articles, bool isRemisePourcent) {
    A4Lines out;
    for (const auto& a : articles) {
        if (!a) {
            continue;
        }
        const metier::Produit& p = *a;
        std::string remise;
        // Unlike the receipt, the amount also serves when percentages are wanted but the article
        // has none, and the discount shows even if the participation equals Montant.
        if (isRemisePourcent && p.RemisePourcent) {
            remise = support::Sprintf("-%d %%", *p.RemisePourcent);
        } else if (p.RemiseMontant) {
            remise = Euro(*p.RemiseMontant);
        }
        // The cells must follow the column order of A4Row. Each limit includes the point that
        // marks a cut: the code "999111333" becomes "999111.". The discount is the one cell left
        // at full length.
        out.rows.push_back(A4Row{
            truncateString(p.Code, 7),
            truncateString(p.Nom, 25),
            truncateString(QuantityText(p), 7),
            truncateString(Euro(p.PrixReelCentimes), 12),
            truncateString(Euro(p.ParticipationCentimes), 12),
            remise,
            truncateString(Euro(LineAmount(p)), 12),
        });
        ++out.count;
    }
    return out;
}

A4Lines formatA4Lines(const metier::Ticket& ticket) {
    return formatA4Lines(ticket.Articles, ticket.IsRemisePourcent);
}

std::vector<std::string> formatTotalLines(const metier::Ticket& t) {
    constexpr int kWidth = 28;
    std::vector<std::string> lines;
    const auto add = [&lines](const std::string& label, int64_t amount) {
        const std::string right = Euro(amount);
        // "PAYÉ" takes 5 bytes but 4 characters; padSpaces counts the latter, so its amount lines
        // up with the others.
        lines.push_back(label + padSpaces(label, right, kWidth) + right);
    };
    add("TOTAL", t.PrixTotal);
    add("PARTICIP", t.ParticipationTotale);
    int64_t paye = 0;
    // The sum takes in every payment field, including those at zero or below that get no line of
    // their own further down.
    for (const int64_t v : {t.PayEsp, t.PayChq, t.PayCb, t.PayAutre, t.PayR1, t.PayR2, t.PayR3, t.PayR4}) {
        // On overflow the sign of the added value tells which end was passed, and the sum stays at
        // that end before the loop goes on.
        if (__builtin_add_overflow(paye, v, &paye)) {
            paye = v < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        }
    }
    add("PAYÉ", paye);
    // This order is the printed one. The four reserve modes take their labels from the ticket.
    const std::pair<std::string, int64_t> modes[] = {
        {"Espèces", t.PayEsp},
        {"CB", t.PayCb},
        {"Chèque", t.PayChq},
        {"Autre", t.PayAutre},
        {t.Libelles.Label(paiement::kReserve1), t.PayR1},
        {t.Libelles.Label(paiement::kReserve2), t.PayR2},
        {t.Libelles.Label(paiement::kReserve3), t.PayR3},
        {t.Libelles.Label(paiement::kReserve4), t.PayR4},
    };
    for (const auto& [label, amount] : modes) {
        if (amount > 0) {
            add("  " + label, amount);
        }
    }
    add("RENDU", t.Rendu);
    return lines;
}

std::string formatBudgetLine(int64_t budgetRestant) {
    // Zero counts as money left, not as an overrun.
    if (budgetRestant >= 0) {
        return support::Sprintf("Il vous reste %s à dépenser", Euro(budgetRestant));
    }
    // The absolute value of the lowest int64 does not fit: print it through double.
    const double abs = -static_cast<double>(budgetRestant);
    return support::Sprintf("Vous êtes en dépassement de %s", format::FormatCentsToEuro(abs));
}

// Each character is converted on its own and the cut comes last, so max applies to the text as
// printed, with the point included.
std::string titreGroupe(std::string_view titre, int max) {
    std::string upper;
    for (size_t i = 0; i < titre.size();) {
        const auto d = utf8::DecodeAt(titre, i);
        // The length test limits this branch to single undecodable bytes; everything else is
        // encoded again from its code point.
        if (d.cp == utf8::kInvalid && d.len == 1) {
            upper += titre[i];  // keep a stray byte as it is
        } else {
            upper += utf8::Encode(utf8::ToUpper(d.cp));
        }
        i += d.len;
    }
    return truncateString(upper, max);
}

std::string Separator(int charsPerLine) {
    // A negative width must not reach the size_t cast, where it would become enormous; it gives a
    // bare line feed.
    return std::string(static_cast<size_t>(charsPerLine > 0 ? charsPerLine : 0), '-') + "\n";
}

std::vector<Section> sections(const metier::Ticket& ticket) {
    if (ticket.Groupes) {
        // The returned vector is a copy, but its articles are shared pointers to the same
        // products.
        return *ticket.Groupes;
    }
    return {Section{"", ticket.Articles}};
}

std::string FormatTicketDate(const support::Time& t) {
    const support::Civil c = t.civil();
    // Zero padding keeps the text at a fixed width: day 5, month 3, hour 9 print as "05.03" and
    // "09".
    return support::Sprintf("%02d.%02d.%04d %02d:%02d:%02d", c.day, c.month, c.year, c.hour, c.minute, c.second);
}

}  // namespace ticketlines
