/*
 * Prepares the ground for a screen benchmark, in calls whose order matters. The folder is made
 * first, and the application and store are set up in it. The main window comes last, since a Qt
 * widget needs the QApplication that OpenScreenTill creates.
 */
#include "benchshop/screen_till.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include <QApplication>

#include "benchshop/shop_data.h"
#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "screens/style/theme.h"

namespace benchshop {

namespace fs = std::filesystem;

fs::path ScreenBenchFolder(const std::string& name) {
    const char* base = std::getenv("CAISSE_BENCH_DIR");
    fs::path dir = (base != nullptr ? fs::path(base) : fs::temp_directory_path()) /
                   ("caisse_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    // Constructed before the exit handler is registered, and so destroyed after it has run: the
    // handler can still read the list.
    static std::vector<fs::path> folders;
    static std::once_flag registered;
    folders.push_back(dir);
    std::call_once(registered, [] {
        std::atexit([] {
            for (const fs::path& f : folders) {
                std::error_code ec;
                fs::remove_all(f, ec);
            }
        });
    });
    return dir;
}

std::shared_ptr<store::Sqlco> OpenScreenTill(const fs::path& dir, const char* name,
                                             const std::function<void(store::Sqlco&)>& fill) {
    ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static std::string arg0;
    arg0 = name;
    static char* argv[] = {arg0.data(), nullptr};
    new QApplication(argc, argv);
    Must(cfg::SavePreferences(cfg::GetDefaultPreferences()), "prefs");

    auto opened = store::OpenDB((dir / "data").string());
    Must(opened ? support::Error() : opened.error(), "open");
    std::shared_ptr<store::Sqlco> db = *opened;
    Must(db->Migrate(), "migrate");
    fill(*db);
    Must(metier::Setup(db, "http://127.0.0.1:9"), "setup");
    metier::Pdv pdv;
    pdv.ID = 1;
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    return db;
}

ecran::widgets::Window* MakeMainWindow() {
    ecran::style::Install(ecran::style::CustomTheme{});
    auto* window = new ecran::widgets::Window();
    window->resize(1270, 700);
    ecran::widgets::SetMainWindow(window);
    return window;
}

}  // namespace benchshop
