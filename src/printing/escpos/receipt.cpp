/*
 * Lays out a receipt as a sequence of commands and texts sent to an EscposPrinter. PrintTicket
 * cleans the ticket once, then for each copy takes a device from the factory and runs Initialize,
 * doHeader, doContent, doFooter and Close in that order. The article count returned by doContent
 * is the one doFooter prints. Alignment and bold stay in force on the printer until another
 * command changes them, so the order of the sends matters.
 */
#include "printing/escpos/receipt.h"

#include "core/format/format.h"
#include "printing/escpos/commands.h"
#include "printing/escpos/sanitize.h"
#include "printing/ticketlines/ticketlines.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace escpos {

namespace {

constexpr std::string_view kCommandFailed = "Fail de la commande escpos";
constexpr std::string_view kWriteFailed = "Erreur lors de l'écriture du ticket";

// Sends the commands in order; the first failure is returned with the command text.
support::Error SendAll(EscposPrinter& e, std::initializer_list<std::string_view> commands, bool wrap) {
    for (const auto c : commands) {
        if (auto err = e.Send(c)) {
            // As with Go's format verbs, %w keeps the cause reachable in the returned error and %v
            // keeps just its text; wrap picks between them.
            return wrap ? support::Errorf("%s : %w", kCommandFailed, err)
                        : support::Errorf("%s : %v", kCommandFailed, err);
        }
    }
    return {};
}

support::Error WriteText(EscposPrinter& e, std::string_view text, bool wrap) {
    if (auto err = e.Write(text)) {
        return wrap ? support::Errorf("%s : %w", kWriteFailed, err) : support::Errorf("%s : %v", kWriteFailed, err);
    }
    return {};
}

void Release(EscposPrinter& e) {
    // The error is only logged, because the caller is already returning the failure that led here.
    if (auto err = e.Abort()) {
        support::log::Printf("abandon du ticket : %v", err);
    }
}

}  // namespace

support::Error doHeader(EscposPrinter& e, const printconf::Settings& s, const metier::Ticket& t) {
    if (auto err = SendAll(e, {kAlignCenter, kBoldOn}, false)) {
        return err;
    }
    if (auto err = WriteText(e, t.PdvNom + "\n\n", false)) {
        return err;
    }
    if (auto err = SendAll(e, {kBoldOff}, false)) {
        return err;
    }
    for (const std::string& text : {
             t.PdvAdresse + " " + t.PdvCP + " " + t.PdvVille + "\n",
             "Téléphone: " + t.PdvTel + "\n",
             "Email: " + t.PdvMail + "\n",
             std::string("\n"),
             ticketlines::FormatTicketDate(t.Date) + "\n\n",
         }) {
        if (auto err = WriteText(e, text, false)) {
            return err;
        }
    }
    if (auto err = SendAll(e, {kTabs, kAlignLeft}, false)) {
        return err;
    }
    if (auto err = WriteText(e, support::Sprintf("Client : %d - %s\n", t.ClientID, t.ClientInitiales), false)) {
        return err;
    }
    if (auto err = WriteText(e, support::Sprintf("Hôte : %s\n", t.Hote), true)) {
        return err;
    }
    if (auto err = WriteText(e, support::Sprintf("Ticket n° %d\n", t.PdvLastTicket), true)) {
        return err;
    }
    if (auto err = SendAll(e, {kAlignCenter}, true)) {
        return err;
    }
    return WriteText(e, ticketlines::Separator(s.charsPerLine), true);
}

support::Result<int> doArticles(EscposPrinter& e, const printconf::Settings& s, const std::vector<Article>& lines,
                                bool isRemisePourcent) {
    const auto formatted = ticketlines::formatTicketLines(s.charsPerLine, lines, isRemisePourcent);
    for (size_t i = 0; i < formatted.lines.size(); ++i) {
        if (auto err = SendAll(e, {i % 2 == 0 ? kAlignLeft : kAlignRight}, true)) {
            return support::Fail(err);
        }
        if (auto err = WriteText(e, formatted.lines[i] + "\n", true)) {
            return support::Fail(err);
        }
    }
    return formatted.count;
}

support::Result<int> doContent(EscposPrinter& e, const printconf::Settings& s, const metier::Ticket& t) {
    int total = 0;
    for (const auto& section : ticketlines::sections(t)) {
        if (!section.Libelle.empty()) {
            if (auto err = SendAll(e, {kAlignLeft, kBoldOn}, true)) {
                return support::Fail(err);
            }
            if (auto err = WriteText(e, ticketlines::titreGroupe(section.Libelle, s.charsPerLine) + "\n", true)) {
                return support::Fail(err);
            }
            if (auto err = SendAll(e, {kBoldOff}, true)) {
                return support::Fail(err);
            }
        }
        auto n = doArticles(e, s, section.Lignes, t.IsRemisePourcent);
        if (!n) {
            return n;
        }
        // Sections of 3 and 2 articles give 5; a section that fails returns at once, with its
        // error in place of a count.
        total += *n;
    }
    // doArticles leaves the alignment left or right depending on its last line, so it is set again
    // for the separator.
    if (auto err = SendAll(e, {kAlignCenter}, true)) {
        return support::Fail(err);
    }
    if (auto err = WriteText(e, ticketlines::Separator(s.charsPerLine), true)) {
        return support::Fail(err);
    }
    return total;
}

support::Error doFooter(EscposPrinter& e, const printconf::Settings& s, int articles, const metier::Ticket& t) {
    if (auto err = SendAll(e, {kAlignRight, kBoldOn}, true)) {
        return err;
    }
    for (const auto& line : ticketlines::formatTotalLines(t)) {
        if (auto err = WriteText(e, line + "\n", true)) {
            return err;
        }
    }
    // Bold was on for the totals and has to go off here, or the rest of the receipt would be bold
    // too.
    if (auto err = SendAll(e, {kAlignCenter, kBoldOff}, true)) {
        return err;
    }
    if (auto err = WriteText(e, ticketlines::Separator(s.charsPerLine), true)) {
        return err;
    }
    if (auto err = WriteText(e, support::Sprintf("Nombre d'articles: %d\n\n", articles), true)) {
        return err;
    }
    if (auto err = SendAll(e, {kAlignLeft}, true)) {
        return err;
    }
    // A value of 0 prints neither line, 1 the budget alone, 2 or more the budget and the date.
    if (s.printBudgetAndDate > 0) {
        if (auto err = WriteText(e, ticketlines::formatBudgetLine(t.BudgetRestant) + "\n", true)) {
            return err;
        }
    }
    if (s.printBudgetAndDate > 1) {
        if (auto err = WriteText(e, support::Sprintf("Avant le %s\n", format::GetLastDayOfMonth()), true)) {
            return err;
        }
    }
    if (auto err = SendAll(e, {kAlignCenter}, true)) {
        return err;
    }
    if (auto err = WriteText(e, "\nNous vous remercions de votre visite !", true)) {
        return err;
    }
    return SendAll(e, {kFeed3, kFeed3, kCut}, true);
}

namespace {

support::Error printCopies(const printconf::Settings& s, const metier::Ticket& ticket,
                           const PrinterFactory& newPrinter) {
    // Tested before the number of copies: without a printer the call fails even when no copy is
    // asked for.
    if (s.selectedPrinter.empty()) {
        return printconf::ErrNoPrinter;
    }
    // Zero or a negative number is a success, and the factory is not called.
    if (s.numberOfPrints <= 0) {
        return {};
    }
    // Done once for all the copies and before any formatting, so that the formatters work on the
    // cleaned texts.
    const metier::Ticket t = CleanTicket(ticket);
    // With 3 copies and a failure in the second, the first document is already closed and the
    // third is not started.
    for (int copy = 0; copy < s.numberOfPrints; ++copy) {
        std::unique_ptr<EscposPrinter> e = newPrinter();
        if (auto err = e->Initialize(s.selectedPrinter, s.profile)) {
            // Initialize can fail with the printer open or the document started, so the device is
            // released here too.
            Release(*e);
            return support::Errorf("%s : %w", "Erreur lors de l'initialisation de l'imprimante", err);
        }
        if (auto err = doHeader(*e, s, t)) {
            Release(*e);
            return support::Errorf("%s : %w", "Erreur lors de la création de l'en-tête", err);
        }
        auto articles = doContent(*e, s, t);
        if (!articles) {
            Release(*e);
            return support::Errorf("%s : %w", "Erreur lors de la création du corps du ticket", articles.error());
        }
        if (auto err = doFooter(*e, s, *articles, t)) {
            Release(*e);
            return support::Errorf("%s : %w", "Erreur lors de la création du bas de page", err);
        }
        // No Release on this path: when a step of Close fails, it abandons and closes what is left
        // itself.
        if (auto err = e->Close()) {
            return err;
        }
    }
    return {};
}

}  // namespace

support::Error PrintTicket(const printconf::Settings& s, const metier::Ticket& ticket,
                           const PrinterFactory& newPrinter) {
    // Nothing thrown below (an allocation that fails, a library's exception)
    // leaves the print: it fails like any other step.
    try {
        // On an exception the copy's device is destroyed on the way out, and the destructor of
        // WindowsEscposPrinter then aborts what is still open.
        return printCopies(s, ticket, newPrinter);
    } catch (const std::exception& e) {
        return support::Errorf("impression interrompue : %s", e.what());
    }
}

}  // namespace escpos
