#include "screens/client/infos.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/format/format.h"
#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "screens/natif/standin/dialogs.h"
#include "support/gofmt.h"
#include "support/timeutil.h"

namespace ecran::client {

namespace {

namespace dialogs = natif::standin;

Infos infos;
std::shared_ptr<application::EventChan> eventchan;

QLabel* Text(const char* name, const QString& text = {}) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void SetStyle(QLabel* label, bool bold, bool italic) {
    QFont f = label->font();
    f.setBold(bold);
    f.setItalic(italic);
    label->setFont(f);
}

void UpdateAlertBudget() {
    auto current = metier::CurrentClient.load();
    infos.BudgetAlert->hide();
    if (!current) {
        return;
    }
    if (current->BudgetDepasse) {
        infos.BudgetAlert->show();
    }
    const int64_t total = current->Panier ? current->Panier->ParticipationTotale : 0;
    if (total != 0) {
        SetStyle(infos.BudgetValue, false, true);
        SetStyle(infos.BudgetRestant, true, false);
        infos.BudgetRestant->setText(QString::fromStdString(
            support::Sprintf(" \u27A1\uFE0F %s", format::FormatCentsToEuro(current->Solde - total))));
    } else {
        SetStyle(infos.BudgetValue, false, false);
        SetStyle(infos.BudgetRestant, false, false);
        infos.BudgetRestant->clear();
    }
}

QWidget* Row(std::initializer_list<QWidget*> cells) {
    auto* w = new QWidget();
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : cells) {
        row->addWidget(c);
    }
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
    infos.BudgetAlert->setStyleSheet(
        QStringLiteral("QWidget#budgetAlert { background-color: rgb(220, 20, 60); border-radius: 5px; }"));
    auto* alertRow = new QHBoxLayout(infos.BudgetAlert);
    infos.budgetText = Text("budgetText", QStringLiteral("BUDGET DÉPASSÉ"));
    infos.budgetText->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    infos.budgetText->setAlignment(Qt::AlignCenter);
    alertRow->addWidget(infos.budgetText);
    infos.BudgetAlert->hide();

    infos.UpdateAlertBudget = [] { UpdateAlertBudget(); };

    infos.container = new QWidget();
    infos.container->setObjectName(QStringLiteral("clientInfos"));
    auto* grid = new QGridLayout(infos.container);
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
    UpdateAlertBudget();
    auto current = metier::CurrentClient.load();
    if (!current) {
        return;
    }
    const QString name = QString::fromStdString(support::Sprintf("%s %s", current->Nom, current->Prenom));
    infos.ClientName->setText(TruncateToFit(name, NameWidth, cfg::GetFontSize()));
    infos.ClientName->setToolTip(name);
    infos.ClientNumber->setText(QString::number(current->ID));
    infos.OrganizationValue->setText(QString::fromStdString(current->Organization));
    infos.DateValue->setText(QString::fromStdString(current->DernierPassage));
    infos.BudgetValue->setText(QString::fromStdString(format::FormatCentsToEuro(current->Solde)));
    infos.AccessValue->setText(
        QString::fromStdString(support::Sprintf("%s - %s", Short(current->Dated), Short(current->Datef))));
    infos.numLabel->setText(QStringLiteral("N°"));
    infos.organizationLabel->setText(QStringLiteral("Orga "));
    infos.dateLabel->setText(QStringLiteral("Passé le "));
    infos.budgetLabel->setText(QStringLiteral("Budget "));
    infos.accessLabel->setText(QStringLiteral("Accès "));
}

}  // namespace

QString TruncateToFit(const QString& text, int width, double pointSize) {
    QFont font;
    if (pointSize > 0) {
        font.setPointSizeF(pointSize);
    }
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

Infos& GetInfos() {
    if (!infos.container) {
        Build();
    }
    Fill();
    return infos;
}

QPushButton* GetAccueilButton(std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    if (!infos.AccueilBtn) {
        infos.AccueilBtn = new QPushButton(QStringLiteral("Annuler   (esc)"));
        infos.AccueilBtn->setObjectName(QStringLiteral("accueilButton"));
        QObject::connect(infos.AccueilBtn, &QPushButton::clicked, [] { CancelSale(); });
    }
    return infos.AccueilBtn;
}

void CancelSale() {
    dialogs::ShowConfirm("Attention", "Voulez-vous vraiment annuler la vente ?", "Non", "Oui", [](bool yes) {
        if (yes) {
            if (auto current = metier::CurrentClient.load()) {
                if (auto err = metier::RemoveClientAttente(current)) {
                    dialogs::ShowError(err);
                }
            }
        }
        eventchan->Send(application::Event{std::string(application::KindClient), {}});
    });
}

}  // namespace ecran::client
