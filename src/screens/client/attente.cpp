#include "screens/client/attente.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStyle>
#include <QVBoxLayout>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace ecran::client {

namespace {

namespace dialogs = ecran::widgets;

Attente attente;
std::shared_ptr<application::EventChan> eventchan;

void Refresh();

void Resume(int64_t id) {
    if (auto err = metier::StartVente(id)) {
        dialogs::ShowError(err);
        return;
    }
    dialogs::ShowLoading("Chargement du panier...");
    eventchan->Send(application::Event{std::string(application::KindBasket), {}});
}

void AskDelete(std::shared_ptr<metier::Client> client) {
    dialogs::ShowConfirm("Attention", "Voulez-vous vraiment supprimer ce client de la liste d'attente ?", "Non", "Oui",
                         [client](bool yes) {
                             if (!yes) {
                                 return;
                             }
                             if (auto err = metier::RemoveClientAttente(client)) {
                                 dialogs::ShowError(err);
                                 return;
                             }
                             Refresh();
                         });
}

void Refresh() {
    attente.Btns.clear();
    attente.DeleteBtns.clear();
    auto* rows = static_cast<QVBoxLayout*>(attente.List->layout());
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    const auto clients = *metier::ClientsEnAttente.Load();
    for (const auto& c : clients) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const int64_t id = c->ID;
        auto* btn = new QPushButton(QString::fromStdString(support::Sprintf("%d - %s %s", id, c->Nom, c->Prenom)));
        btn->setObjectName(QStringLiteral("attenteRow"));
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* del = new QPushButton();
        del->setObjectName(QStringLiteral("attenteDelete"));
        QIcon cancel = style::Current().Icon("cancel");
        del->setIcon(cancel.isNull() ? del->style()->standardIcon(QStyle::SP_DialogCancelButton) : cancel);
        QObject::connect(btn, &QPushButton::clicked, [id] { Resume(id); });
        QObject::connect(del, &QPushButton::clicked, [c] { AskDelete(c); });
        line->addWidget(btn);
        line->addWidget(del);
        rows->addWidget(row);
        attente.Btns.push_back(btn);
        attente.DeleteBtns.push_back(del);
    }
    rows->addStretch(1);
    if (clients.empty() || attente.container->parentWidget() != nullptr) {
        attente.container->setVisible(!clients.empty());
    } else {
        // Still being built: shown now it would open as a window of its own
        // (and take the activation from the main window); it shows with the
        // screen that takes it in.
        attente.container->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

}  // namespace

QWidget* GetWaitingList(std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    attente = Attente{};
    attente.List = new QWidget();
    attente.List->setObjectName(QStringLiteral("attenteList"));
    new QVBoxLayout(attente.List);
    auto* scroll = new QScrollArea();
    scroll->setWidget(attente.List);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    attente.container = new QWidget();
    attente.container->setObjectName(QStringLiteral("attenteBlock"));
    auto* grid = new QGridLayout(attente.container);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    auto* title = new QWidget();
    auto* titleRow = new QGridLayout(title);
    for (int i = 0; i < 4; ++i) {
        titleRow->setColumnStretch(i, 1);
    }
    auto* label = new QLabel(QStringLiteral("Clients en attente"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    titleRow->addWidget(label, 0, 1);
    grid->addWidget(title, 0, 0, 1, 3, Qt::AlignBottom);
    for (int i = 0; i < 3; ++i) {
        grid->setColumnStretch(i, 1);
    }
    grid->addWidget(scroll, 1, 1);
    Refresh();

    if (auto err = metier::GetEnAttentes()) {
        support::log::Line(err.message());
        return attente.container;
    }
    Refresh();
    return attente.container;
}

const Attente& WaitingList() {
    return attente;
}

}  // namespace ecran::client
