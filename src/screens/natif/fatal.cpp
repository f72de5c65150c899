/*
 * Logs a failure, swaps the window's content for an error page and runs an event loop until the
 * user leaves it. The button and the end of the loop both lead to one helper that ends the
 * process, so nothing after the call runs in the caller.
 */
#include "screens/natif/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "screens/natif/window.h"
#include "screens/style/theme.h"
#include "support/log.h"

namespace natif {

namespace {

// _Exit runs no exit handlers or static destructors and need not write out buffered output, hence
// the flush of all streams first.
[[noreturn]] void EndWithFailure() {
    std::fflush(nullptr);
    // The tasks started so far are not waited for, nor are the toolkit's objects
    // taken down while they may still run.
    std::_Exit(1);
}

}  // namespace

void ShowFatalError(QApplication& app, MainWindow& win, const std::string& userMessage,
                    const support::Error& technicalErr) {
    support::log::Printf("%s: %v", userMessage, technicalErr.message());

    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);

    auto* head = new QHBoxLayout();
    head->addStretch(1);
    auto* icon = new QLabel();
    QIcon errorIcon = ecran::style::Current().Icon("error");
    // The page can come up before the theme is installed, so a null icon gives way to the Qt
    // style's own.
    if (errorIcon.isNull()) {
        errorIcon = app.style()->standardIcon(QStyle::SP_MessageBoxCritical);
    }
    icon->setPixmap(errorIcon.pixmap(32, 32));
    head->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Erreur critique"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("fatalTitle"));
    head->addWidget(title);
    head->addStretch(1);
    column->addLayout(head);

    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto* message = new QLabel(QString::fromStdString(userMessage));
    message->setObjectName(QStringLiteral("fatalMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(false);
    column->addWidget(message);

    auto* detail = new QLabel(QString::fromStdString(technicalErr.message()));
    detail->setObjectName(QStringLiteral("fatalDetail"));
    QFont italic = detail->font();
    italic.setItalic(true);
    detail->setFont(italic);
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignCenter);
    column->addWidget(detail);

    auto* close = new QPushButton(QStringLiteral("Fermer"));
    close->setObjectName(QStringLiteral("fatalClose"));
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(close);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addStretch(1);

    QObject::connect(close, &QPushButton::clicked, [] { EndWithFailure(); });

    // Cleared before the page shows: an intercept left in place would still turn the close button
    // into an event, and the loop below would not end.
    win.SetOnTypedKey({});
    win.SetCloseIntercept({});
    win.setCentralWidget(page);
    win.show();
    close->setFocus();
    // By Qt's default the loop ends when the last window closes.
    app.exec();
    EndWithFailure();
}

}  // namespace natif
