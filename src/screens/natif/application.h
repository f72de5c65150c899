#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "screens/infobar/version.h"
#include "shell/application/event.h"
#include "shell/application/gui.h"
#include "shell/application/printer_service.h"

class QApplication;
class QWidget;
class QStackedWidget;
class QVBoxLayout;

namespace natif {

class MainWindow;

// The built-in server root: the production server. Any other -server value puts
// the till in run mode "dev".
inline constexpr std::string_view DefaultServerRoot = "https://caisse.quembrasol.fr";

// The start-up errors, shown one error dialog each whenever the login screen is.
using InitErrors = std::vector<std::string>;

// The main window as the state machine drives it. Every operation but Run is
// called on the state machine's task: it hands its widget work to the GUI thread
// and returns without waiting for it.
class Application final : public application::Gui {
public:
    Application(QApplication* app, MainWindow* win, std::shared_ptr<application::EventChan> ec,
                metier::Session* session, std::shared_ptr<application::PrinterService> printer,
                std::shared_ptr<cfg::Preferences> prefs, std::shared_ptr<const InitErrors> initErrs,
                std::shared_ptr<infobar::Version> version);

    void AskQuitConfirm(std::function<void()> onConfirm, std::string message) override;
    void Basket(const application::State& state) override;
    void Client() override;
    void Login() override;
    void Quit() override;
    void Run() override;

    std::shared_ptr<cfg::Preferences> Prefs() const { return prefs_; }
    std::shared_ptr<const InitErrors> InitErrs() const { return initErrs_; }

private:
    struct Screens;

    // Runs the work on the GUI thread, later; the caller does not wait.
    void Post(std::function<void()> work) const;
    // The window's content (status bar above the screens), made on first use.
    Screens& screens();
    QWidget* statusBar();
    void doLogin();
    void doClient();
    void doBasket(const application::State& state);

    QApplication* app_;
    MainWindow* win_;
    std::shared_ptr<application::EventChan> eventchan_;
    metier::Session* session_;
    std::shared_ptr<application::PrinterService> printer_;
    std::shared_ptr<cfg::Preferences> prefs_;
    std::shared_ptr<const InitErrors> initErrs_;
    std::shared_ptr<infobar::Version> version_;
    std::shared_ptr<Screens> screens_;
};

// Builds the Application: loads the configuration (cleaning a data folder left
// by a move) and the preferences, sets the run mode from the server root, gets
// the session and hands the proxy to the network layer, turns the close button
// into the event "close", sizes the window and installs the theme. Recovered
// problems join initErrs; one it cannot recover from shows the critical page.
std::shared_ptr<Application> NewNatifApplication(QApplication& app, MainWindow& win,
                                                 std::shared_ptr<application::EventChan> ec, const std::string& url,
                                                 InitErrors initErrs);

}  // namespace natif
