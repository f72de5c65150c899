/*
 * Prints sample tickets through the same code as real ones, holding mu_ from the change of
 * settings to the end of the print so that no other print runs with PrintTest's temporary values.
 */
#include "printing/printer/service.h"
#include "printing/testticket/testticket.h"
#include "support/gofmt.h"
#include "support/timeutil.h"

namespace printer {

namespace {
constexpr std::string_view kPrintFailed = "Erreur lors de l'impression du ticket";
}  // namespace

support::Error Service::PrintTest(const std::string& printerName, const std::string& format, int charsPerLine,
                                  int budgetDate, bool isRemisePourcent, const std::string& profileName) {
    std::lock_guard lock(mu_);
    const printconf::Settings saved = settings_;
    settings_.selectedPrinter = printerName;
    settings_.charsPerLine = charsPerLine;
    settings_.printBudgetAndDate = budgetDate;
    settings_.profile = printconf::GetProfileByName(profileName);

    const metier::Ticket sample = testticket::SampleTicket(isRemisePourcent, support::Now());
    // format only picks the path here and is not written to settings_; anything other than exactly
    // "A4" prints a receipt.
    support::Error err = format == "A4" ? printA4Locked(sample) : printTicketLocked(sample);

    // Restored before err is examined, so a failed print gives the saved values back too. These
    // are the four fields replaced above; a further override needs its own line here.
    settings_.selectedPrinter = saved.selectedPrinter;
    settings_.charsPerLine = saved.charsPerLine;
    settings_.printBudgetAndDate = saved.printBudgetAndDate;
    settings_.profile = saved.profile;
    if (err) {
        return support::Errorf("%s : %v", kPrintFailed, err);
    }
    return {};
}

support::Error Service::PrintVeryLongA4Test(const std::string& printerName) {
    std::lock_guard lock(mu_);
    settings_.selectedPrinter = printerName;
    if (auto err = printA4Locked(testticket::VeryLongSample())) {
        return support::Errorf("%s : %v", kPrintFailed, err);
    }
    return {};
}

}  // namespace printer
