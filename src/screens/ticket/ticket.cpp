/*
 * Shows the payment column and records payments on the current client. The widgets are built once,
 * on the first Get, and later refreshed from the client's data. An amount goes from the entry
 * through SubmitPaiement, which may ask about an excess, to Add, which records it and redraws the
 * list, the amount due and the change. Dialog answers arrive later, so their callbacks check again
 * that no sale is being finished and, where they touch payments, that the client is still the
 * current one. Get must run before the update functions, which use TicketZone unchecked.
 */
#include "screens/ticket/ticket.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/format.h"
#include "core/metier/libelles.h"
#include "core/metier/state.h"
#include "screens/client/infos.h"
#include "screens/style/theme.h"
#include "screens/ticket/state.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "support/gofmt.h"
#include "support/utf8.h"

namespace ecran::ticket {

// Null until the first Get, then kept for good. The functions that keys or taps can reach early
// test it; update, updatePaiementList, updateRendu and setModesPaiement do not.
ticketUI* TicketZone = nullptr;

namespace dialogs = ecran::widgets;

namespace {

QString Euros(int64_t cents) {
    return QString::fromStdString(format::FormatCentsToEuro(cents));
}

// The size is in pixels; 0 keeps the label's default size.
QLabel* Bold(const QString& text, int size = 0) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    if (size > 0) {
        f.setPixelSize(size);
    }
    label->setFont(f);
    return label;
}

// The amount entry selects its whole text whenever it gets the focus, so that
// typing an amount replaces the one shown (pre-filled or typed before).
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    // The cast holds because the filter is installed on the amount entry alone. Returning the base
    // result lets the entry still handle the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            static_cast<QLineEdit*>(watched)->selectAll();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The amount entry takes the focus with its whole text selected.
void FocusAmount() {
    TicketZone->PaiementEntry->setFocus(Qt::OtherFocusReason);
    // Needed beside the filter: when the entry already has the focus, setFocus brings no FocusIn
    // event and nothing would be selected.
    TicketZone->PaiementEntry->selectAll();
}

void Refill(int64_t restant) {
    TicketZone->PaiementEntry->setText(QString::fromStdString(format::ConvertCentsEuro(restant)));
    TicketZone->PaiementEntry->selectAll();
}

// Records the payment and refreshes the column.
void Add(const std::shared_ptr<metier::Client>& client, const std::string& mode, const std::string& montant) {
    // On an error nothing is redrawn and the typed amount stays in the entry for correction.
    if (auto err = client->AddPaiement(mode, montant)) {
        dialogs::ShowError(err);
        return;
    }
    updatePaiementList();
    updateRendu();
    if (State().prefs && State().prefs->PreFillEncaiss) {
        Refill(client->GetRestantDu());
    } else {
        TicketZone->PaiementEntry->clear();
    }
}

// The index is the payment's position when its row was drawn. It stays right because the list is
// redrawn after each payment added or deleted here.
void AskDelete(const std::shared_ptr<metier::Client>& client, size_t index) {
    if (Finishing()) {
        return;
    }
    dialogs::ShowConfirm("Attention", "Voulez-vous supprimer ce paiement ?", "Non", "Oui", [client, index](bool yes) {
        // The client must still be the one shown, and no sale being finished.
        if (!yes || Finishing() || metier::CurrentClient.load() != client) {
            return;
        }
        client->DeletePaiement(static_cast<int64_t>(index));
        updatePaiementList();
        updateRendu();
        // The row's button that had the focus is gone: the amount entry takes it.
        FocusAmount();
    });
}

// Only asks for the basket screen by an event; the payments themselves are not touched here.
void AskRetour() {
    if (Finishing()) {
        return;
    }
    dialogs::ShowConfirm("Attention", "Voulez-vous annuler l'encaissement ?", "Non", "Oui", [](bool yes) {
        if (yes && !Finishing() && State().events) {
            State().events->Send(application::Event{std::string(application::KindBasket), {}});
        }
    });
}

void Build() {
    // Assigned before the widgets are made because the handlers connected below reach them through
    // TicketZone instead of capturing them.
    TicketZone = new ticketUI();
    ticketUI& z = *TicketZone;
    z.container = new QWidget();
    z.container->setObjectName(QStringLiteral("ticketZone"));
    auto* col = new QVBoxLayout(z.container);

    col->addWidget(Bold(QStringLiteral("ENCAISSEMENT")));

    auto* soldeRow = new QHBoxLayout();
    soldeRow->addWidget(new QLabel(QStringLiteral("Budget restant")));
    z.SoldeValue = new QLabel();
    z.SoldeValue->setObjectName(QStringLiteral("soldeValue"));
    soldeRow->addWidget(z.SoldeValue);
    soldeRow->addStretch(1);
    col->addLayout(soldeRow);

    auto* dueRow = new QHBoxLayout();
    dueRow->addWidget(new QLabel(QStringLiteral("Reste à régler")));
    z.RestantDuValue = Bold(QString(), 34);
    z.RestantDuValue->setObjectName(QStringLiteral("restantDuValue"));
    dueRow->addWidget(z.RestantDuValue);
    dueRow->addStretch(1);
    col->addLayout(dueRow);

    auto* entryRow = new QHBoxLayout();
    auto* grid = new QGridLayout();
    z.ModePaiementSelect = new QComboBox();
    z.ModePaiementSelect->setObjectName(QStringLiteral("modePaiementSelect"));
    // Shown while the index is -1, which setModesPaiement leaves when it finds no mode to select.
    z.ModePaiementSelect->setPlaceholderText(QStringLiteral("(Select one)"));
    // Passing the entry's keys to HandleKeys keeps F8 and Escape working while an amount is being
    // typed.
    z.PaiementEntry = widgets::NewCustomEntry("paieCE", false, [](QKeyEvent* e) { HandleKeys(e); });
    z.PaiementEntry->setPlaceholderText(QStringLiteral("Montant"));
    z.PaiementEntry->SetOnSubmitted([](const QString& text) { SubmitPaiement(text.toStdString()); });
    // The entry is the filter's parent and deletes it with itself.
    z.PaiementEntry->installEventFilter(new SelectOnFocus(z.PaiementEntry));
    grid->addWidget(z.ModePaiementSelect, 0, 0);
    grid->addWidget(z.PaiementEntry, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    entryRow->addLayout(grid, 1);
    z.AddButton = new QPushButton(style::Current().Icon("contentAdd"), QString());
    z.AddButton->setObjectName(QStringLiteral("addPaiementButton"));
    z.AddButton->setMinimumWidth(60);
    // As the pad's keys: a tap leaves the focus in the amount entry, where the
    // next amount is typed (on the keyboard or the pad) over the one pre-filled.
    z.AddButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(z.AddButton, &QPushButton::clicked, z.AddButton,
                     [] { SubmitPaiement(TicketZone->PaiementEntry->text().toStdString()); });
    entryRow->addWidget(z.AddButton);
    col->addLayout(entryRow);
    // Connected once both widgets exist, since FocusAmount needs the entry. Choosing a mode leads
    // straight to typing the amount.
    QObject::connect(z.ModePaiementSelect, &QComboBox::currentIndexChanged, z.ModePaiementSelect,
                     [](int) { FocusAmount(); });

    col->addSpacing(8);
    z.renduLine = new QWidget();
    z.renduLine->setObjectName(QStringLiteral("renduLine"));
    z.renduLine->setAttribute(Qt::WA_StyledBackground);
    // The colour is read once, at build time, so a theme installed later does not change this
    // line. HexArgb keeps the alpha: opaque red would be written #ffff0000.
    z.renduLine->setStyleSheet(QStringLiteral("#renduLine { background: %1; border-radius: 5px; }")
                                   .arg(style::CurrentColor("error").name(QColor::HexArgb)));
    auto* renduLayout = new QHBoxLayout(z.renduLine);
    z.Rendu = Bold(QStringLiteral("Rendu"), 24);
    z.Rendu->setObjectName(QStringLiteral("rendu"));
    z.Rendu->setStyleSheet(QStringLiteral("color: white;"));
    z.Rendu->setAlignment(Qt::AlignCenter);
    renduLayout->addWidget(z.Rendu);
    z.renduLine->hide();
    col->addWidget(z.renduLine);
    col->addSpacing(8);

    z.TerminerBtn = new QPushButton(QStringLiteral("F8 TERMINER"));
    z.TerminerBtn->setObjectName(QStringLiteral("terminerButton"));
    z.TerminerBtn->setMinimumHeight(60);
    style::SetImportance(z.TerminerBtn, style::Importance::Success);
    QObject::connect(z.TerminerBtn, &QPushButton::clicked, z.TerminerBtn, [] { TapTerminer(); });
    z.TerminerBtn->hide();
    col->addWidget(z.TerminerBtn);
    col->addSpacing(8);

    z.paiementsContainer = new QWidget();
    z.paiementsContainer->setObjectName(QStringLiteral("paiementsContainer"));
    auto* block = new QVBoxLayout(z.paiementsContainer);
    block->setContentsMargins(0, 0, 0, 0);
    auto* title = new QGridLayout();
    title->addWidget(Bold(QStringLiteral("PAIEMENTS")), 0, 0);
    title->setColumnStretch(0, 1);
    title->setColumnStretch(1, 1);
    block->addLayout(title);
    // Parent of the payment rows, and the widget SetBusy searches to disable their delete buttons.
    z.paiementListWidget = new QWidget();
    z.paiementList = new QVBoxLayout(z.paiementListWidget);
    z.paiementList->setContentsMargins(0, 0, 0, 0);
    block->addWidget(z.paiementListWidget);
    z.paiementsContainer->hide();
    col->addWidget(z.paiementsContainer);
    col->addStretch(1);

    // Not added to the column: Get returns it beside the container, and the caller places it.
    z.Retour = new QPushButton(QStringLiteral("Retour"));
    z.Retour->setObjectName(QStringLiteral("retourButton"));
    QObject::connect(z.Retour, &QPushButton::clicked, z.Retour, [] { AskRetour(); });
}

}  // namespace

Panel Get(const Deps& deps) {
    // The dependencies are replaced at each call, before update, which reads the preferences from
    // them.
    ScreenState& st = State();
    st.window = deps.window;
    st.events = deps.events;
    st.printer = deps.printer;
    st.prefs = deps.prefs;
    if (!TicketZone) {
        Build();
    }
    update();
    return Panel{TicketZone->container, TicketZone->Retour};
}

void update() {
    ticketUI& z = *TicketZone;
    z.PaiementEntry->clear();
    z.PaiementEntry->clearFocus();
    z.Rendu->setText(QStringLiteral("Rendu"));
    const auto client = metier::CurrentClient.load();
    const int64_t total = client ? client->Panier->ParticipationTotale : 0;
    // Without a client the balance is zero. When the balance cannot be obtained, the error's
    // message is shown in its place.
    const auto solde = client ? client->GetSolde() : support::Result<int64_t>(0);
    z.SoldeValue->setText(solde ? Euros(*solde) : QString::fromStdString(solde.error().message()));
    z.RestantDuValue->setText(Euros(total));
    if (State().prefs) {
        setModesPaiement(*State().prefs);
    }
    updatePaiementList();
    updateRendu();
}

void setModesPaiement(const cfg::Preferences& prefs) {
    QComboBox* select = TicketZone->ModePaiementSelect;
    // Clearing, filling and selecting would each be able to emit currentIndexChanged and pull the
    // focus to the amount. With signals blocked, the focus is given once, at the end.
    select->blockSignals(true);
    // Read before clear, which resets the index to -1.
    const int before = select->currentIndex();
    select->clear();
    for (const std::string& label : metier::Libelles().Labels()) {
        select->addItem(QString::fromStdString(label));
    }
    int chosen = -1;
    if (prefs.ForceModePaiement) {
        // The blank entry comes last and is selected, so no real mode is chosen in advance. With
        // four labels, at 0 to 3, it takes index 4.
        select->addItem(QStringLiteral(" "));
        chosen = select->count() - 1;
    } else {
        chosen = select->findText(QString::fromStdString(metier::LibelleDe(prefs.DefaultPaiement)));
        // When the default mode is not in the list, the former position is kept if it still
        // exists. With a former index of 4 and only three labels now, chosen stays at -1 and the
        // placeholder shows.
        if (chosen < 0 && before >= 0 && before < select->count()) {
            chosen = before;
        }
    }
    select->setCurrentIndex(chosen);
    select->blockSignals(false);
    FocusAmount();
}

void updatePaiementList() {
    ticketUI& z = *TicketZone;
    z.paiementsContainer->hide();
    // takeAt hands over the layout item but does not destroy its widget, so both are released
    // here. The widget's deletion waits for the event loop, in case one of its signals is still
    // being handled.
    while (QLayoutItem* item = z.paiementList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    const auto client = metier::CurrentClient.load();
    if (!client) {
        return;
    }
    const paiement::Libelles labels = metier::Libelles();
    for (size_t i = 0; i < client->Paiements.size(); ++i) {
        const paiement::Model& p = client->Paiements[i];
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("paiementRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new QGridLayout();
        auto* mode = new QLabel(QString::fromStdString(labels.Label(p.Mode)));
        mode->setObjectName(QStringLiteral("paiementMode"));
        auto* amount = new QLabel(Euros(p.Montant));
        amount->setObjectName(QStringLiteral("paiementMontant"));
        grid->addWidget(mode, 0, 0);
        grid->addWidget(amount, 0, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid, 1);
        auto* remove = new QPushButton(style::Current().Icon("contentRemove"), QString());
        remove->setObjectName(QStringLiteral("deletePaiementButton"));
        // SetBusy reaches only the buttons that exist when it is called; a row drawn during a
        // finishing sale must start disabled by itself.
        remove->setEnabled(!Finishing());
        // Captures the client and the position, not the payment reference, which a change of the
        // vector could invalidate.
        QObject::connect(remove, &QPushButton::clicked, remove, [client, i] { AskDelete(client, i); });
        layout->addWidget(remove);
        z.paiementList->addWidget(row);
        // Reached only when there is a row, so a client without payments keeps the whole block
        // hidden, title included.
        z.paiementsContainer->show();
    }
}

// Recomputes the amount due and the change from the current client, so it must follow every change
// of the payments. With pre-filling on, it also overwrites whatever was typed in the amount entry.
void updateRendu() {
    ticketUI& z = *TicketZone;
    const auto client = metier::CurrentClient.load();
    const int64_t restant = client ? client->GetRestantDu() : 0;
    if (State().prefs && State().prefs->PreFillEncaiss) {
        Refill(restant);
    }
    z.RestantDuValue->setText(Euros(restant));
    const std::optional<int64_t> rendu = client ? client->GetRendu() : std::nullopt;
    // TERMINER needs a client, a value from GetRendu and at least one recorded payment. Without a
    // payment it stays hidden even if GetRendu gives an amount.
    if (client && rendu && !client->Paiements.empty()) {
        z.Rendu->setText(QStringLiteral("Rendu ") + Euros(*rendu));
        // A basket already stored never gets a second TERMINER.
        z.TerminerBtn->setEnabled(!Finishing() && !StoredBasket(client));
        z.TerminerBtn->show();
        if (*rendu > 0) {
            z.renduLine->show();
        }
    } else {
        z.renduLine->hide();
        z.TerminerBtn->hide();
    }
}

void SubmitPaiement(const std::string& montant) {
    // Enter and the add button both arrive here; a blank amount is ignored without a message.
    if (!TicketZone || Finishing() || support::utf8::TrimSpace(montant).empty()) {
        return;
    }
    const auto client = metier::CurrentClient.load();
    if (!client) {
        return;
    }
    const std::string mode = TicketZone->ModePaiementSelect->currentText().toStdString();
    // Three outcomes: an error is shown and nothing is added, false adds the payment at once, and
    // true asks first.
    auto excess = client->PaiementExcedentaire(mode, montant);
    if (!excess) {
        dialogs::ShowError(excess.error());
        return;
    }
    if (!*excess) {
        Add(client, mode, montant);
        return;
    }
    const std::string message =
        support::Sprintf("Le paiement %s dépasse le reste à régler (%s).\nVoulez-vous l'ajouter quand même ?", mode,
                         format::FormatCentsToEuro(client->GetRestantDu()));
    // Mode and amount are captured as they were when the question was asked, so later edits of the
    // entry do not alter what "Oui" records.
    dialogs::ShowConfirm("Attention", message, "Non", "Oui", [client, mode, montant](bool yes) {
        if (Finishing() || metier::CurrentClient.load() != client) {
            return;
        }
        if (yes) {
            Add(client, mode, montant);
        } else {
            // The refused amount stays in the entry, selected, so that typing replaces it.
            TicketZone->PaiementEntry->selectAll();
        }
    });
}

void HandleKeys(QKeyEvent* event) {
    // Releases are ignored, otherwise one stroke would act twice.
    if (event->type() != QEvent::KeyPress) {
        return;
    }
    if (event->key() == Qt::Key_F8) {
        // Tests only whether the button was hidden by updateRendu; TapTerminer checks that it is
        // enabled.
        if (TicketZone && !TicketZone->TerminerBtn->isHidden()) {
            TapTerminer();
        }
    } else if (event->key() == Qt::Key_Escape) {
        if (!Finishing()) {
            ecran::client::CancelSale();
        }
    }
}

void HandleWindowKey(QKeyEvent* event, const std::function<void()>& tapWait) {
    // F6 stops here for press and release alike and never reaches HandleKeys. Only the press acts,
    // and only if a tapWait function was given.
    if (event->key() == Qt::Key_F6) {
        // While a sale is being finished, parking it is refused as the other actions are.
        if (event->type() == QEvent::KeyPress && !Finishing() && tapWait) {
            tapWait();
        }
        return;
    }
    HandleKeys(event);
}

}  // namespace ecran::ticket
