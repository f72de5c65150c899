/*
 * Runs the form where a client code is typed to start a sale, or the user logs out. One form lives
 * for the whole process in ui: GetForm builds it once but takes the event channel given at each
 * call, and has to come before any action here, since Send uses that channel. A submitted code
 * goes through the search button to Search, which either starts the sale and sends the basket
 * event or shows the error and keeps the text. Logout empties the session and sends the login
 * event.
 */
#include "screens/client/form.h"

#include <utility>

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include "core/metier/clients.h"
#include "core/metier/login.h"
#include "core/metier/session.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"

namespace ecran::client {

namespace {

namespace dialogs = ecran::widgets;

FormUI ui;
std::shared_ptr<application::EventChan> eventchan;

void Send(std::string_view kind) {
    eventchan->Send(application::Event{std::string(kind), {}});
}

// Set by a rejected code: the entry selects its text again when the error
// dialog gives the focus back, so that the next typing replaces the code.
bool reselect = false;

// Selects the entry's text when it gets the focus back after a rejected code.
class Reselect : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The focus test comes first, so other events leave the flag set. The exchange then clears
        // it: one rejected code selects the text once, and later focus changes select nothing
        // here.
        if (event->type() == QEvent::FocusIn && std::exchange(reselect, false)) {
            ui.ClientInput->TypedShortcut(QKeySequence::SelectAll);
        }
        return QObject::eventFilter(watched, event);
    }
};

void Reject(const support::Error& err) {
    // Set before the dialog opens, so that the flag is already there when the focus returns to the
    // entry.
    reselect = true;
    dialogs::ShowError(err);
}

// Both failures return before the entry is cleared, so the code can be corrected. The basket event
// goes out only after StartVente has succeeded.
void Search() {
    const std::string text = ui.ClientInput->text().toStdString();
    auto id = metier::ClientTextToID(text);
    if (!id) {
        Reject(id.error());
        return;
    }
    if (auto err = metier::StartVente(*id)) {
        Reject(err);
        return;
    }
    dialogs::ShowLoading("Chargement du panier...");
    ui.ClientInput->clear();
    ui.ClientInput->clearFocus();
    Send(application::KindBasket);
}

// The session is emptied before the event is sent, so its handler finds neither user nor point of
// sale.
void LogoutNow() {
    metier::Session& session = metier::GetSession();
    session.SetCurrentPdv(nullptr);
    session.SetCurrentUser(nullptr);
    Send(application::KindToLogin);
}

void Build() {
    // Escape in the entry runs the logout action, as it does outside it.
    ui.ClientInput = widgets::NewCustomEntry("clientCE", false, [](QKeyEvent* event) {
        if (event->key() == Qt::Key_Escape) {
            Logout();
        }
    });
    ui.ClientInput->setObjectName(QStringLiteral("clientCE"));
    // Owned by the entry, so the filter lives exactly as long as the widget it watches.
    auto* reselectFilter = new Reselect();
    reselectFilter->setParent(ui.ClientInput);
    ui.ClientInput->installEventFilter(reselectFilter);
    ui.SearchButton = new QPushButton(QStringLiteral("Chercher"));
    ui.SearchButton->setObjectName(QStringLiteral("searchButton"));
    // The entry starts empty and textChanged comes only with a change, so the first disabled state
    // is set by hand.
    ui.SearchButton->setEnabled(false);
    ui.LogoutButton = new QPushButton(QStringLiteral("Déconnexion   (esc)"));
    ui.LogoutButton->setObjectName(QStringLiteral("logoutButton"));
    style::SetImportance(ui.LogoutButton, style::Importance::Danger);

    QObject::connect(ui.ClientInput, &QLineEdit::textChanged,
                     [](const QString& text) { ui.SearchButton->setEnabled(!text.isEmpty()); });
    ui.ClientInput->SetOnSubmitted([](const QString&) {
        ui.ClientInput->TypedShortcut(QKeySequence::SelectAll);
        ui.SearchButton->click();  // nothing while it is disabled
    });
    QObject::connect(ui.SearchButton, &QPushButton::clicked, [] { Search(); });
    QObject::connect(ui.LogoutButton, &QPushButton::clicked, [] { Logout(); });

    ui.Form = new QWidget();
    auto* rows = new QFormLayout(ui.Form);
    rows->addRow(QStringLiteral("Client"), ui.ClientInput);
    rows->addRow(QString(), ui.SearchButton);

    ui.clientContainer = new QWidget();
    ui.clientContainer->setObjectName(QStringLiteral("clientForm"));
    auto* grid = new QGridLayout(ui.clientContainer);
    // Equal stretch on three rows and three columns keeps the form centred in the middle cell (1,
    // 1) when the window grows.
    for (int i = 0; i < 3; ++i) {
        grid->setRowStretch(i, 1);
        grid->setColumnStretch(i, 1);
    }
    grid->addWidget(ui.Form, 1, 1);
}

}  // namespace

FormUI& GetForm(std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    if (!ui.clientContainer) {
        Build();
    }
    return ui;
}

void Logout() {
    const std::string warning = metier::ExitMessage("");
    if (warning.empty()) {
        LogoutNow();
        return;
    }
    // The session is emptied only in the callback, so "Non" leaves the user and point of sale as
    // they were.
    dialogs::ShowConfirm("Attention", warning + "\nÊtes-vous sûr de vouloir retourner au login ?", "Non", "Oui",
                         [](bool yes) {
                             if (yes) {
                                 LogoutNow();
                             }
                         });
}

}  // namespace ecran::client
