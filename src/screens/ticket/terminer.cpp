/*
 * Finishes a sale from the payment screen without blocking the GUI thread. TapTerminer copies what
 * the job needs, marks the sale as being finished and starts Task on a detached thread, which asks
 * for confirmation, builds the ticket, posts it and prints it. The sale then ends directly,
 * through the e-mail pop-up or through the offline message. Each of these roads must clear the
 * busy flag, by Stop or SetBusy(false), or the payment screen stays locked. Once the post has
 * succeeded, later failures are only shown: the sale still ends and its basket is marked as
 * stored.
 */
#include <atomic>
#include <thread>

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "core/metier/ticket.h"
#include "screens/client/infos.h"
#include "screens/style/theme.h"
#include "screens/ticket/state.h"
#include "screens/ticket/ticket.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/gui.h"
#include "support/gofmt.h"

// Finishing a sale: the task behind "F8 TERMINER", the e-mail pop-up and the
// last step shared by every road.
namespace ecran::ticket {

namespace dialogs = ecran::widgets;

namespace {

// Written by SetBusy alone and read through Finishing. The payment handlers test it before opening
// a dialog and again when the answer comes, since a sale may have started meanwhile.
std::atomic<bool> finishing{false};

const support::Error ErrEmailOffline =
    support::Error::New("envoi par email indisponible, connexion internet défectueuse");
// Raised before anything is posted, so no sale has been stored when it is shown.
const support::Error ErrClientChanged =
    support::Error::New("la vente n'a pas été terminée : le client n'est plus le client en cours");

// While a sale is being finished, the screen's other actions are refused and
// their buttons disabled. GUI thread.
void SetBusy(bool busy) {
    // Set before the check below, so the flag is right even when the column has not been built.
    finishing = busy;
    if (!TicketZone) {
        return;
    }
    TicketZone->Retour->setEnabled(!busy);
    TicketZone->AddButton->setEnabled(!busy);
    // The delete buttons are searched for each time because updatePaiementList recreates them.
    // Rows created while busy read Finishing themselves.
    for (auto* b : TicketZone->paiementListWidget->findChildren<QPushButton*>()) {
        b->setEnabled(!busy);
    }
    if (auto* accueil = ecran::client::GetInfos().AccueilBtn) {
        accueil->setEnabled(!busy);
    }
}

// The finishing stops: the screen's actions come back; with again, TERMINER is
// enabled and shown for another try (never for a stored basket).
void Stop(bool again) {
    // The flag must fall before updateRendu runs: updateRendu enables TERMINER only when Finishing
    // is false, so the reverse order would leave the button disabled.
    widgets::RunOnGui([again] {
        SetBusy(false);
        if (again && TicketZone) {
            updateRendu();
        }
    });
}

// Takes the client out of the waiting list and shows the client screen; on
// failure the payment screen stays with TERMINER disabled.
bool terminate(const std::shared_ptr<metier::Client>& client, const std::shared_ptr<application::EventChan>& events) {
    // A failure returns before the event is sent, so the screen does not change. The callers here
    // clear the busy flag whatever the result.
    if (auto err = metier::RemoveClientAttente(client)) {
        dialogs::ShowError(err);
        return false;
    }
    if (events) {
        events->Send(application::Event{std::string(application::KindClient), {}});
    }
    return true;
}

// Stores the address, then sends the ticket for e-mailing. Runs on a task of its
// own: both are server requests.
support::Error sendEmail(const metier::Ticket& ticket) {
    // The address goes first: if storing it fails, no e-mail is requested and the loading message
    // is never opened.
    if (auto err = metier::UpdateEmailClient(ticket.ClientID, ticket.ClientEmail)) {
        return err;
    }
    dialogs::ShowLoading("Envoie de l'email...");
    auto err = metier::PostEmailTicket(ticket);
    dialogs::HideLoading();
    return err;
}

QLabel* Bold(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The e-mail pop-up; it finishes the sale. GUI thread.
void openEmailPopup(const std::shared_ptr<application::EventChan>& events, std::shared_ptr<metier::Ticket> ticket,
                    const std::shared_ptr<metier::Client>& client) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("emailPopup"));
    auto* col = new QVBoxLayout(content);
    col->addWidget(Bold(QStringLiteral("Confirmation")), 0, Qt::AlignLeading);
    auto* message = new QLabel(ticket->ClientEmail.empty()
                                   ? QStringLiteral("Aucun mail enregistré pour le client, veuillez le renseigner :")
                                   : QStringLiteral("Email enregistré pour le client :"));
    message->setObjectName(QStringLiteral("emailMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setFixedSize(560, 40);
    col->addWidget(message);
    auto* entry = widgets::NewCustomEntry("emailCE", false, nullptr);
    entry->setText(QString::fromStdString(ticket->ClientEmail));
    col->addWidget(entry);
    auto* feedback = new QLabel();
    feedback->setObjectName(QStringLiteral("emailFeedback"));
    col->addWidget(feedback);
    auto* row = new QHBoxLayout();
    auto* annuler = new QPushButton(style::Current().Icon("cancel"), QStringLiteral("Annuler"));
    auto* valider = new QPushButton(style::Current().Icon("confirm"), QStringLiteral("Valider"));
    style::SetImportance(valider, style::Importance::High);
    row->addStretch(1);
    row->addWidget(annuler);
    row->addWidget(valider);
    row->addStretch(1);
    col->addLayout(row);

    QDialog* popup = dialogs::NewModal(content);
    // Shared by the copies of cancel and submit, so the sale ends once. Escape can reach cancel
    // both from the entry and from the dialog's rejected signal; the second call finds the flag
    // set.
    auto done = std::make_shared<bool>(false);
    // Deletion is deferred because this can run inside a signal of the pop-up or of one of its
    // children.
    auto close = [popup] {
        popup->hide();
        popup->deleteLater();
    };
    // The sale is already stored at this point: cancelling gives up the e-mail only, and the
    // client still leaves the waiting list.
    auto cancel = [=] {
        if (*done) {
            return;
        }
        *done = true;
        close();
        terminate(client, events);
        SetBusy(false);
    };
    auto submit = [=] {
        if (*done) {
            return;
        }
        // A refused address returns with done still false, so the user can correct it and submit
        // again, or cancel.
        if (auto err = metier::ValidateEmail(entry->text().toStdString(), *ticket)) {
            feedback->setText(QString::fromStdString(err.message()));
            return;
        }
        *done = true;
        annuler->setEnabled(false);
        valider->setEnabled(false);
        entry->setEnabled(false);
        // The requests run off the GUI thread and the closing steps come back to it. An e-mail
        // failure does not keep the sale open: its error is shown after the client has been taken
        // out.
        std::thread([=] {
            auto err = sendEmail(*ticket);
            widgets::RunOnGui([=] {
                close();
                terminate(client, events);
                SetBusy(false);
                if (err) {
                    QTimer::singleShot(100, [err] { dialogs::ShowError(err); });
                }
            });
        }).detach();
    };
    entry->SetOnTypedKey([cancel](QKeyEvent* e) {
        if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape) {
            cancel();
        }
    });
    entry->SetOnSubmitted([submit](const QString&) { submit(); });
    QObject::connect(annuler, &QPushButton::clicked, popup, cancel);
    QObject::connect(valider, &QPushButton::clicked, popup, submit);
    QObject::connect(popup, &QDialog::rejected, popup, cancel);
    popup->show();
    entry->setFocus();
}

// Filled on the GUI thread before the task starts. The preferences are held by value, so a change
// saved during the sale does not affect it.
struct TaskInput {
    std::shared_ptr<metier::Client> client;
    std::shared_ptr<application::EventChan> events;
    std::shared_ptr<application::PrinterService> printer;
    cfg::Preferences prefs;
};

// Runs on the task, after the sale is stored. A refusal or a printing error therefore only returns
// to Task, which carries on to the e-mail step.
void Print(const TaskInput& in, const metier::Ticket& ticket) {
    if (!in.prefs.PrintTicket || !in.printer) {
        return;
    }
    if (in.prefs.ConfirmPrint) {
        // Recv blocks this thread until the answer comes; a missing answer counts as "Non".
        auto answer =
            dialogs::ShowWaitingConfirm("Confirmation", "Voulez-vous imprimer le ticket ?", "Non", "Oui")->Recv();
        if (!answer || !*answer) {
            return;
        }
    }
    support::Error err;
    // With any other format nothing is printed and err stays empty.
    if (in.prefs.TicketFormat == "A4") {
        err = in.printer->PrintA4(ticket);
    } else if (in.prefs.TicketFormat == "Ticket") {
        err = in.printer->PrintTicket(ticket);
    }
    if (err) {
        dialogs::ShowWaitingError(err);
    }
}

// Until PostVente succeeds, a refusal or failure that can be retried leaves by Stop(true); after
// it, no road offers TERMINER again.
void Task(TaskInput in) {
    auto answer = dialogs::ShowWaitingConfirm("Confirmation", "Voulez-vous terminer la vente ?", "Non", "Oui")->Recv();
    if (!answer || !*answer) {
        Stop(true);
        return;
    }
    // The current client may have changed while the question was open. The test compares the
    // object itself, not its contents.
    if (metier::CurrentClient.load() != in.client) {
        dialogs::ShowError(ErrClientChanged);
        Stop(false);
        return;
    }
    // The lambda bounds the life of the scope, which has ended before the ticket is posted.
    support::Result<metier::Ticket> built = [&] {
        metier::ClientScope scope(in.client);
        return metier::NewTicket(in.prefs.PrintBudgetDate);
    }();
    if (!built) {
        dialogs::ShowError(built.error());
        Stop(true);
        return;
    }
    // Shared because the e-mail pop-up and its sending thread still use the ticket after this
    // function has returned.
    auto ticket = std::make_shared<metier::Ticket>(std::move(*built));
    dialogs::ShowLoading("Enregistrement...");
    auto number = metier::PostVente(*ticket);
    dialogs::HideLoading();
    if (!number) {
        dialogs::ShowError(
            support::Errorf("erreur lors de l'enregistrement de la vente : %v", number.error().message()));
        Stop(true);
        return;
    }
    // From here on the sale is stored: whatever happens, this basket is never
    // stored again.
    widgets::RunOnGui([client = in.client] { State().stored = client; });
    // Set before printing and e-mailing so that both work from a ticket carrying the number
    // returned for the stored sale.
    ticket->PdvLastTicket = *number;

    Print(in, *ticket);

    if (!in.prefs.SendEmail) {
        terminate(in.client, in.events);
        Stop(false);
        return;
    }
    if (metier::CheckConnect()) {
        // The task ends here with the busy flag still set; the pop-up's cancel or submit clears
        // it.
        widgets::RunOnGui([in, ticket] { openEmailPopup(in.events, ticket, in.client); });
        return;
    }
    dialogs::ShowErrorWithCallback(ErrEmailOffline, [in] {
        terminate(in.client, in.events);
        SetBusy(false);
    });
}

}  // namespace

ScreenState& State() {
    static ScreenState state;
    return state;
}

// A null client is never stored. The weak pointer keeps no client alive, and once its client is
// gone it locks to null, which matches no real client.
bool StoredBasket(const std::shared_ptr<metier::Client>& client) {
    return client && State().stored.lock() == client;
}

bool Finishing() {
    return finishing;
}

// Reached from the button and from F8. The key bypasses a disabled button, hence the explicit test
// of its state.
void TapTerminer() {
    if (!TicketZone || !TicketZone->TerminerBtn->isEnabled() || Finishing()) {
        return;
    }
    auto client = metier::CurrentClient.load();
    if (!client || StoredBasket(client)) {
        return;
    }
    TicketZone->TerminerBtn->setEnabled(false);
    SetBusy(true);
    // Shared state is copied here, on the GUI thread, with default preferences when none are set.
    TaskInput in{client, State().events, State().printer, State().prefs ? *State().prefs : cfg::Preferences{}};
    std::thread(Task, std::move(in)).detach();
}

}  // namespace ecran::ticket
