/*
 * Creates the Qt application, then its main window, sized and centred but left hidden, and routes
 * close requests through a hook until closing is allowed.
 */
#include "screens/natif/window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must resolve at
// global scope.
static void initNatifResources() {
    Q_INIT_RESOURCE(natif_resources);
}

namespace natif {

namespace {
constexpr int kPadding = 4;
}

MainWindow::MainWindow() {
    setWindowTitle(QString::fromUtf8(WindowTitle));
    setContentsMargins(kPadding, kPadding, kPadding, kPadding);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a hook the window closes normally; otherwise the event is refused before the hook
    // runs.
    if (closing_ || !onClose_) {
        event->accept();
        return;
    }
    event->ignore();
    onClose_();
}

QIcon AppIcon() {
    initNatifResources();
    return QIcon(QStringLiteral(":/natif/caisse.png"));
}

Window SetupWindow(int& argc, char** argv) {
    Window w;
    w.app = std::make_unique<QApplication>(argc, argv);
    w.app->setApplicationName(QStringLiteral("caisse"));
    w.app->setDesktopFileName(QStringLiteral("caisse"));
    w.win = std::make_unique<MainWindow>();
    const QIcon icon = AppIcon();
    w.app->setWindowIcon(icon);
    w.win->setWindowIcon(icon);
    w.win->resize(WindowWidth, WindowHeight);
    // With no screen there is nothing to centre on, and the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = w.win->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w.win->move(frame.topLeft());
    }
    return w;
}

}  // namespace natif
