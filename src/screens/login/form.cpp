#include "screens/login/form.h"

#include <thread>

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/metier/login.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/window.h"

namespace login {

namespace {

namespace dialogs = ecran::widgets;

Form form;
std::shared_ptr<application::EventChan> eventchan;

// The widget that had the focus when the login started, given it back when
// the answer comes: the error dialog then finds it to give back in turn.
QPointer<QWidget> focusBefore;
bool loggingIn = false;

// While the login runs the entries take no typing and the buttons no press. The
// entries stay enabled, so the one being typed in keeps the focus.
void SetBusy(bool busy) {
    loggingIn = busy;
    if (busy) {
        focusBefore = QApplication::focusWidget();
        if (focusBefore == nullptr && form.container) {
            focusBefore = form.container->window()->focusWidget();
        }
    }
    form.Usernamefield->setReadOnly(busy);
    form.Passwordfield->setReadOnly(busy);
    form.Connectbutton->setEnabled(!busy);
    form.Quitbutton->setEnabled(!busy);
    if (!busy && focusBefore && form.container && form.container->isAncestorOf(focusBefore)) {
        focusBefore->setFocus(Qt::OtherFocusReason);
        // Typing after a refusal replaces what was typed.
        if (auto* entry = qobject_cast<QLineEdit*>(focusBefore.data())) {
            entry->selectAll();
        }
    }
}

// Authenticate talks to the server: it runs on a task of its own while the
// loading dialog shows, and the answer comes back to the GUI thread.
void Connect() {
    if (loggingIn) {
        return;
    }
    const std::string user = form.Usernamefield->text().toStdString();
    const std::string pass = form.Passwordfield->text().toStdString();
    dialogs::ShowLoading("Connexion...");
    SetBusy(true);
    QPointer<QWidget> target = form.container;
    std::thread([user, pass, target] {
        support::Error err = metier::Authenticate(user, pass);
        if (!target) {
            return;
        }
        QMetaObject::invokeMethod(
            target.data(),
            [err] {
                dialogs::HideLoading();
                SetBusy(false);
                if (err) {
                    dialogs::ShowError(err);
                    return;
                }
                eventchan->Send(application::Event{std::string(application::KindClient), {}});
            },
            Qt::QueuedConnection);
    }).detach();
}

void Build(QWidget* win) {
    form.Usernamefield = ecran::widgets::NewCustomEntry("userCE", false, nullptr);
    form.Usernamefield->setObjectName(QStringLiteral("userCE"));
    form.Usernamefield->setPlaceholderText(QStringLiteral("Identifiant"));
    form.Passwordfield = new QLineEdit();
    form.Passwordfield->setObjectName(QStringLiteral("passwordEntry"));
    form.Passwordfield->setEchoMode(QLineEdit::Password);
    form.Passwordfield->setPlaceholderText(QStringLiteral("Mot de passe"));
    form.Connectbutton = new QPushButton(QStringLiteral("Connecter"));
    form.Connectbutton->setObjectName(QStringLiteral("connectButton"));
    ecran::style::SetImportance(form.Connectbutton, ecran::style::Importance::High);
    form.Quitbutton = new QPushButton(QStringLiteral("Quitter"));
    form.Quitbutton->setObjectName(QStringLiteral("quitButton"));
    ecran::style::SetImportance(form.Quitbutton, ecran::style::Importance::Danger);

    form.Usernamefield->SetOnSubmitted([](const QString&) { form.Passwordfield->setFocus(); });
    QObject::connect(form.Passwordfield, &QLineEdit::returnPressed, [] { Connect(); });
    QObject::connect(form.Connectbutton, &QPushButton::clicked, [] { Connect(); });
    QObject::connect(form.Quitbutton, &QPushButton::clicked, [] {
        eventchan->Send(application::Event{std::string(application::KindClose), {}});
    });

    auto* box = new QWidget(win);
    box->setObjectName(QStringLiteral("loginForm"));
    box->setFixedSize(250, 160);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(form.Usernamefield);
    col->addWidget(form.Passwordfield);
    auto* buttons = new QGridLayout();
    buttons->setColumnStretch(0, 1);
    buttons->setColumnStretch(1, 1);
    buttons->addWidget(form.Quitbutton, 0, 0);
    buttons->addWidget(form.Connectbutton, 0, 1);
    col->addLayout(buttons);
    col->addStretch(1);
    form.container = box;
}

}  // namespace

Form& GetForm(QWidget* win, std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    if (!form.container) {
        Build(win);
        return form;
    }
    form.Usernamefield->clear();
    form.Passwordfield->clear();
    form.Usernamefield->clearFocus();
    form.Passwordfield->clearFocus();
    form.Connectbutton->update();
    form.Quitbutton->update();
    form.Usernamefield->setFocus();
    return form;
}

}  // namespace login
