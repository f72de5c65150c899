// The "Actions" of the tab "Technique" on real files: moving the data folder when
// something fails, and the data reset of test mode on the real database.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <QMenu>

#include "core/cfg/config.h"
#include "core/metier/session.h"
#include "core/metier/synchro.h"
#include "data/network/client.h"
#include "data/store/sqlco.h"
#include "fixture.h"
#include "screens/widgets/dialogs.h"
#include "screensupport/wait.h"
#include "support/files.h"
#include "testsupport/log_capture.h"
#include "testsupport/memory_store.h"

namespace param_test {
namespace {

namespace fs = std::filesystem;

// Keeps the configuration file as it was before the test and puts it back after.
class TechniqueTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        auto text = support::files::ReadFile(cfg::GetDefaultConfigPath());
        ASSERT_TRUE(text);
        config_ = *text;
    }
    void TearDown() override {
        std::ofstream(cfg::GetDefaultConfigPath(), std::ios::trunc) << config_;
        fs::remove_all(Elsewhere());
        SettingsTest::TearDown();
    }

    static fs::path Elsewhere() { return fs::path(cfg::getDefaultDataPath()).parent_path() / "Ailleurs"; }

    // The sale core on a real database of the data folder, its server silent.
    void SetUpRealStore(std::shared_ptr<store::Sqlco>& db) {
        auto opened = store::OpenDB(cfg::GetDataPath());
        ASSERT_TRUE(opened);
        db = *opened;
        ASSERT_FALSE(db->Migrate());
        ASSERT_FALSE(metier::Setup(db, "http://127.0.0.1:9"));
    }

    // Chooses "Modifier l'emplacement des données", picks the folder and answers
    // "Redémarrer".
    void MoveTo(const fs::path& folder) {
        ecran::param::SetFolderPickerForTest(
            [folder](QWidget*, std::function<void(const std::string&)> chosen) { chosen(folder.string()); });
        Ui().actionMenu->actions().at(0)->trigger();
        auto* q = Confirm();
        ASSERT_NE(q, nullptr);
        Click(q->ConfirmButton());
    }

    // "Annuler", and "Oui" if the pop-up asks; until the pop-up is gone.
    void CancelSettings() {
        Click(Button("cancelSettings"));
        auto gone = [&] { return !settings || !settings->isVisible(); };
        ASSERT_TRUE(
            screensupport::WaitUntil([&] { return gone() || Shown<ecran::widgets::ConfirmDialog>() != nullptr; }));
        if (auto* q = Shown<ecran::widgets::ConfirmDialog>()) {
            Click(q->ConfirmButton());
        }
        ASSERT_TRUE(screensupport::WaitUntil(gone));
    }

    std::string config_;
};

// However the move fails, the configuration points to the folder in use, which
// this process goes on writing and the next start opens.
TEST_F(TechniqueTest, FailedMovePointsTheConfigurationBack) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> prepare;  // given the target folder
        bool unreadableConfig;
        support::Error restartErr;
        std::string shown;
        int restarts;
    };
    const std::string moveErr = "Erreur lors de la modification de l'emplacement de sauvegarde";
    const Case cases[] = {
        {"the new folder cannot be made",
         [](const fs::path& t) {
             fs::create_directories(t.parent_path());
             std::ofstream(t) << "un fichier";
         },
         false,
         {},
         moveErr,
         0},
        {"the preferences cannot be written there",
         [](const fs::path& t) { fs::create_directories(t / "preferences.json"); },
         false,
         {},
         moveErr,
         0},
        {"the restart fails", [](const fs::path&) {}, false, support::Error::New("exec impossible"),
         "Échec du redémarrage : exec impossible", 1},
        {"the restart fails after an unreadable configuration", [](const fs::path&) {}, true,
         support::Error::New("exec impossible"), "Échec du redémarrage : exec impossible", 1},
    };
    ShowBar();
    OpenSettings();
    const std::string inUse = cfg::GetDataPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = Elsewhere() / "Caisse";
        fs::remove_all(Elsewhere());
        c.prepare(target);
        if (c.unreadableConfig) {
            std::ofstream(cfg::GetDefaultConfigPath(), std::ios::trunc) << "{pas du json";
        }
        restarts = 0;
        restartErr = c.restartErr;
        MoveTo(target);
        ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
        EXPECT_EQ(restarts, c.restarts);
        ASSERT_EQ(ErrorTexts().size(), 1u);
        EXPECT_EQ(ErrorTexts()[0], c.shown);
        EXPECT_EQ(cfg::GetDataPath(), c.unreadableConfig ? cfg::getDefaultDataPath() : inUse);
        auto now = cfg::LoadConfig();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->OldDataPath, "") << "the next start would clean the folder in use";
        if (c.unreadableConfig) {
            EXPECT_EQ(now->CaisseNum, metier::GetSession().GetCaisseNum());
        }
        CloseDialogs();
        std::ofstream(cfg::GetDefaultConfigPath(), std::ios::trunc) << config_;
    }
}

// What happened, in order, across tasks.
class Journal {
public:
    void Add(const std::string& what) {
        std::lock_guard lk(mu_);
        entries_.push_back(what);
        cv_.notify_all();
    }
    bool WaitFor(const std::string& what, std::chrono::milliseconds timeout) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, timeout, [&] { return std::ranges::count(entries_, what) > 0; });
    }
    std::vector<std::string> Entries() const {
        std::lock_guard lk(mu_);
        return entries_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> entries_;
};

// An upload pass that goes on until the test lets it end.
class HeldUploads : public testsupport::MemoryStore {
public:
    explicit HeldUploads(Journal& journal) : journal_(journal) {}
    support::Error SynchronizeVente(const std::string&) override {
        journal_.Add("pass start");
        journal_.WaitFor("release", std::chrono::seconds(30));
        journal_.Add("pass end");
        return {};
    }

private:
    Journal& journal_;
};

// The database is copied only once the upload pass under way has ended: a sale
// that it sends and then deletes cannot stay in the copy and be sent again.
// The wait happens behind the loading dialog: the window never freezes.
TEST_F(TechniqueTest, MoveWaitsForTheUploadPassUnderWay) {
    Journal journal;
    auto held = std::make_shared<HeldUploads>(journal);
    ASSERT_FALSE(metier::Setup(held, "http://127.0.0.1:9"));
    held->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    const fs::path db = fs::path(cfg::GetDataPath()) / "caisse.db";
    std::ofstream(db) << "base";
    cfg::SetDatabaseCopy([&journal](const std::string& src, const std::string& dst) {
        journal.Add("copy");
        return cfg::CopyFile(src, dst);
    });
    ShowBar();
    OpenSettings();

    std::thread pass([] { EXPECT_FALSE(metier::SynchronizeVente()); });
    ASSERT_TRUE(journal.WaitFor("pass start", std::chrono::seconds(10)));
    // Lets the pass end once the copy was made, or when none came within a
    // second (the copy waits for the pass).
    std::thread releaser([&journal] {
        journal.WaitFor("copy", std::chrono::seconds(1));
        journal.Add("release");
    });
    const fs::path target = Elsewhere() / "Caisse";
    MoveTo(target);
    // Back on the GUI thread while the pass still runs, the loading dialog shown.
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"pass start"});
    EXPECT_TRUE(ecran::widgets::LoadingDialog() != nullptr && ecran::widgets::LoadingDialog()->isVisible());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return restarts == 1; }));
    releaser.join();
    pass.join();
    cfg::SetDatabaseCopy(nullptr);
    fs::remove(db);

    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"pass start", "release", "pass end", "copy"}));
    EXPECT_EQ(support::files::ReadFile(target / "caisse.db").value_or(""), "base");
}

// In test mode the reset deletes the test database, never the real one and its
// unsent sale.
TEST_F(TechniqueTest, DataResetInTestModeDeletesTheTestDatabaseOnly) {
    const fs::path data = cfg::GetDataPath();
    const fs::path real = data / "caisse.db";
    const fs::path test = data / "test" / "caisse.db";
    {
        std::shared_ptr<store::Sqlco> db;
        ASSERT_NO_FATAL_FAILURE(SetUpRealStore(db));
    }
    // A finished sale not yet uploaded, in the real database.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(real.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO vente (v_pdv, v_client, v_total, v_ticket) VALUES (1, 5, 100, 101)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // On the login screen of a normal run, the reset would lose that sale; the
    // cashier answers "Non" and switches to test mode instead.
    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();
    OpenSettings();
    Ui().actionMenu->actions().at(2)->trigger();
    auto* q = Confirm();
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->Message()->text().toStdString().find("1 vente(s) non synchronisée(s) seront perdues."),
              std::string::npos);
    Click(q->DismissButton());
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(fs::exists(real));
    Click(Button("testModeButton"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(WaitBack());
    ASSERT_EQ(prefs->Mode, "test");
    ASSERT_TRUE(fs::exists(test));

    OpenSettings();
    EXPECT_EQ(Ui().dataPathValue->text().toStdString(), (data / "test").string());
    Ui().actionMenu->actions().at(2)->trigger();
    q = Confirm();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Message()->text().toStdString().find("vente(s) non synchronisée(s)"), std::string::npos);
    Click(q->ConfirmButton());
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_FALSE(fs::exists(test));
    ASSERT_TRUE(fs::exists(real));
    auto again = store::OpenDB(data.string());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->CountVentes(1).value_or(-1), 1);
    EXPECT_FALSE(store::CloseDB(**again));
    fs::remove(real);
    fs::remove_all(data / "test");
}

// A switch to test mode that fails changes nothing: the record keeps its mode
// (the status bar and a data reset go by it), the store keeps the real
// database and server, and the button stays.
TEST_F(TechniqueTest, FailedSwitchToTestModeChangesNothing) {
    const fs::path data = cfg::GetDataPath();
    std::shared_ptr<store::Sqlco> db;
    ASSERT_NO_FATAL_FAILURE(SetUpRealStore(db));
    const std::string realFile = db->DB()->path();
    const std::string realURL = db->APIURL();
    // A file named "test": the test database cannot be made.
    std::ofstream(data / "test") << "x";
    const std::string modeBefore = prefs->Mode;

    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();
    OpenSettings();
    Click(Button("testModeButton"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
    EXPECT_NE(ErrorTexts()[0].find("chec de création du dossier test"), std::string::npos) << ErrorTexts()[0];
    EXPECT_EQ(prefs->Mode, modeBefore);
    EXPECT_EQ(db->DB()->path(), realFile);
    EXPECT_EQ(db->APIURL(), realURL);
    EXPECT_TRUE(Button("testModeButton")->isVisible());
    CloseDialogs();
    fs::remove(data / "test");
    EXPECT_FALSE(store::CloseDB(*db));
}

// A time-out typed without Enter that the save would refuse stops "Activer le
// mode test" before anything switches, with the error and the focus that
// "Enregistrer" gives: the sale core keeps the real database and server, the
// record and the bar keep the normal mode. Once the entry holds a value the
// switch goes through, and the mode shown is the core's.
TEST_F(TechniqueTest, RefusedEntryStopsTheSwitchToTestMode) {
    const fs::path data = cfg::GetDataPath();
    std::shared_ptr<store::Sqlco> db;
    ASSERT_NO_FATAL_FAILURE(SetUpRealStore(db));
    const std::string realFile = db->DB()->path();
    const std::string realURL = db->APIURL();
    const std::string modeBefore = prefs->Mode;
    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();

    const std::vector<std::pair<QString, std::string>> cases = {
        {"0", kTimeoutOutOfRange},
        {"abc", kTimeoutAbcRefused},
    };
    for (const auto& [typed, message] : cases) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_NE(OpenSettings(), nullptr);
        auto* e = TypeTimeoutElsewhere(typed);
        Click(Button("testModeButton"));
        auto* d = WaitDialog<ecran::widgets::MessageDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{message});
        EXPECT_EQ(Shown<ecran::widgets::ConfirmDialog>(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ExpectBackOnTheRefusedEntry(d, e, typed));
        EXPECT_EQ(db->DB()->path(), realFile);
        EXPECT_EQ(db->APIURL(), realURL);
        EXPECT_EQ(prefs->Mode, modeBefore);
        EXPECT_TRUE(Button("testModeButton")->isVisible());
        CancelSettings();
        infobar::Get(Deps());
        EXPECT_EQ(infobar::UI()->mode, modeBefore);
    }

    OpenSettings();
    Ui().appTab->setCurrentIndex(3);
    Retype(Ui().timeoutValue, "30");
    Click(Button("testModeButton"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !settings || !settings->isVisible(); }));
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_NE(db->DB()->path(), realFile);
    EXPECT_NE(db->APIURL(), realURL);
    EXPECT_EQ(prefs->Mode, "test");
    EXPECT_EQ(cfg::LoadPreferences()->ReqTimeout, 30);
    infobar::Get(Deps());
    EXPECT_EQ(infobar::UI()->mode, "test");
    EXPECT_FALSE(store::CloseDB(*db));
    fs::remove(data / "caisse.db");
    fs::remove_all(data / "test");
}

// Once the sale core is in test mode the record says so whatever becomes of the
// pop-up: a save that fails after the switch, then "Annuler", leaves the record
// and the bar in test mode, as the core is.
TEST_F(TechniqueTest, TestModeOutlivesAFailedSaveAndTheCancel) {
    const fs::path data = cfg::GetDataPath();
    std::shared_ptr<store::Sqlco> db;
    ASSERT_NO_FATAL_FAILURE(SetUpRealStore(db));
    const std::string realFile = db->DB()->path();
    metier::GetSession().SetCurrentPdv(nullptr);
    ShowBar();
    ASSERT_NE(OpenSettings(), nullptr);
    // A folder in place of the preferences file: the save after the switch fails.
    const fs::path file = data / "preferences.json";
    const std::string stored = support::files::ReadFile(file.string()).value_or("");
    fs::remove(file);
    fs::create_directories(file / "x");

    Click(Button("testModeButton"));
    Click(Confirm()->ConfirmButton());
    ASSERT_TRUE(screensupport::WaitUntil([&] { return !ErrorTexts().empty(); }));
    EXPECT_TRUE(settings && settings->isVisible());
    EXPECT_NE(db->DB()->path(), realFile);
    EXPECT_EQ(prefs->Mode, "test");
    EXPECT_FALSE(Button("testModeButton")->isVisible());
    CloseDialogs();

    CancelSettings();
    EXPECT_EQ(prefs->Mode, "test");
    infobar::Get(Deps());
    EXPECT_EQ(infobar::UI()->mode, "test");

    fs::remove_all(file);
    std::ofstream(file, std::ios::binary) << stored;
    EXPECT_FALSE(store::CloseDB(*db));
    fs::remove(data / "caisse.db");
    fs::remove_all(data / "test");
}

// The password typed in the proxy form never shows in clear in the log, even
// when the proxy cannot be used.
TEST_F(TechniqueTest, ProxyPasswordNeverInTheLog) {
    testsupport::LogCapture log;
    ShowBar();
    OpenSettings();
    Retype(Ui().proxyUI.addrEntry, "mauvais hote");
    Retype(Ui().proxyUI.portEntry, "8080");
    Retype(Ui().proxyUI.userEntry, "marie");
    Retype(Ui().proxyUI.passEntry, "s3cret");
    Click(Button("saveSettings"));
    ASSERT_TRUE(WaitBack());
    bool reported = false;
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        reported = reported || line.find("proxy") != std::string::npos;
    }
    EXPECT_TRUE(reported) << "the unusable proxy was not reported";
    prefs->ProxyAddr.clear();
    prefs->ProxyPort.clear();
    prefs->ProxyUser.clear();
    prefs->ProxyPass.clear();
    ASSERT_FALSE(cfg::SavePreferences(*prefs));
    network::Setup(*prefs);
}

}  // namespace
}  // namespace param_test
