// The till program: the start-up sequence, the shell's background tasks and the
// shutdown. Everything it calls lives in the modules under src/.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gflags/gflags.h>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "core/metier/state.h"
#include "data/network/instance.h"
#include "data/store/sqlco.h"
#include "screens/natif/application.h"
#include "screens/natif/fatal.h"
#include "screens/natif/signals.h"
#include "screens/natif/startup.h"
#include "screens/natif/upload.h"
#include "screens/natif/window.h"
#include "shell/application/caisse.h"
#include "shell/application/debug_flag.h"
#include "shell/updater/updater.h"
#include "support/gofmt.h"
#include "support/log.h"

DEFINE_string(server, std::string(natif::DefaultServerRoot), "Server API");
// The audio options live with the alert tones; naming them here keeps their
// registration in the program.
DECLARE_int32(samplerate);
DECLARE_int32(channelcount);
DECLARE_string(format);

namespace {

// The guard's port; CAISSE_INSTANCE_PORT moves it so that tests and a demo can
// run beside a till in use.
uint16_t InstancePort() {
    if (const char* p = std::getenv("CAISSE_INSTANCE_PORT")) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end != p && *end == '\0' && v > 0 && v < 65536) {
            return static_cast<uint16_t>(v);
        }
    }
    return network::InstancePort;
}

// Start-up step 3: a first start writes an empty configuration and the default
// preferences.
void FirstStartFiles() {
    std::error_code ec;
    const bool exists = std::filesystem::exists(cfg::GetDefaultConfigPath(), ec);
    if (exists || ec) {
        return;
    }
    if (auto err = cfg::SaveConfig(cfg::Config{})) {
        support::log::Fatalf("Erreur critique d'enregistrement de la configuration : %v", err.message());
    }
    if (auto err = cfg::SavePreferences(cfg::GetDefaultPreferences())) {
        support::log::Fatalf("Erreur critique d'enregistrement des préférences par défaut : %v", err.message());
    }
}

void StartExitSignalTask(std::shared_ptr<network::Listener> ln) {
    std::thread([ln] {
        natif::ExitSignalLoop([&] { return network::WaitForExitSignal(*ln); },
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    [[maybe_unused]] const void* audioOptions[] = {&FLAGS_samplerate, &FLAGS_channelcount, &FLAGS_format};
    gflags::SetUsageMessage("caisse [options]");
    gflags::ParseCommandLineFlags(&argc, &argv, true);
    const std::string server = FLAGS_server;

    natif::InitErrors initErrs;
    std::shared_ptr<network::Listener> listener;
    if (auto ln = network::OpenOrReplaceInstance(InstancePort())) {
        listener = std::make_shared<network::Listener>(std::move(*ln));
    } else {
        initErrs.push_back(ln.error().message());
    }

    FirstStartFiles();
    natif::CheckConfigFile(initErrs);

    natif::Window window = natif::SetupWindow(argc, argv);
    QApplication& app = *window.app;
    natif::MainWindow& win = *window.win;

    if (auto err = updater::Start(server)) {
        initErrs.push_back(support::Sprintf("%s: %s", natif::MsgUpdate, err.message()));
    }

    if (auto locked = natif::LockDataFolder(cfg::GetDataPath())) {
        natif::ShowFatalError(app, win, locked->message, locked->err);
    }
    natif::OpenedDB opened = natif::OpenDatabase(cfg::GetDataPath(), initErrs);
    if (opened.fatal) {
        natif::ShowFatalError(app, win, opened.fatal->message, opened.fatal->err);
    }
    std::shared_ptr<store::Sqlco> db = opened.db;

    if (auto err = metier::Setup(db, server)) {
        natif::ShowFatalError(app, win, std::string(natif::FatalSetup), err);
    }

    if (listener) {
        StartExitSignalTask(listener);
    }

    auto ec = std::make_shared<application::EventChan>();
    natif::QuitOnSignals(ec);
    auto gui = natif::NewNatifApplication(app, win, ec, server, std::move(initErrs));

    natif::StartUploadTask();

    application::NewCaisse(gui, ec, FLAGS_debug).Loop();

    // No sale is taken for upload any more; the one being sent is settled
    // (accepted and deleted, or kept) before the database closes.
    db->StopUploads();
    const support::Error closeErr = store::CloseDB(*db);
    std::fflush(nullptr);
    if (closeErr) {
        support::log::FatalLine(closeErr.message());
    }
    // The background tasks are not waited for: the process ends here, without
    // taking down objects they may still use.
    std::_Exit(0);
}
