#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "../ecrans/fixture.h"
#include "core/cfg/preferences.h"
#include "screens/infobar/menu.h"
#include "screens/param/param.h"
#include "screens/widgets/entry.h"

namespace param_test {

// A printing service that lists the given printers and records the test prints.
// Its list can be held back (listState Pending) and given later from any task;
// a test print can be held until released.
class FakePrinter : public application::PrinterService {
public:
    std::vector<std::string> printers;
    application::PrinterListState listState = application::PrinterListState::Listed;
    int updates = 0;
    // Set before a test print to hold it until release is set (or 10 s passed).
    std::shared_ptr<std::promise<void>> holdTests;

    std::vector<std::string> GetAvailablePrinters() override {
        std::lock_guard lock(mu_);
        return printers;
    }
    application::PrinterListState PrinterListStatus() override {
        std::lock_guard lock(mu_);
        return listState;
    }
    void OnPrinterList(std::function<void()> fn) override {
        {
            std::lock_guard lock(mu_);
            if (listState == application::PrinterListState::Pending) {
                waiting_.push_back(std::move(fn));
                return;
            }
        }
        fn();
    }
    // The list read at last (or not read), from a task of its own.
    void FinishListing(std::vector<std::string> listed, bool failed) {
        std::thread([this, listed, failed] {
            std::vector<std::function<void()>> waiting;
            {
                std::lock_guard lock(mu_);
                printers = listed;
                listState = failed ? application::PrinterListState::Failed : application::PrinterListState::Listed;
                waiting.swap(waiting_);
            }
            for (auto& fn : waiting) {
                fn();
            }
        }).join();
    }

    support::Error PrintA4(const metier::Ticket&) override { return {}; }
    support::Error PrintTest(const std::string& printer, const std::string&, int, int, bool,
                             const std::string&) override {
        std::shared_future<void> hold;
        {
            std::lock_guard lock(mu_);
            if (holdTests) {
                hold = holdTests->get_future().share();
                holdTests.reset();
            }
        }
        if (hold.valid()) {
            hold.wait_for(std::chrono::seconds(10));
        }
        std::lock_guard lock(mu_);
        tests_.push_back(printer);
        return {};
    }
    support::Error PrintTicket(const metier::Ticket&) override { return {}; }
    support::Error PrintVeryLongA4Test(const std::string&) override { return {}; }
    void UpdateInstance(const cfg::Preferences&) override { ++updates; }

    // The printer of each test print done.
    std::vector<std::string> Tests() {
        std::lock_guard lock(mu_);
        return tests_;
    }

private:
    std::mutex mu_;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::string> tests_;
};

// The main window with the status bar on it, a live preferences record read
// from the file, and the settings reached through the menu.
class SettingsTest : public ecrans_test::ScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    infobar::Deps Deps() { return infobar::Deps{version, events.ec, window, &metier::GetSession(), prefs, printer}; }
    // Shows the status bar (building it on the first call).
    void ShowBar() { Show(infobar::Get(Deps())); }
    // The labels of the menu's entries, in order.
    std::vector<std::string> MenuLabels();
    // Chooses the menu entry with this label.
    void Choose(const std::string& label);
    // Opens the settings through the menu; the pop-up shown.
    QDialog* OpenSettings();
    const ecran::param::ParamsUI& Ui() { return *ecran::param::UI(); }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Ticks or clears a check with the space bar, as the cashier does.
    void Toggle(QCheckBox* check) {
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Space);
    }
    // Picks a select's choice with the keyboard, as the cashier does.
    void Pick(QComboBox* select, const QString& choice);
    // Clears the entry and types the text, key by key.
    void Retype(QLineEdit* entry, const QString& text);
    QPushButton* Button(const char* name) { return settings->findChild<QPushButton*>(QString::fromLatin1(name)); }
    ecran::widgets::ConfirmDialog* Confirm() { return WaitDialog<ecran::widgets::ConfirmDialog>(); }
    bool WaitBack(size_t count = 1);

    // What the "Technique" tab says of a refused request time-out: out of
    // range, and "abc".
    static inline const std::string kTimeoutOutOfRange =
        "Délai d’expiration de la requête (sec) : choisissez une valeur entre 1 et 600";
    static inline const std::string kTimeoutAbcRefused = "Le délai doit être un nombre entier de secondes : \"abc\"";
    // Types the text in the time-out entry of the "Technique" tab, without
    // Enter, and shows the first tab again; gives the entry.
    QLineEdit* TypeTimeoutElsewhere(const QString& typed);
    // Answers the refusal's message with O, then checks that the pop-up shows
    // the "Technique" tab with the keyboard in the entry and the typed text
    // selected.
    void ExpectBackOnTheRefusedEntry(QWidget* message, QLineEdit* entry, const QString& typed);

    static inline std::shared_ptr<infobar::Version> version = std::make_shared<infobar::Version>();
    std::shared_ptr<cfg::Preferences> prefs = std::make_shared<cfg::Preferences>();
    std::shared_ptr<FakePrinter> printer = std::make_shared<FakePrinter>();
    QPointer<QDialog> settings;
    // The move of the data folder restarts from its worker task.
    std::atomic<int> restarts = 0;
    support::Error restartErr;
};

}  // namespace param_test
