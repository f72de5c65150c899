/*
 * Builds each dialog as a child of the registered main window and returns without waiting: open()
 * shows it modally, and the outcome arrives later through signals. Buttons and letter keys end in
 * the same accept or reject. The dialogs delete themselves once closed, so they are held by
 * guarded pointers or captured only by their own handlers.
 */
#include "screens/natif/standin/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace natif::standin {

namespace {

// Guarded pointers become null when their widget is destroyed, so a dialog made after the window
// is gone gets no parent instead of a dangling one.
QPointer<QWidget> mainWin;
QPointer<QDialog> loading;

QString Capitalised(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Indexing an empty string is out of range, so an empty message passes through unchanged;
    // "disque plein" becomes "Disque plein".
    if (!s.isEmpty()) {
        s[0] = s[0].toUpper();
    }
    return s;
}

// A dialog whose letter keys answer it.
class KeyDialog : public QDialog {
public:
    explicit KeyDialog(QWidget* parent) : QDialog(parent) {}
    std::function<bool(QKeyEvent*)> onKey;

protected:
    // The hook goes first and returns true for a key it consumed. Other keys reach QDialog, which
    // makes Escape reject the dialog.
    void keyPressEvent(QKeyEvent* event) override {
        if (onKey && onKey(event)) {
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

}  // namespace

void SetMainWindow(QWidget* win) {
    mainWin = win;
}

QWidget* MainWindow() {
    return mainWin.data();
}

void ShowError(const support::Error& err) {
    auto* dlg = new KeyDialog(mainWin);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("errorDialog"));
    dlg->setWindowTitle(QStringLiteral("Erreur"));
    auto* col = new QVBoxLayout(dlg);
    auto* text = new QLabel(Capitalised(err.message()));
    text->setObjectName(QStringLiteral("dialogMessage"));
    col->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("OK (O)"));
    col->addWidget(ok, 0, Qt::AlignCenter);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    dlg->onKey = [dlg](QKeyEvent* e) {
        if (e->key() == Qt::Key_O) {
            dlg->accept();
            return true;
        }
        return false;
    };
    dlg->setModal(true);
    dlg->open();
    ok->setFocus();
}

void ShowConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                 const std::string& confirm, std::function<void(bool)> callback) {
    auto* dlg = new KeyDialog(mainWin);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("confirmDialog"));
    dlg->setWindowTitle(QString::fromStdString(title));
    auto* col = new QVBoxLayout(dlg);
    auto* text = new QLabel(QString::fromStdString(message));
    text->setObjectName(QStringLiteral("dialogMessage"));
    col->addWidget(text);
    auto* row = new QHBoxLayout();
    auto* no = new QPushButton(QString::fromStdString(dismiss + " (N)"));
    auto* yes = new QPushButton(QString::fromStdString(confirm + " (O)"));
    row->addWidget(no);
    row->addWidget(yes);
    col->addLayout(row);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(callback));
    QObject::connect(yes, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, dlg, &QDialog::reject);
    // Buttons, letter keys and Escape all end in finished, so the answer is given here alone:
    // Accepted yields true, anything else false. The callback is moved out of its shared holder
    // before it runs, so a repeated signal finds it empty and calls nothing.
    QObject::connect(dlg, &QDialog::finished, dlg, [answer](int result) {
        if (auto cb = std::exchange(*answer, {})) {
            cb(result == QDialog::Accepted);
        }
    });
    dlg->onKey = [dlg](QKeyEvent* e) {
        if (e->key() == Qt::Key_O) {
            dlg->accept();
            return true;
        }
        if (e->key() == Qt::Key_N) {
            dlg->reject();
            return true;
        }
        return false;
    };
    dlg->setModal(true);
    dlg->open();
    // Focus starts on the dismiss button, so a stray Enter does not confirm.
    no->setFocus();
}

void ShowLoading(const std::string& message) {
    // Closes any earlier loading dialog first, since the single pointer below could no longer
    // reach it once overwritten.
    HideLoading();
    auto* dlg = new QDialog(mainWin, Qt::Dialog | Qt::FramelessWindowHint);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("loadingDialog"));
    dlg->setWindowTitle(QStringLiteral("Chargement"));
    auto* col = new QVBoxLayout(dlg);
    auto* title = new QLabel(QStringLiteral("Chargement"));
    col->addWidget(title);
    auto* text = new QLabel(QString::fromStdString(message));
    text->setObjectName(QStringLiteral("dialogMessage"));
    col->addWidget(text);
    auto* bar = new QProgressBar();
    // An equal minimum and maximum of 0 puts the bar in Qt's busy mode, with no percentage.
    bar->setRange(0, 0);
    col->addWidget(bar);
    dlg->setModal(true);
    loading = dlg;
    dlg->open();
}

void HideLoading() {
    if (loading) {
        loading->close();
        // Deletion on close is deferred to the event loop, so the pointer is cleared by hand to
        // make LoadingShown false at once.
        loading = nullptr;
    }
}

bool LoadingShown() {
    return !loading.isNull();
}

}  // namespace natif::standin
