/*
 * Shows the current client's details and budget beside a sale, and ends that sale. The widgets
 * live once per process in infos: GetInfos builds the panel on its first call, then fills it from
 * metier::CurrentClient each time, while GetAccueilButton makes the cancel button on its own and
 * stores the event channel CancelSale uses. Cancelling asks first, then goes through LeaveSale,
 * which runs the removal as a basket edit and sends the client event afterwards, at once or later
 * depending on whether the basket is held by a reload.
 */
#include "screens/client/infos.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/format/format.h"
#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/gate.h"
#include "core/metier/state.h"
#include "screens/style/theme.h"
#include "screens/style/truncate.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/text.h"
#include "support/gofmt.h"
#include "support/timeutil.h"

namespace ecran::client {

namespace {

namespace dialogs = ecran::widgets;

Infos infos;
std::shared_ptr<application::EventChan> eventchan;

QLabel* Text(const char* name, const QString& text = {}) {
    QLabel* l = widgets::NewText(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void Set(QLabel* label, const QString& text) {
    widgets::RefreshText(label, text);
}

void SetStyle(QLabel* label, bool bold, bool italic) {
    QFont f = label->font();
    f.setBold(bold);
    f.setItalic(italic);
    label->setFont(f);
}

// Shows what the basket does to the budget. With a participation other than 0, the balance from
// GetSolde follows the budget after an arrow, in bold, and the budget itself turns italic. With 0,
// or no basket, the arrow text is emptied and both labels go back to plain, so nothing remains
// from an earlier basket. The alert is set before the null check, so it is also hidden when there
// is no client.
void UpdateAlertBudget() {
    auto current = metier::CurrentClient.load();
    // Shown or hidden once: a change of basket leaves a shown alert in place.
    infos.BudgetAlert->setVisible(current && current->BudgetDepasse);
    if (!current) {
        return;
    }
    const int64_t total = current->Panier ? current->Panier->ParticipationTotale : 0;
    if (total != 0) {
        const auto solde = current->GetSolde();
        // A balance that cannot be worked out shows its error message in place of the amount.
        const std::string shown = solde ? format::FormatCentsToEuro(*solde) : solde.error().message();
        Set(infos.BudgetRestant, QString::fromStdString(support::Sprintf(" \u27A1\uFE0F %s", shown)));
        SetStyle(infos.BudgetValue, false, true);
        SetStyle(infos.BudgetRestant, true, false);
    } else {
        Set(infos.BudgetRestant, QString());
        SetStyle(infos.BudgetValue, false, false);
        SetStyle(infos.BudgetRestant, false, false);
    }
}

// "BUDGET DÉPASSÉ" in white and bold over the theme's error colour.
void PaintAlert() {
    // The selector names budgetAlert, so the background and rounded corners apply to that widget
    // and not to the text inside it.
    infos.BudgetAlert->setStyleSheet(QStringLiteral("QWidget#budgetAlert { background-color: %1; border-radius: 5px; }")
                                         .arg(style::CurrentColor("error").name(QColor::HexArgb)));
    infos.budgetText->setText(QStringLiteral("BUDGET DÉPASSÉ"));
    infos.budgetText->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: %1px;")
                                        .arg(static_cast<int>(style::Current().Size("text"))));
}

QWidget* Row(std::initializer_list<QWidget*> cells) {
    auto* w = new QWidget();
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : cells) {
        row->addWidget(c);
    }
    // The stretch takes the spare width, which keeps the label and its value together on the left.
    row->addStretch(1);
    return w;
}

void Build() {
    infos.ClientName = Text("clientName");
    infos.numLabel = Text("numLabel");
    infos.ClientNumber = Text("clientNumber");
    infos.budgetLabel = Text("budgetLabel");
    infos.BudgetValue = Text("budgetValue");
    infos.BudgetRestant = Text("budgetRestant");
    infos.dateLabel = Text("dateLabel");
    infos.DateValue = Text("dateValue");
    infos.organizationLabel = Text("organizationLabel");
    infos.OrganizationValue = Text("organizationValue");
    infos.accessLabel = Text("accessLabel");
    infos.AccessValue = Text("accessValue");

    infos.BudgetAlert = new QWidget();
    infos.BudgetAlert->setObjectName(QStringLiteral("budgetAlert"));
    infos.BudgetAlert->setAttribute(Qt::WA_StyledBackground);
    auto* alertRow = new QHBoxLayout(infos.BudgetAlert);
    infos.budgetText = new QLabel();
    infos.budgetText->setObjectName(QStringLiteral("budgetText"));
    PaintAlert();
    infos.budgetText->setAlignment(Qt::AlignCenter);
    alertRow->addWidget(infos.budgetText);
    infos.BudgetAlert->hide();

    // Lets a holder of Infos refresh the budget and its alert without filling the whole panel
    // again.
    infos.UpdateAlertBudget = [] { UpdateAlertBudget(); };

    infos.container = new QWidget();
    infos.container->setObjectName(QStringLiteral("clientInfos"));
    auto* grid = new QGridLayout(infos.container);
    // From top to bottom: a blank label, the six rows of client details, another blank label, then
    // the alert. The loop below counts to 9, so its bound has to follow any row added or removed
    // here.
    QWidget* rows[] = {new QLabel(),
                       Row({infos.ClientName}),
                       Row({infos.numLabel, infos.ClientNumber}),
                       Row({infos.budgetLabel, infos.BudgetValue, infos.BudgetRestant}),
                       Row({infos.dateLabel, infos.DateValue}),
                       Row({infos.organizationLabel, infos.OrganizationValue}),
                       Row({infos.accessLabel, infos.AccessValue}),
                       new QLabel(),
                       infos.BudgetAlert};
    for (int i = 0; i < 9; ++i) {
        grid->setRowStretch(i, 1);
        grid->addWidget(rows[i], i, 0);
    }
}

std::string Short(const support::Time& t) {
    return support::FormatDate(t, support::DateLayout::DotsYY);
}

void Fill() {
    // Runs before the client check, so the alert disappears even when there is no client; the
    // other labels then keep their last text.
    UpdateAlertBudget();
    auto current = metier::CurrentClient.load();
    if (!current) {
        return;
    }
    const QString name = QString::fromStdString(support::Sprintf("%s %s", current->Nom, current->Prenom));
    // The basket fills the panel again at each change: the name is cut again
    // only when it or the text size changed.
    static QString cutFrom;
    // No text size is -1, so the first call cuts the name whatever it is.
    static double cutAt = -1;
    static QString cut;
    const double size = cfg::GetFontSize();
    // The key is the full name with the text size: the same client at size 14 reuses the cut,
    // while a change to 16 measures it again. NameWidth is a constant and needs no place in the
    // key.
    if (name != cutFrom || size != cutAt) {
        cut = TruncateToFit(name, NameWidth, size);
        cutFrom = name;
        cutAt = size;
    }
    // The tooltip keeps the whole name, since the label may show only its beginning.
    if (infos.ClientName->toolTip() != name) {
        infos.ClientName->setToolTip(name);
    }
    widgets::RefreshTexts({
        {infos.ClientName, cut},
        {infos.ClientNumber, QString::number(current->ID)},
        {infos.OrganizationValue, QString::fromStdString(current->Organization)},
        {infos.DateValue, QString::fromStdString(current->DernierPassage)},
        {infos.BudgetValue, QString::fromStdString(format::FormatCentsToEuro(current->Solde))},
        {infos.AccessValue,
         QString::fromStdString(support::Sprintf("%s - %s", Short(current->Dated), Short(current->Datef)))},
        {infos.numLabel, QStringLiteral("N°")},
        {infos.organizationLabel, QStringLiteral("Orga ")},
        {infos.dateLabel, QStringLiteral("Passé le ")},
        {infos.budgetLabel, QStringLiteral("Budget ")},
        {infos.accessLabel, QStringLiteral("Accès ")},
    });
}

}  // namespace

QString TruncateToFit(const QString& text, int width, double size) {
    return QString::fromStdString(style::TruncateToFit(text.toStdString(), style::TextStyle{},
                                                       static_cast<float>(width), static_cast<float>(size)));
}

Infos& GetInfos() {
    if (!infos.container) {
        Build();
    }
    Fill();
    return infos;
}

// The channel is replaced at each call, but the click is connected once: CancelSale reads
// eventchan when "Oui" is chosen, so an existing button uses the latest channel.
QPushButton* GetAccueilButton(std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    if (!infos.AccueilBtn) {
        infos.AccueilBtn = new QPushButton(QStringLiteral("Annuler   (esc)"));
        infos.AccueilBtn->setObjectName(QStringLiteral("accueilButton"));
        // As the basket's other buttons: a click leaves the focus in the entry
        // the cashier scans into (a "Non" gives it back there).
        infos.AccueilBtn->setFocusPolicy(Qt::NoFocus);
        QObject::connect(infos.AccueilBtn, &QPushButton::clicked, [] { CancelSale(); });
    } else {
        infos.AccueilBtn->update();
        // The button can exist before the panel does, so the alert is painted again only once
        // Build has made it. The repaint picks up the theme's current colour and text size.
        if (infos.BudgetAlert) {
            PaintAlert();
        }
    }
    return infos.AccueilBtn;
}

// Two cases, told apart by held. If Edit runs the closure at once, held is still false: the
// closure sets sendNow, and the event is sent after Edit returns. If Edit keeps it for later, it
// returns false and held becomes true: sendNow is still false, so nothing is sent here, and the
// closure queues the event itself when it finally runs.
void LeaveSale(std::function<bool()> leave, std::shared_ptr<application::EventChan> events) {
    auto send = [events] {
        if (events) {
            events->Send(application::Event{std::string(application::KindClient), {}});
        }
    };
    // Both flags are shared because a held closure runs after this function has returned, when
    // plain locals would be gone.
    auto held = std::make_shared<bool>(false);
    auto sendNow = std::make_shared<bool>(false);
    const bool ran = metier::PanierEdits.Edit([leave = std::move(leave), held, sendNow, send] {
        // When leave gives false the sale goes on: neither path sends the event.
        if (!leave()) {
            return;
        }
        if (!*held) {
            *sendNow = true;
            return;
        }
        // Run at a reload's end, under the basket's lock: the state machine may
        // be waiting for that lock (a reload starting) and would not take the
        // event, so it is sent once the lock is released.
        QMetaObject::invokeMethod(QCoreApplication::instance(), send, Qt::QueuedConnection);
    });
    *held = !ran;
    // Sent after Edit has returned, not from inside the closure.
    if (*sendNow) {
        send();
    }
}

void CancelSale() {
    dialogs::ShowConfirm("Attention", "Voulez-vous vraiment annuler la vente ?", "Non", "Oui", [](bool yes) {
        if (!yes) {
            return;
        }
        // The client screen comes even when the sale could not be deleted.
        LeaveSale(
            [] {
                // The client is read when the edit runs, not when the question was asked, since a
                // reload may hold the edit back. Without a current client there is nothing to
                // remove, and the screen still changes.
                if (auto current = metier::CurrentClient.load()) {
                    if (auto err = metier::RemoveClientAttente(current)) {
                        dialogs::ShowError(err);
                    }
                }
                return true;
            },
            eventchan);
    });
}

}  // namespace ecran::client
