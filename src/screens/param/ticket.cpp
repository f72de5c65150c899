// The tab "Ticket".
#include <charconv>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "printing/printconf/printconf.h"
#include "screens/param/internal.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/gui.h"
#include "support/error.h"

namespace ecran::param::internal {

namespace {

// Without a printer service this is false, so a missing service counts as a list that has been
// read: printerChoices then offers NoPrinter and updateSelectedPrinter may select it.
bool printersPending() {
    return deps().printer && deps().printer->PrinterListStatus() == application::PrinterListState::Pending;
}

// The printers of the service; while its list is still being read there is no
// choice yet, and once read an empty list gives the single "no printer" one.
std::vector<std::string> printerChoices() {
    std::vector<std::string> printers;
    if (printersPending()) {
        return printers;
    }
    if (deps().printer) {
        printers = deps().printer->GetAvailablePrinters();
    }
    if (printers.empty()) {
        printers.push_back(NoPrinter);
    }
    return printers;
}

// Puts the state of the printer list into words under the select. A list that was read, or no
// service at all, clears the text, and the label is then hidden so that it takes no room in its
// row. The label must exist already: createTicketTab makes it just before its first call.
void updatePrinterStatus() {
    QLabel* status = ui().printerStatus;
    if (printersPending()) {
        status->setText(QString::fromUtf8(PrintersPending));
    } else if (deps().printer && deps().printer->PrinterListStatus() == application::PrinterListState::Failed) {
        status->setText(QString::fromUtf8(PrintServerSilent));
    } else {
        status->clear();
    }
    status->setVisible(!status->text().isEmpty());
}

QString charsCaption(int n) {
    return QStringLiteral("Caractères par ligne : %1").arg(n);
}

// A grid row: the label at the trailing edge, then the control.
QWidget* row(const QString& label, QWidget* control) {
    // Made without a parent. Its grid takes over the label and the control, while the row itself
    // belongs to no one until the caller puts it in a layout.
    auto* w = new QWidget();
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(RowLabel(label), 0, 0);
    grid->addWidget(control, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    return w;
}

// The slider and the printer profile need both conditions: with "A4", or with ticket printing off,
// they are hidden. The format comes as an argument so that the select's callback can hand over the
// one just chosen.
void updateCharsPerLineVisibility(const std::string& format) {
    ui().ticketPrinterOptionsContainer->setVisible(format == "Ticket" && deps().prefs->PrintTicket);
}

// Shows or hides the rows from the stored preferences, not from the check boxes, so a handler has
// to write its preference before calling this. With PrintTicket off and SendEmail on, the budget
// and date row is the only one of these left, since an email uses that setting too.
void updateVisibility() {
    ParamsUI& u = ui();
    const cfg::Preferences& p = *deps().prefs;
    updateCharsPerLineVisibility(p.TicketFormat);
    // The casts give the list a single element type; with QCheckBox* and QPushButton* mixed in,
    // its type could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(u.confirmBeforePrintCheck), u.nbOfPrintsContainer,
                       u.selectPrinterContainer, u.ticketFormatContainer, static_cast<QWidget*>(u.testPrintBtn)}) {
        w->setVisible(p.PrintTicket);
    }
    u.printBudgetDateContainer->setVisible(p.PrintTicket || p.SendEmail);
}

// A stored printer takes precedence and is asked for without looking whether the list has it. With
// none stored, the first choice is taken, but only once the list has been read, so that a list
// still on its way doesn't settle the selection.
void updateSelectedPrinter() {
    ParamsUI& u = ui();
    u.availablePrinters = printerChoices();
    const std::string& stored = deps().prefs->Printer;
    if (!stored.empty()) {
        SetSelected(u.selectPrinter, stored);
        return;
    }
    if (u.selectPrinter->count() > 0 && !printersPending()) {
        SetSelected(u.selectPrinter, u.selectPrinter->itemText(0).toStdString());
    }
}

// The select's choices and the line under it from the service's list as it
// stands, and the stored printer selected as when the tab was built.
void showPrinters() {
    SetChoices(ui().selectPrinter, printerChoices());
    updateSelectedPrinter();
    updatePrinterStatus();
}

// The printer list arrived (or will not) while the pop-up shows the tab: the
// select gets its choices. Tabs taken out of a closed pop-up are left as they
// are, and the record untouched: the next opening reads the list.
void printersListed() {
    ParamsUI& u = ui();
    // The null checks cover a call that comes before the tab was built; the visibility check
    // covers a pop-up closed while the list was being read.
    if (u.selectPrinter == nullptr || u.appTab == nullptr || !u.appTab->isVisible()) {
        return;
    }
    showPrinters();
}

// While the service still reads its list, the tab is told when it comes.
void watchPrinterList() {
    // The list is read on another task and widgets may only be touched on the GUI thread, so the
    // callback does no more than pass printersListed on to that thread.
    if (printersPending()) {
        deps().printer->OnPrinterList([] { widgets::RunOnGui(printersListed); });
    }
}

// Turns the stored number back into its label through the reverse map. A 1 gives "Que le budget";
// a number the map doesn't hold, such as 7, is shown as "Imprimer les deux".
void updateBudgetDate() {
    ParamsUI& u = ui();
    auto it = u.budgetDateReverseOptions.find(deps().prefs->PrintBudgetDate);
    SetSelected(u.printBudgetAndDateSelect,
                it != u.budgetDateReverseOptions.end() ? it->second : std::string("Imprimer les deux"));
}

// The whole text has to be a number that fits an int. "12" gives 12 and "-4" gives -4; an empty
// text, "12a", " 12" and "+3" give nothing, and so does a number too large for an int. Callers
// check the range themselves.
std::optional<int> wholeNumber(const std::string& text) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

// Gives code outside the unnamed namespace the same strict reading that the number of prints gets.
std::optional<int> ParseWhole(const std::string& text) {
    return wholeNumber(text);
}

// Builds the controls from the preferences, then the rows around them, then the tab. Handlers
// write each change straight into the preferences; they keep no pointer to a widget but ask ui()
// and deps() when they run. The tab is returned without a parent, so the caller has to place it.
QWidget* createTicketTab() {
    ParamsUI& u = ui();
    auto& prefs = deps().prefs;

    u.availablePrinters = printerChoices();
    // These labels are also the choices given to the select below, and its callback looks the
    // chosen one up with at(), which throws for a label that isn't here. A label changed in one
    // place must be changed in the other and in updateBudgetDate.
    u.budgetDateOptions = {{"Imprimer les deux", 2}, {"Que le budget", 1}, {"Aucun des deux", 0}};
    for (const auto& [label, n] : u.budgetDateOptions) {
        u.budgetDateReverseOptions[n] = label;
    }

    u.printerProfileSelect =
        NewSelect(printconf::ProfileNames(), SelectOne, [](const std::string& p) { deps().prefs->PrinterProfile = p; });
    SetSelected(u.printerProfileSelect, prefs->PrinterProfile);

    u.charsPerLineSlider = new QSlider(Qt::Horizontal);
    u.charsPerLineSlider->setRange(28, 68);
    u.charsPerLineSlider->setSingleStep(1);
    u.charsPerLineSlider->setPageStep(1);
    u.charsPerLineSlider->setValue(prefs->CharsPerLine);
    u.charsPerLineCaption = new QLabel(charsCaption(prefs->CharsPerLine));
    // Connected after setValue, so that building the tab doesn't count as a move of the slider and
    // write the preference.
    QObject::connect(u.charsPerLineSlider, &QSlider::valueChanged, [](int v) {
        deps().prefs->CharsPerLine = v;
        ui().charsPerLineCaption->setText(charsCaption(v));
    });

    u.ticketFormatSelect = NewSelect({"Ticket", "A4"}, SelectOne, [](const std::string& f) {
        deps().prefs->TicketFormat = f;
        // The container is made further down, after this select has been given its value, so the
        // callback could run before there is anything to show or hide.
        if (ui().ticketPrinterOptionsContainer) {
            updateCharsPerLineVisibility(f);
        }
    });
    u.ticketFormatSelect->setObjectName(QStringLiteral("ticketFormatSelect"));
    SetSelected(u.ticketFormatSelect, prefs->TicketFormat);

    u.confirmBeforePrintCheck = new QCheckBox(QStringLiteral("Confirmer avant impression"));
    u.confirmBeforePrintCheck->setChecked(prefs->ConfirmPrint);
    QObject::connect(u.confirmBeforePrintCheck, &QCheckBox::toggled, [](bool on) { deps().prefs->ConfirmPrint = on; });

    u.printBudgetAndDateSelect =
        NewSelect({"Imprimer les deux", "Que le budget", "Aucun des deux"}, SelectOne,
                  [](const std::string& label) { deps().prefs->PrintBudgetDate = ui().budgetDateOptions.at(label); });
    u.printBudgetAndDateSelect->setObjectName(QStringLiteral("printBudgetAndDateSelect"));
    updateBudgetDate();

    u.numberOfPrintsEntry = widgets::NewCustomEntry("nbPrints", false, nullptr);
    u.numberOfPrintsEntry->setText(QString::number(prefs->NbPrints));
    QObject::connect(u.numberOfPrintsEntry, &QLineEdit::textChanged, [](const QString& text) {
        // An empty field is let through so that the old digit can be deleted before a new one is
        // typed; the preference keeps its last valid number meanwhile.
        if (text.isEmpty()) {
            return;
        }
        support::Error err;
        auto n = wholeNumber(text.toStdString());
        // Only 1 to 9 reaches the preference. With 3 stored, typing "12" shows the range error and
        // puts 3 back; "2x" does the same with the whole number error.
        if (!n) {
            err = support::Error::New("le nombre d'impression doit être un nombre entier");
        } else if (*n < 1 || *n > 9) {
            err = support::Error::New("choisissez une valeur entre 1 et 9");
        } else {
            deps().prefs->NbPrints = *n;
            return;
        }
        widgets::ShowError(err);
        // Without the blocker, putting the stored number back would run this same handler again.
        QSignalBlocker b(ui().numberOfPrintsEntry);
        ui().numberOfPrintsEntry->setText(QString::number(deps().prefs->NbPrints));
    });

    u.selectPrinter =
        NewSelect(u.availablePrinters, ChoosePrinter, [](const std::string& p) { deps().prefs->Printer = p; });
    u.selectPrinter->setObjectName(QStringLiteral("selectPrinter"));
    updateSelectedPrinter();
    u.printerStatus = new QLabel();
    u.printerStatus->setObjectName(QStringLiteral("printerStatus"));
    updatePrinterStatus();

    u.testPrintBtn = new QPushButton(style::Current().Icon("print"), QStringLiteral("Impression test"));
    QObject::connect(u.testPrintBtn, &QPushButton::clicked, [] {
        const cfg::Preferences& p = *deps().prefs;
        auto printer = deps().printer;
        if (!printer) {
            return;
        }
        // The print waits for the print server: it runs on a task of its own
        // and the button stays disabled until it ends.
        ui().testPrintBtn->setEnabled(false);
        // The lambda holds its own copy of the preferences as they were at the click, so changes
        // made in the tab during the print neither reach the test nor race with it.
        std::thread([printer, p] {
            support::Error err = printer->PrintTest(p.Printer, p.TicketFormat, p.CharsPerLine, p.PrintBudgetDate,
                                                    p.RemisePourcent, p.PrinterProfile);
            // Back on the GUI thread for the widgets. The button is enabled before the error is
            // shown, so it doesn't depend on the dialog being closed.
            widgets::RunOnGui([err] {
                ui().testPrintBtn->setEnabled(true);
                if (err) {
                    widgets::ShowError(err);
                }
            });
        }).detach();
    });

    auto* nbBox = new QWidget();
    auto* nbLayout = new QHBoxLayout(nbBox);
    nbLayout->setContentsMargins(0, 0, 0, 0);
    nbLayout->addWidget(u.numberOfPrintsEntry);
    // The stretch takes the spare width, which keeps the narrow entry next to its label.
    nbLayout->addStretch(1);
    u.numberOfPrintsEntry->setMaximumWidth(80);
    u.nbOfPrintsContainer = row(QStringLiteral("Nombre d'impressions"), nbBox);
    u.printBudgetDateContainer = row(QStringLiteral("Imprimer budget et date"), u.printBudgetAndDateSelect);
    auto* printerBox = new QWidget();
    auto* printerLayout = new QVBoxLayout(printerBox);
    printerLayout->setContentsMargins(0, 0, 0, 0);
    printerLayout->addWidget(u.selectPrinter);
    printerLayout->addWidget(u.printerStatus);
    u.selectPrinterContainer = row(QStringLiteral("Imprimante"), printerBox);
    u.ticketFormatContainer = row(QStringLiteral("Format Ticket de caisse"), u.ticketFormatSelect);
    u.ticketPrinterOptionsContainer = new QWidget();
    {
        auto* g = new QGridLayout(u.ticketPrinterOptionsContainer);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(u.charsPerLineCaption, 0, 0);
        g->addWidget(u.charsPerLineSlider, 0, 1);
        g->addWidget(RowLabel(QStringLiteral("Profil d'imprimante")), 0, 2);
        g->addWidget(u.printerProfileSelect, 0, 3);
    }

    u.printTicketCheck = new QCheckBox(QStringLiteral("Imprimer un ticket"));
    u.printTicketCheck->setChecked(prefs->PrintTicket);
    QObject::connect(u.printTicketCheck, &QCheckBox::toggled, [](bool on) {
        deps().prefs->PrintTicket = on;
        updateVisibility();
    });
    u.emailCheck = new QCheckBox(QStringLiteral("Envoyer par email si disponible"));
    u.emailCheck->setChecked(prefs->SendEmail);
    QObject::connect(u.emailCheck, &QCheckBox::toggled, [](bool on) {
        deps().prefs->SendEmail = on;
        updateVisibility();
    });
    // Has to come after the rows are made: it uses the pointer of each one it shows or hides.
    updateVisibility();

    auto* tab = new QWidget();
    auto* box = new QVBoxLayout(tab);
    box->addWidget(u.emailCheck);
    auto* printRow = new QHBoxLayout();
    printRow->addWidget(u.printTicketCheck);
    printRow->addWidget(u.testPrintBtn);
    printRow->addStretch(1);
    box->addLayout(printRow);
    box->addWidget(u.confirmBeforePrintCheck);
    box->addWidget(u.nbOfPrintsContainer);
    box->addWidget(u.printBudgetDateContainer);
    box->addWidget(u.selectPrinterContainer);
    box->addWidget(u.ticketFormatContainer);
    box->addWidget(u.ticketPrinterOptionsContainer);

    // The printer list is read at start on a task of its own; when it comes
    // after the tab was built, the select is filled then.
    watchPrinterList();
    return tab;
}

// Brings a tab that was already built back in line with the preferences; createTicketTab must have
// run first. A check box that changes here runs its handler, which merely writes back the value it
// was given.
void updateTicket() {
    ParamsUI& u = ui();
    const cfg::Preferences& p = *deps().prefs;
    u.emailCheck->setChecked(p.SendEmail);
    u.printTicketCheck->setChecked(p.PrintTicket);
    u.confirmBeforePrintCheck->setChecked(p.ConfirmPrint);
    showPrinters();
    watchPrinterList();
    {
        // Blocked so that the stored number isn't checked as if it had been typed, which could
        // open an error dialog during a refresh.
        QSignalBlocker b(u.numberOfPrintsEntry);
        u.numberOfPrintsEntry->setText(QString::number(p.NbPrints));
    }
    SetSelected(u.ticketFormatSelect, p.TicketFormat);
    {
        // The slider limits its value to 28 to 68; with its signals blocked, a limited value isn't
        // written over the preference. The caption is normally set by the handler held back here,
        // hence the explicit update after this block.
        QSignalBlocker b(u.charsPerLineSlider);
        u.charsPerLineSlider->setValue(p.CharsPerLine);
    }
    u.charsPerLineCaption->setText(charsCaption(p.CharsPerLine));
    SetSelected(u.printerProfileSelect, p.PrinterProfile);
    updateBudgetDate();
    // Needed even though the check boxes call it too: their handlers stay silent when the checked
    // state didn't change.
    updateVisibility();
}

}  // namespace ecran::param::internal
