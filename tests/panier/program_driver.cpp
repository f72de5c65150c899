// Drives the real till program from a script for the basket road test; linked
// only into that test build of the program. The script comes from
// $CAISSE_DRIVER, one step a line:
//   visible NAME     until a visible widget of that object name exists
//   wait NAME        until a visible widget of that object name has the focus
//   dialog TEXT      until an open dialog shows a label containing TEXT
//   focus NAME       gives the focus to the visible widget of that object name
//   rows N           until the basket table shows N rows
//   type TEXT        types TEXT (ASCII) into the focused widget
//   key KEY          presses the key (a Qt key name: F6, Delete, Up, Return, O...)
//   click NAME       clicks the visible, enabled button of that object name
//   dump             prints "dump " and the basket table's rows and the totals
//   shot PATH        saves a picture of the window
//   send KIND        sends on a screen channel from a task of its own and goes
//                    on at once (KIND: notice, total, basket, pad); the send stays
//                    pending until its receiver takes it
//   sent             until every such send has been taken
// Each step is printed as "ok N" once done; a step that does not complete within
// 20 seconds prints "failed N: STEP" and ends the program with exit code 3.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "screens/natif/channels.h"
#include "screens/widgets/sizablelabel.h"

namespace {

struct Driver {
    std::vector<std::string> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

QWidget* Visible(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) {
            return top;
        }
        for (QWidget* w : top->findChildren<QWidget*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
    }
    return nullptr;
}

bool DialogShows(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<QDialog*>(top);
        if (!dlg || !dlg->isVisible()) {
            continue;
        }
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->text().contains(text)) {
                return true;
            }
        }
    }
    return false;
}

QWidget* Target() {
    if (QWidget* w = QApplication::focusWidget()) {
        return w;
    }
    if (QWidget* w = QApplication::activeModalWidget()) {
        return w;
    }
    // With no active window a keyboard reaches nothing.
    return QApplication::activeWindow();
}

QAbstractItemModel* Basket() {
    auto* view = qobject_cast<QTableView*>(Visible(QStringLiteral("basketTable")));
    return view ? view->model() : nullptr;
}

std::string Label(const char* name) {
    auto* l = dynamic_cast<ecran::widgets::SizableLabel*>(Visible(QString::fromLatin1(name)));
    return l ? l->Text.toStdString() : std::string("?");
}

// The rows, cells joined by "|", rows by ";", then the three totals.
std::string Dump() {
    std::string out;
    QAbstractItemModel* m = Basket();
    for (int r = 0; m && r < m->rowCount(); ++r) {
        for (int c = 0; c < m->columnCount(); ++c) {
            out += m->data(m->index(r, c)).toString().toStdString();
            out += c + 1 < m->columnCount() ? "|" : ";";
        }
    }
    out += " totals " + Label("totalParticipation") + "|" + Label("totalRealPrice") + "|" + Label("totalArticleCount");
    return out;
}

// What the cashier would see when a step does not complete: the focused
// widget and the open windows with their labels.
std::string Situation() {
    std::string out = "focus: ";
    if (QWidget* f = QApplication::focusWidget()) {
        out += f->metaObject()->className() + std::string(" ") + f->objectName().toStdString();
    } else {
        out += "none";
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        out += "\nwindow " + std::string(top->metaObject()->className()) + " " + top->objectName().toStdString();
        out += top->isActiveWindow() ? " (active)" : "";
        if (QWidget* f = top->focusWidget()) {
            out += " focus on " + f->objectName().toStdString();
        }
        for (QLabel* l : top->findChildren<QLabel*>()) {
            if (l->isVisible() && !l->text().isEmpty()) {
                out += "\n  label " + l->text().toStdString();
            }
        }
    }
    return out;
}

std::atomic<int> pendingSends{0};

bool Send(const std::string& kind) {
    std::function<void()> send;
    if (kind == "notice") {
        send = [] { natif::messageChan().Send("Stock enregistré dépassé pour Envoi"); };
    } else if (kind == "total") {
        send = [] { natif::totalChan().Send(metier::ScreenSignal{}); };
    } else if (kind == "basket") {
        send = [] { natif::panierChan().Send(metier::ScreenSignal{}); };
    } else if (kind == "pad") {
        send = [] { natif::numPadChan().Send("5"); };
    } else {
        return false;
    }
    ++pendingSends;
    std::thread([send] {
        send();
        --pendingSends;
    }).detach();
    return true;
}

bool Run(const std::string& step) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const QString arg = space == std::string::npos ? QString() : QString::fromStdString(step.substr(space + 1));
    if (verb == "visible") {
        return Visible(arg) != nullptr;
    }
    if (verb == "wait") {
        QWidget* w = Visible(arg);
        return w && w->hasFocus();
    }
    if (verb == "dialog") {
        return DialogShows(arg);
    }
    if (verb == "focus") {
        QWidget* w = Visible(arg);
        if (!w) {
            return false;
        }
        w->setFocus();
        return true;
    }
    if (verb == "rows") {
        QAbstractItemModel* m = Basket();
        return m && m->rowCount() == arg.toInt();
    }
    if (verb == "type" || verb == "key") {
        QWidget* w = Target();
        if (!w) {
            return false;
        }
        if (verb == "type") {
            QTest::keyClicks(w, arg);
        } else {
            const QKeySequence seq = QKeySequence::fromString(arg);
            QTest::keyClick(w, static_cast<Qt::Key>(seq[0].key()), seq[0].keyboardModifiers());
        }
        return true;
    }
    if (verb == "click") {
        auto* b = qobject_cast<QAbstractButton*>(Visible(arg));
        if (!b || !b->isEnabled()) {
            return false;
        }
        b->click();
        return true;
    }
    if (verb == "send") {
        return Send(arg.toStdString());
    }
    if (verb == "sent") {
        return pendingSends.load() == 0;
    }
    if (verb == "dump") {
        std::printf("dump %s\n", Dump().c_str());
        return true;
    }
    if (verb == "shot") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible() && !qobject_cast<QDialog*>(top)) {
                return top->grab().save(arg);
            }
        }
        return false;
    }
    return false;
}

void Tick(std::shared_ptr<Driver> d) {
    if (d->next >= d->steps.size()) {
        return;
    }
    const std::string& step = d->steps[d->next];
    if (Run(step)) {
        std::printf("ok %zu\n", d->next);
        std::fflush(stdout);
        ++d->next;
        d->started = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - d->started > std::chrono::seconds(20)) {
        std::printf("failed %zu: %s\n", d->next, step.c_str());
        std::fprintf(stderr, "%s\n", Situation().c_str());
        std::fflush(stdout);
        std::_Exit(3);
    }
    QTimer::singleShot(20, qApp, [d] { Tick(d); });
}

void StartDriver() {
    const char* path = std::getenv("CAISSE_DRIVER");
    if (!path) {
        return;
    }
    auto d = std::make_shared<Driver>();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            d->steps.push_back(line);
        }
    }
    QTimer::singleShot(0, qApp, [d] { Tick(d); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
