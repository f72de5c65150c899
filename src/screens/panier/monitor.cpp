#include "screens/panier/monitor.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include "screens/client/infos.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/gui.h"
#include "screens/widgets/window.h"

namespace ecran::panier {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> started{false};
std::thread monitorThread;
std::mutex clockLock;
MonitorClock testClock;

support::Chan<int>& WakeChan() {
    static auto* chan = new support::Chan<int>();
    return *chan;
}

Clock::time_point Now() {
    std::lock_guard lk(clockLock);
    return testClock ? testClock() : Clock::now();
}

// The entry that has the focus on the window, when it is a CustomEntry.
widgets::CustomEntry* FocusedEntry() {
    QWidget* window = widgets::MainWindow();
    QWidget* focused = window ? widgets::Focused(window) : QApplication::focusWidget();
    return dynamic_cast<widgets::CustomEntry*>(focused);
}

void PadKey(const std::string& key) {
    widgets::CustomEntry* entry = FocusedEntry();
    if (!entry) {
        return;
    }
    if (key == "E") {
        // Handed to the entry's submit action as Enter would: an entry without
        // one ignores it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &press);
        return;
    }
    ApplyPadKey(key);
}

void ShowNotice(const QString& text) {
    if (Tables && Tables->InfoLabel) {
        Tables->InfoLabel->setText(text);
    }
}

void BasketChanged() {
    ecran::client::Infos& infos = ecran::client::GetInfos();
    if (infos.UpdateAlertBudget) {
        infos.UpdateAlertBudget();
    }
    updateTableInfos();
    updateTensionBanner();
    updateDeleteBtnState();
}

void Monitor(Channels chans) {
    std::optional<Clock::time_point> deadline;
    for (;;) {
        support::Select sel;
        sel.Recv(*chans.numPad, [](std::optional<std::string> key) {
            if (key) {
                widgets::RunOnGui([k = *key] { PadKey(k); });
            }
        });
        sel.Recv(*chans.message, [&deadline](std::optional<std::string> text) {
            if (text) {
                widgets::RunOnGui([t = QString::fromStdString(*text)] { ShowNotice(t); });
                deadline = Now() + kNoticeDelay;
            }
        });
        sel.Recv(*chans.panier, [](std::optional<Signal> s) {
            if (s) {
                widgets::RunOnGui(BasketChanged);
            }
        });
        sel.Recv(WakeChan(), [](std::optional<int>) {});
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Now());
            if (left.count() <= 0 || !sel.WaitFor(left)) {
                if (Now() >= *deadline) {
                    widgets::RunOnGui([] { ShowNotice({}); });
                    deadline.reset();
                }
            }
        } else {
            sel.Wait();
        }
        if (chans.panier->Closed()) {
            return;
        }
    }
}

}  // namespace

void ApplyPadKey(const std::string& key) {
    widgets::CustomEntry* entry = FocusedEntry();
    if (!entry || key == "E") {
        return;
    }
    const QString typed = QString::fromStdString(key);
    if (key == "C") {
        entry->setText({});
    } else {
        // As the same key typed on the keyboard: the selected text (a refused
        // or pre-filled value) is replaced, else the digit goes in at the cursor.
        entry->insert(typed);
    }
}

bool StartChannelMonitoring(const Channels& chans) {
    if (!chans.numPad || !chans.panier || !chans.message || started.exchange(true)) {
        return false;
    }
    monitorThread = std::thread(Monitor, chans);
    // A process that ends by returning from main (the tests; the till ends
    // with _Exit) first ends the task, which would otherwise still wait on the
    // channels' shared condition when the statics go.
    static Channels atExit;
    atExit = chans;
    support::chan_detail::Lock();
    support::chan_detail::Cond();
    std::atexit([] { StopChannelMonitoringForTest(atExit); });
    return true;
}

void StopChannelMonitoringForTest(const Channels& chans) {
    chans.numPad->Close();
    chans.panier->Close();
    chans.message->Close();
    if (monitorThread.joinable()) {
        monitorThread.join();
    }
}

void SetMonitorClockForTest(MonitorClock clock) {
    std::lock_guard lk(clockLock);
    testClock = std::move(clock);
}

void WakeMonitorForTest() {
    WakeChan().Send(0);
}

}  // namespace ecran::panier
