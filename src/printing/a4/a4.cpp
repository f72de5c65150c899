/*
 * Draws a ticket on A4 pages through a page device, one document per copy. Each drawing step
 * starts at a given y, and the next one starts from the y it leaves, so the order is fixed:
 * header, article table, footer. The table breaks pages row by row, while the footer is kept
 * together by estimating its height beforehand. Positions are sums of measured text heights and
 * fixed gaps, and the first failure stops the print.
 */
#include "printing/a4/a4.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/format/format.h"
#include "printing/ticketlines/ticketlines.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace a4 {

namespace {

constexpr std::string_view kStyle = "Erreur lors du changement de style de police";
constexpr std::string_view kMeasure = "Erreur lors de la récupération des dimensions du texte";
constexpr std::string_view kWrite = "Erreur lors de l'écriture du texte";
constexpr std::string_view kTotalTitle = "Total ";

// Positions add up in 64 bits and stop at the largest device position.
uint32_t Add(std::initializer_list<int64_t> parts) {
    int64_t sum = 0;
    for (const int64_t p : parts) {
        sum += p;
    }
    // Clamping replaces wrap-around: 4294967290 + 20 gives 4294967295, where 32-bit arithmetic
    // would give 14, near the top of the page. A negative sum gives 0.
    return static_cast<uint32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<uint32_t>::max()));
}

// Lowest y that table rows and the estimated footer may reach; the bottom margin equals kTop. The
// signed result goes negative on a page shorter than kTop instead of wrapping to a huge limit.
int64_t BottomLimit(pagedevice::Printer& p) {
    return int64_t{p.GetPageHeight()} - kTop;
}

support::Error Bold(pagedevice::Printer& p, bool on) {
    if (auto err = p.Bold(on)) {
        return support::Errorf("%s, %v", kStyle, err);
    }
    return {};
}

support::Result<pagedevice::TextSize> Measure(pagedevice::Printer& p, std::string_view text) {
    auto size = p.GetTextSize(text);
    if (!size) {
        return support::Fail(support::Errorf("%s, %v", kMeasure, size.error()));
    }
    return size;
}

support::Error Write(pagedevice::Printer& p, uint32_t x, uint32_t y, std::string_view text) {
    if (auto err = p.Write(x, y, text)) {
        return support::Errorf("%s, %v", kWrite, err);
    }
    return {};
}

// The x of each table column but the last, which is right-aligned.
std::array<uint32_t, 6> ColumnX(pagedevice::Printer& p) {
    // The order matches the titles in drawTabHeaders and cells 0 to 5 of a row, so a column added
    // or moved must change in all three places.
    return {p.AlignLeft(),     p.AlignFrom(2.0F / 11.0F), p.AlignFrom(5.0F / 12.0F),
            p.AlignFrom(0.5F), p.AlignFrom(0.63F),        p.AlignFrom(0.73F)};
}

// Gives up the document after a failed step. A failing Abort is only logged, so the caller still
// returns the error that stopped the print.
void Release(pagedevice::Printer& p) {
    if (auto err = p.Abort()) {
        support::log::Printf("abandon de l'impression A4 : %v", err);
    }
}

}  // namespace

support::Result<uint32_t> drawHeader(pagedevice::Printer& p, uint32_t y, const metier::Ticket& t) {
    if (auto err = Bold(p, true)) {
        return support::Fail(err);
    }
    auto name = Measure(p, t.PdvNom);
    if (!name) {
        return support::Fail(name.error());
    }
    // The name is drawn at 5/3 of its normal size, and its enlarged width is worked out from the
    // normal one rather than measured again: 900 by 60 becomes 1500 by 100.
    const int64_t bigWidth = int64_t{name->width} * 5 / 3;
    const int64_t big = int64_t{name->height} * 5 / 3;
    // The enlarged height is capped to what a signed 32-bit size can hold. The call gives back the
    // size used before, which is needed to restore it below.
    auto previous = p.SetTextSize(static_cast<int32_t>(std::min<int64_t>(big, std::numeric_limits<int32_t>::max())));
    if (!previous) {
        return support::Fail(
            support::Errorf("%s, %v", "Erreur lors du changement de taille du texte", previous.error()));
    }
    if (auto err = Write(p, p.Center(Add({bigWidth})), y, t.PdvNom)) {
        return support::Fail(err);
    }
    // Restored before anything else is measured, since the lines below are placed by their normal
    // size.
    if (auto restored = p.SetTextSize(*previous); !restored) {
        return support::Fail(
            support::Errorf("%s, %v", "Erreur lors du changement de taille du texte", restored.error()));
    }
    y = Add({y, big, 50});
    if (auto err = Bold(p, false)) {
        return support::Fail(err);
    }

    for (const std::string& text : {t.PdvAdresse + " " + t.PdvCP + " " + t.PdvVille, t.PdvTel, t.PdvMail}) {
        auto size = Measure(p, text);
        if (!size) {
            return support::Fail(size.error());
        }
        if (auto err = Write(p, p.Center(size->width), y, text)) {
            return support::Fail(err);
        }
        y = Add({y, size->height, kRowGap});
    }

    const std::string date = ticketlines::FormatTicketDate(t.Date);
    auto hD = Measure(p, date);
    if (!hD) {
        return support::Fail(hD.error());
    }
    if (auto err = Write(p, p.Center(hD->width), y, date)) {
        return support::Fail(err);
    }
    // The lines under the date are placed from its y, each adding the heights above it and a
    // growing gap. With d at 800 and heights of 60, they stand at 890, 970 and 1050, and the rule
    // is asked for at 1160. The last line is not measured; the height of the one above is counted
    // twice.
    const uint32_t d = y;

    const std::string client = support::Sprintf("Client : %d - %s", t.ClientID, t.ClientInitiales);
    auto hC = Measure(p, client);
    if (!hC) {
        return support::Fail(hC.error());
    }
    if (auto err = Write(p, p.AlignLeft(), Add({d, hD->height, 30}), client)) {
        return support::Fail(err);
    }
    const std::string hote = support::Sprintf("Hôte : %s", t.Hote);
    auto hH = Measure(p, hote);
    if (!hH) {
        return support::Fail(hH.error());
    }
    if (auto err = Write(p, p.AlignLeft(), Add({d, hD->height, hC->height, 50}), hote)) {
        return support::Fail(err);
    }
    const std::string numero = support::Sprintf("Ticket n° %d", t.PdvLastTicket);
    if (auto err = Write(p, p.AlignLeft(), Add({d, hD->height, hC->height, hH->height, 70}), numero)) {
        return support::Fail(err);
    }
    auto rule = p.DrawSeparator(Add({d, hD->height, hC->height, 2 * int64_t{hH->height}, 120}));
    if (rule.err) {
        return support::Fail(rule.err);
    }
    return rule.y;
}

support::Result<uint32_t> drawTabHeaders(pagedevice::Printer& p, uint32_t y) {
    if (auto err = Bold(p, true)) {
        return support::Fail(err);
    }
    const auto x = ColumnX(p);
    const std::array<std::string_view, 6> titles = {"Code", "Articles", "Qte", "Prix Réel", "Particip", "Remisé"};
    for (size_t i = 0; i < titles.size(); ++i) {
        if (auto err = Write(p, x[i], y, titles[i])) {
            return support::Fail(err);
        }
    }
    // Measured while bold is still on, so that the width is that of the text as drawn.
    auto total = Measure(p, kTotalTitle);
    if (!total) {
        return support::Fail(total.error());
    }
    if (auto err = Write(p, p.AlignRight(total->width), y, kTotalTitle)) {
        return support::Fail(err);
    }
    if (auto err = Bold(p, false)) {
        return support::Fail(err);
    }
    return Add({y, total->height, kRowGap});
}

support::Error drawTitreGroupe(pagedevice::Printer& p, uint32_t y, const std::string& titre) {
    if (auto err = Bold(p, true)) {
        return err;
    }
    if (auto err = Write(p, p.AlignLeft(), y, titre)) {
        return err;
    }
    return Bold(p, false);
}

support::Result<TableEnd> drawArticlesTab(pagedevice::Printer& p, const printconf::Settings& /*s*/, uint32_t y,
                                          const metier::Ticket& t) {
    // The rows are prepared before drawing starts. A non-empty titre is what marks a group title,
    // which has no cells; an article row has an empty titre and needs seven cells.
    std::vector<ligneA4> rows;
    int articles = 0;
    for (const auto& section : ticketlines::sections(t)) {
        if (!section.Libelle.empty()) {
            rows.push_back(ligneA4{ticketlines::titreGroupe(section.Libelle, 60), {}});
        }
        auto lines = ticketlines::formatA4Lines(section.Lignes, t.IsRemisePourcent);
        for (auto& row : lines.rows) {
            rows.push_back(ligneA4{"", std::vector<std::string>(row.begin(), row.end())});
        }
        articles += lines.count;
    }

    auto next = drawTabHeaders(p, y);
    if (!next) {
        return support::Fail(next.error());
    }
    y = *next;
    for (const auto& row : rows) {
        const bool title = !row.titre.empty();
        // For an article, only the first cell is measured for the page-break test, standing for
        // the height of the whole row.
        auto first = p.GetTextSize(title ? row.titre : row.cols[0]);
        if (!first) {
            return support::Fail(
                support::Errorf("%s : %v", "Erreur lors de la récupération de la hauteur de la page", first.error()));
        }
        // The row and its gap must fit above the limit, else it goes to a new page under repeated
        // column titles. With a page height of 7000 the limit is 6650: a row 100 high fits at 6530
        // (6530 + 100 + 20) and breaks at 6531.
        if (BottomLimit(p) < int64_t{y} + first->height + kRowGap) {
            if (auto err = p.NewPage()) {
                return support::Fail(err);
            }
            next = drawTabHeaders(p, kTop);
            if (!next) {
                return support::Fail(next.error());
            }
            y = *next;
        }
        if (title) {
            if (auto err = drawTitreGroupe(p, y, row.titre)) {
                return support::Fail(err);
            }
            y = Add({y, first->height, kRowGap});
            continue;
        }
        const auto x = ColumnX(p);
        for (size_t i = 0; i < x.size(); ++i) {
            if (auto err = Write(p, x[i], y, row.cols[i])) {
                return support::Fail(err);
            }
        }
        // The last cell is measured row by row so that totals of different lengths end at the same
        // right edge.
        auto total = Measure(p, row.cols[6]);
        if (!total) {
            return support::Fail(total.error());
        }
        if (auto err = Write(p, p.AlignRight(total->width), y, row.cols[6])) {
            return support::Fail(err);
        }
        y = Add({y, total->height, kRowGap});
    }
    auto rule = p.DrawSeparator(Add({y, 30}));
    if (rule.err) {
        return support::Fail(rule.err);
    }
    return TableEnd{rule.y, articles};
}

// Worked out from constants before the footer is drawn, because drawFooter starts no new page
// itself; keep it in step with the spacing there. Three totals lines with printBudgetAndDate at 2
// give 120 + 270 + 260 + 100 + 220 = 970; at 0 they give 770.
uint32_t EstimateFooterHeight(const printconf::Settings& s, const metier::Ticket& t) {
    const auto lines = static_cast<int64_t>(ticketlines::formatTotalLines(t).size());
    return Add({120, 90 * lines, s.printBudgetAndDate > 0 ? 260 : 160, s.printBudgetAndDate > 1 ? 100 : 0, 220});
}

support::Error drawFooter(pagedevice::Printer& p, const printconf::Settings& s, uint32_t y, int articles,
                          const metier::Ticket& t) {
    const auto totals = ticketlines::formatTotalLines(t);
    if (auto err = Bold(p, true)) {
        return err;
    }
    // Needs at least one totals line. The first line's width sets the x of them all, so they share
    // a left edge, and its height sets their spacing.
    auto first = Measure(p, totals.front());
    if (!first) {
        return first.error();
    }
    const uint32_t x = p.AlignRight(first->width);
    for (const auto& line : totals) {
        if (auto err = Write(p, x, y, line)) {
            return err;
        }
        y = Add({y, first->height, kTotalGap});
    }
    if (auto err = Bold(p, false)) {
        return err;
    }
    auto rule = p.DrawSeparator(Add({y, 30}));
    if (rule.err) {
        return rule.err;
    }
    const uint32_t y2 = rule.y;

    const std::string count = support::Sprintf("Nombre d'articles: %d\n", articles);
    auto hN = Measure(p, count);
    if (!hN) {
        return hN.error();
    }
    if (auto err = Write(p, p.AlignLeft(), y2, count)) {
        return err;
    }
    uint32_t y3 = Add({y2, hN->height, kRowGap});
    if (s.printBudgetAndDate > 0) {
        if (auto err = Write(p, p.AlignLeft(), y3, ticketlines::formatBudgetLine(t.BudgetRestant))) {
            return err;
        }
        // Two rows below y2, each with its kRowGap: with y2 at 1000 and a height of 60, the budget
        // line is at 1080 and this gives 1160. The closing line is placed from this value even
        // when no date is printed.
        y3 = Add({y2, 2 * int64_t{hN->height}, 40});
    }
    if (s.printBudgetAndDate > 1) {
        if (auto err = Write(p, p.AlignLeft(), y3, support::Sprintf("Avant le %s", format::GetLastDayOfMonth()))) {
            return err;
        }
    }
    const std::string thanks = "Nous vous remercions de votre visite !";
    auto hT = Measure(p, thanks);
    if (!hT) {
        return hT.error();
    }
    if (auto err = Write(p, p.Center(hT->width), Add({y3, hN->height, 60}), thanks)) {
        return err;
    }
    if (auto err = p.DrawPageNumber()) {
        return support::Errorf("%s : %v", "Erreur d'impression du numéro de page", err);
    }
    return {};
}

namespace {

// Checks that a printer is selected before making a device. A numberOfPrints of zero or less
// prints nothing and succeeds.
support::Error printCopies(const printconf::Settings& s, const metier::Ticket& t, const PrinterFactory& newPrinter) {
    if (s.selectedPrinter.empty()) {
        return printconf::ErrNoPrinter;
    }
    for (int copy = 0; copy < s.numberOfPrints; ++copy) {
        std::unique_ptr<pagedevice::Printer> p = newPrinter();
        if (auto err = p->Initialize(s.selectedPrinter)) {
            Release(*p);
            return support::Errorf("%s : %w", "Erreur lors de l'initialisation de l'imprimante", err);
        }
        auto header = drawHeader(*p, kTop, t);
        if (!header) {
            Release(*p);
            return support::Errorf("%s : %v", "Erreur lors de la création de l'en-tête", header.error());
        }
        auto table = drawArticlesTab(*p, s, *header, t);
        if (!table) {
            Release(*p);
            return support::Errorf("%s : %v", "Erreur lors de la création du corps du ticket", table.error());
        }
        uint32_t y = table->y;
        // The footer goes to a new page, without column titles, when its estimate does not fit.
        // With the limit at 6650 and an estimate of 970, a table ending at 5680 keeps it on the
        // same page; at 5681 it moves.
        if (BottomLimit(*p) < int64_t{y} + EstimateFooterHeight(s, t)) {
            if (auto err = p->NewPage()) {
                Release(*p);
                return err;
            }
            y = kTop;
        }
        if (auto err = drawFooter(*p, s, y, table->articles, t)) {
            Release(*p);
            return support::Errorf("%s : %v", "Erreur lors de la création du bas de page", err);
        }
        // A failure to close also counts as a failed print and stops the remaining copies.
        if (auto err = p->Close()) {
            return err;
        }
    }
    return {};
}

}  // namespace

support::Error PrintA4(const printconf::Settings& s, const metier::Ticket& t, const PrinterFactory& newPrinter) {
    // Nothing thrown below (an allocation that fails, a library's exception)
    // leaves the print: it fails like any other step.
    try {
        return printCopies(s, t, newPrinter);
    } catch (const std::exception& e) {
        return support::Errorf("impression interrompue : %s", e.what());
    }
}

}  // namespace a4
