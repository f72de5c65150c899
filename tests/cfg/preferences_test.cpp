/*
 * Checks the preferences record from its exact text on disk to the single-value getters.
 * SavePreferences turns the record into JSON in the data folder that the configuration names, with
 * the proxy password protected by a key kept beside the configuration file. LoadPreferences
 * reverses this, fills in defaults for missing or out-of-range values and reports bad JSON as an
 * error. The getters go through the same file but answer zero or false, with a log line, when it
 * does not parse.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/cfg/cfg.h"
#include "fixture.h"
#include "platform/protect/protect.h"

namespace cfgtest {
namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Whole expected file, compared byte for byte, so key order, indent and the missing final newline
// all count. Whole numbers carry no decimals (14, not 14.0) even in floating-point fields.
constexpr const char* kDefaultsFile = R"({
    "proxy_addr": "",
    "proxy_port": "",
    "proxy_user": "",
    "proxy_pass": "",
    "full_screen": false,
    "font_size": 14,
    "font_color": "Défaut",
    "theme": "Clair",
    "printer": "",
    "print_ticket": false,
    "send_email": false,
    "fill_mode_paiement": false,
    "pre_fill_encaiss": false,
    "print_budget_date": 2,
    "ticket_format": "A4",
    "confirm_print": true,
    "nb_print": 1,
    "chars_per_line": 44,
    "volume": 0.5,
    "mode": "",
    "default_paiement": "Espèces",
    "req_timeout": 5,
    "remise_pourcent": false,
    "printer_profile": "Epson TM-T20 compatible"
})";

// What an all-zero record writes. It differs from the defaults, which tells a saved zero record
// from one that fell back to them.
constexpr const char* kZeroFile = R"({
    "proxy_addr": "",
    "proxy_port": "",
    "proxy_user": "",
    "proxy_pass": "",
    "full_screen": false,
    "font_size": 0,
    "font_color": "",
    "theme": "",
    "printer": "",
    "print_ticket": false,
    "send_email": false,
    "fill_mode_paiement": false,
    "pre_fill_encaiss": false,
    "print_budget_date": 0,
    "ticket_format": "",
    "confirm_print": false,
    "nb_print": 0,
    "chars_per_line": 0,
    "volume": 0,
    "mode": "",
    "default_paiement": "",
    "req_timeout": 0,
    "remise_pourcent": false,
    "printer_profile": ""
})";

class PreferencesTest : public CfgTest {
protected:
    void SetUp() override {
        CfgTest::SetUp();
        // An existing configuration with an empty data_path sends the preferences to
        // DefaultData(). Without the file, the path lookup would print its failure to standard
        // output and disturb the test that captures it.
        ASSERT_FALSE(cfg::SaveConfig({}));
    }

    fs::path PrefsFile() const { return DefaultData() / "preferences.json"; }

    // Every field away from its default.
    static cfg::Preferences Changed() {
        cfg::Preferences p;
        p.ProxyAddr = "proxy.local";
        p.ProxyPort = "3128";
        p.ProxyUser = "bob";
        // The quote and the non-ASCII letter must survive protection and reading back.
        p.ProxyPass = "s3cr\"et é";
        p.FullScreen = true;
        // Has no exact binary form: as a float it is about 13.6999998, yet it must be written as
        // 13.7.
        p.FontSize = 13.7f;
        p.FontColor = "Rouge";
        p.Theme = "Rose";
        p.Printer = "EPSON TM-T20";
        p.PrintTicket = true;
        p.SendEmail = true;
        p.ForceModePaiement = true;
        p.PreFillEncaiss = true;
        p.PrintBudgetDate = 1;
        p.TicketFormat = "Ticket";
        p.ConfirmPrint = false;
        p.NbPrints = 3;
        p.CharsPerLine = 48;
        p.Volume = 0.1;
        p.Mode = "dev";
        p.DefaultPaiement = "Chèque";
        p.ReqTimeout = 12;
        p.RemisePourcent = true;
        p.PrinterProfile = "Munbyn";
        return p;
    }
};

TEST_F(PreferencesTest, DefaultsAreWrittenInKeyOrder) {
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    EXPECT_EQ(Read(PrefsFile()), kDefaultsFile);
    EXPECT_EQ(Mode(PrefsFile()), 0600u);
    EXPECT_EQ(Mode(DefaultData()), 0700u);
    EXPECT_EQ(cfg::LoadPreferences().value(), cfg::GetDefaultPreferences());
}

TEST_F(PreferencesTest, EveryFieldRoundTrips) {
    ASSERT_FALSE(cfg::SavePreferences(Changed()));
    auto p = cfg::LoadPreferences();
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(*p, Changed());
    const std::string text = Read(PrefsFile());
    // The comma after the number pins its last digit: 13.699999 or 13.70 would not match.
    EXPECT_NE(text.find("\"font_size\": 13.7,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"volume\": 0.1,"), std::string::npos) << text;
}

// Switches the number formatting of the C library to a decimal comma, as the
// GUI toolkit does at start on a French system; false when no such locale can
// be had (one is compiled into the folder when localedef is there).
bool UseDecimalCommaLocale(const fs::path& folder) {
    for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8"}) {
        // On success the locale stays switched, so the caller must set it back.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            return true;
        }
    }
    // A minimal locale source with just the number category; localedef's -c writes the result
    // despite warnings about the rest.
    std::ofstream(folder / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\n"
                                           "END LC_NUMERIC\n";
    const std::string cmd = "localedef -c -i '" + (folder / "comma.src").string() + "' -f UTF-8 '" +
                            (folder / "comma").string() + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    ::setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH makes the C library look for the compiled locale in this folder and is needed only
    // while setlocale loads it.
    const bool ok = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    ::unsetenv("LOCPATH");
    return ok;
}

TEST_F(PreferencesTest, NumbersAreWrittenTheSameUnderADecimalCommaLocale) {
    if (!UseDecimalCommaLocale(tmp_.path())) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    auto p = cfg::GetDefaultPreferences();
    p.FontSize = 13.7f;
    p.Volume = 0.25;
    const auto err = cfg::SavePreferences(p);
    // Set back before the assertion, or a failed save would leave the comma locale to later tests
    // in the process.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_FALSE(err);
    const std::string text = Read(PrefsFile());
    EXPECT_NE(text.find("\"font_size\": 13.7,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"volume\": 0.25,"), std::string::npos) << text;
    EXPECT_EQ(cfg::LoadPreferences().value(), p);
}

TEST_F(PreferencesTest, MissingKeysKeepTheirDefaults) {
    Write(PrefsFile(), R"({"volume": 0.2, "unknown": [1, 2]})");
    auto want = cfg::GetDefaultPreferences();
    want.Volume = 0.2;
    EXPECT_EQ(cfg::LoadPreferences().value(), want);
}

// A value the settings could not have given takes its default when the file is
// read, and is named as the settings show it; the values at the ends of each
// range load as they are.
TEST_F(PreferencesTest, ValuesOutsideTheSettingsRangesTakeTheirDefaults) {
    struct Case {
        std::string json;   // the file's object
        std::string label;  // empty: loads as it is
    };
    // Several rows sit on both sides of a limit: 28 and 68 characters load, 27 and 69 do not. The
    // text choices are matched with their case, so "a4" and "espèces" fall back although A4 and
    // Espèces are the defaults themselves. Each row sets a single key, so the others hold their
    // defaults.
    const std::vector<Case> cases = {
        {R"({"chars_per_line": 2000000000})", "Caractères par ligne"},
        {R"({"chars_per_line": 0})", "Caractères par ligne"},
        {R"({"chars_per_line": 27})", "Caractères par ligne"},
        {R"({"chars_per_line": 69})", "Caractères par ligne"},
        {R"({"chars_per_line": 28})", ""},
        {R"({"chars_per_line": 68})", ""},
        {R"({"nb_print": 1000000})", "Nombre d'impressions"},
        {R"({"nb_print": 0})", "Nombre d'impressions"},
        {R"({"nb_print": -1})", "Nombre d'impressions"},
        {R"({"nb_print": 9})", ""},
        {R"({"req_timeout": -5})", "Délai d’expiration de la requête (sec)"},
        {R"({"req_timeout": 0})", "Délai d’expiration de la requête (sec)"},
        {R"({"req_timeout": 100000})", "Délai d’expiration de la requête (sec)"},
        {R"({"req_timeout": 1})", ""},
        {R"({"req_timeout": 600})", ""},
        {R"({"default_paiement": "Bitcoin"})", "Mode de paiement par défaut"},
        {R"({"default_paiement": ""})", "Mode de paiement par défaut"},
        {R"({"default_paiement": "espèces"})", "Mode de paiement par défaut"},
        {R"({"default_paiement": "Réservé 4"})", ""},
        {R"({"default_paiement": "Carte Bancaire"})", ""},
        {R"({"print_budget_date": 3})", "Imprimer budget et date"},
        {R"({"print_budget_date": -1})", "Imprimer budget et date"},
        {R"({"print_budget_date": 0})", ""},
        {R"({"font_size": 9.5})", "Taille de la police"},
        {R"({"font_size": 1e30})", "Taille de la police"},
        {R"({"font_size": 20})", ""},
        {R"({"volume": 1.5})", "Volume des notifications"},
        {R"({"volume": -0.1})", "Volume des notifications"},
        {R"({"volume": 0})", ""},
        {R"({"ticket_format": "Rouleau"})", "Format Ticket de caisse"},
        {R"({"ticket_format": ""})", "Format Ticket de caisse"},
        {R"({"ticket_format": "a4"})", "Format Ticket de caisse"},
        {R"({"ticket_format": "Ticket"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Write(PrefsFile(), c.json);
        // The list starts filled to check that the load empties it even when nothing is restored.
        std::vector<std::string> restored = {"left over"};
        auto p = cfg::LoadPreferences(&restored);
        ASSERT_TRUE(p) << p.error().message();
        if (c.label.empty()) {
            EXPECT_TRUE(restored.empty());
            // Works because the accepted rows all use a value other than the default; a new row
            // must do so as well.
            EXPECT_NE(*p, cfg::GetDefaultPreferences()) << "the value is kept";
        } else {
            EXPECT_EQ(restored, std::vector<std::string>{c.label});
            EXPECT_EQ(*p, cfg::GetDefaultPreferences());
        }
    }

    // Several at once are all named, and the getters read bounded values too.
    Write(PrefsFile(), R"({"req_timeout": -5, "nb_print": 0, "volume": 3, "font_size": 0, "chars_per_line": 48})");
    std::vector<std::string> restored;
    auto p = cfg::LoadPreferences(&restored);
    ASSERT_TRUE(p);
    // The labels come in a fixed order, not that of the file, which starts with req_timeout. The
    // valid 48 is kept while its neighbours are replaced.
    EXPECT_EQ(restored, (std::vector<std::string>{"Taille de la police", "Volume des notifications",
                                                  "Nombre d'impressions", "Délai d’expiration de la requête (sec)"}));
    EXPECT_EQ(p->CharsPerLine, 48);
    EXPECT_EQ(cfg::GetTimeout(), 5);
    EXPECT_EQ(cfg::GetVolume(), 0.5);
    EXPECT_EQ(cfg::GetFontSize(), 14.0f);
}

TEST_F(PreferencesTest, FailedLoadsGiveTheirReason) {
    auto p = cfg::LoadPreferences();
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(),
              "erreur lecture fichier préférences: open " + PrefsFile().string() + ": no such file or directory");

    // Text for a number, a fraction for an integer, a truncated file and a top level that is no
    // object: wrong types fail the load, unlike out-of-range values, which take defaults.
    for (const char* bad : {R"({"nb_print": "2"})", R"({"nb_print": 2.5})", R"({"volume": )", R"("text")"}) {
        SCOPED_TRACE(bad);
        Write(PrefsFile(), bad);
        p = cfg::LoadPreferences();
        ASSERT_FALSE(p);
        EXPECT_TRUE(p.error().message().starts_with("erreur parsing JSON: json: ")) << p.error().message();
    }
}

TEST_F(PreferencesTest, SavingOverADamagedFileWritesTheWholeRecord) {
    Write(PrefsFile(), R"({"nb_print": "two")");
    // Spans both the load and the save, and the exact match below allows a single notice in all.
    CaptureStdout();
    // The record a failed load leaves: the all-zero one.
    ASSERT_FALSE(cfg::SavePreferences(cfg::LoadPreferences().value_or(cfg::Preferences{})));
    EXPECT_EQ(GetCapturedStdout(), "Erreur parsing JSON, utilisation de préférences vierges.\n");
    // The zero record is written as given. Falling back to defaults happens on loading, not on
    // saving.
    EXPECT_EQ(Read(PrefsFile()), kZeroFile);
}

TEST_F(PreferencesTest, SavingFollowsTheDataFolder) {
    // SaveConfig redirects the preferences before the folder exists; the save creates it.
    ASSERT_FALSE(cfg::SaveConfig({"", (tmp_ / "elsewhere").string(), ""}));
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    EXPECT_EQ(Read(tmp_ / "elsewhere" / "preferences.json"), kDefaultsFile);
    EXPECT_FALSE(fs::exists(PrefsFile()));
}

TEST_F(PreferencesTest, ValuesThatJsonCannotHoldAreRefused) {
    auto p = cfg::GetDefaultPreferences();
    p.Volume = std::numeric_limits<double>::quiet_NaN();
    // The value is refused while the text is built, so no file is created, not even an empty one.
    auto err = cfg::SavePreferences(p);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "erreur de conversion JSON: json: unsupported value: NaN");
    EXPECT_FALSE(fs::exists(PrefsFile()));
}

TEST_F(PreferencesTest, GettersReadTheFileAtEachCall) {
    auto p = cfg::GetDefaultPreferences();
    ASSERT_FALSE(cfg::SavePreferences(p));
    EXPECT_EQ(cfg::GetVolume(), 0.5);
    EXPECT_EQ(cfg::GetFontSize(), 14.0f);
    EXPECT_EQ(cfg::GetTimeout(), 5);
    EXPECT_FALSE(cfg::IsRemisePourcent());
    p.Volume = 0.8;
    p.FontSize = 18;
    p.ReqTimeout = 30;
    p.RemisePourcent = true;
    ASSERT_FALSE(cfg::SavePreferences(p));
    EXPECT_EQ(cfg::GetVolume(), 0.8);
    EXPECT_EQ(cfg::GetFontSize(), 18.0f);
    EXPECT_EQ(cfg::GetTimeout(), 30);
    EXPECT_TRUE(cfg::IsRemisePourcent());
    // Successful reads log nothing; a line here would mean that some getter had trouble with the
    // file.
    EXPECT_TRUE(LogLines().empty());
}

// The getters keep what they decoded while neither file changes: every way
// the files can change shows at the next call, even a rewrite of the same
// size right after the last one.
TEST_F(PreferencesTest, GettersFollowEveryChangeOfTheirFiles) {
    auto p = cfg::GetDefaultPreferences();
    ASSERT_FALSE(cfg::SavePreferences(p));
    ASSERT_EQ(cfg::GetFontSize(), 14.0f);

    // Saved by this process, same size, at once.
    p.FontSize = 16;
    // 14 and 16 take the same room, so the size of the file does not betray the change.
    ASSERT_FALSE(cfg::SavePreferences(p));
    EXPECT_EQ(cfg::GetFontSize(), 16.0f);

    // Written by hand in place, another size.
    std::string text = Read(PrefsFile());
    text.replace(text.find("\"font_size\": 16"), std::string("\"font_size\": 16").size(), "\"font_size\": 12.5");
    Write(PrefsFile(), text);
    EXPECT_EQ(cfg::GetFontSize(), 12.5f);

    // Written by hand in place, same size: only its time tells.
    const auto when = fs::last_write_time(PrefsFile());
    text.replace(text.find("12.5"), 4, "11.5");
    Write(PrefsFile(), text);
    // Two quick writes can carry the same time stamp; moving it two seconds on makes the change
    // visible, as the size is the same as before.
    fs::last_write_time(PrefsFile(), when + std::chrono::seconds(2));
    EXPECT_EQ(cfg::GetFontSize(), 11.5f);

    // The configuration file points to another data folder.
    fs::create_directories(tmp_ / "elsewhere");
    p.FontSize = 19;
    p.RemisePourcent = true;
    // The configuration has to change first: SavePreferences writes to the folder it names at that
    // moment.
    ASSERT_FALSE(cfg::SaveConfig({"", (tmp_ / "elsewhere").string(), ""}));
    ASSERT_FALSE(cfg::SavePreferences(p));
    EXPECT_EQ(cfg::GetFontSize(), 19.0f);
    EXPECT_TRUE(cfg::IsRemisePourcent());
    // No data_path means the default folder again, where the file with 11.5 is still in place.
    Write(ConfigFile(), "{}");
    EXPECT_EQ(cfg::GetFontSize(), 11.5f);
    EXPECT_FALSE(cfg::IsRemisePourcent());

    // The file goes, then comes back.
    fs::remove(PrefsFile());
    // A missing file gives zero, neither the default 14 nor the value decoded earlier.
    EXPECT_EQ(cfg::GetFontSize(), 0.0f);
    Write(PrefsFile(), text);
    EXPECT_EQ(cfg::GetFontSize(), 11.5f);
}

TEST_F(PreferencesTest, GettersGiveZeroAndLogWhileTheFileIsUnreadable) {
    Write(PrefsFile(), "{");
    // A file that does not parse gives zeros, not defaults, and each of the four calls logs its
    // own line.
    EXPECT_EQ(cfg::GetVolume(), 0.0);
    EXPECT_EQ(cfg::GetFontSize(), 0.0f);
    EXPECT_EQ(cfg::GetTimeout(), 0);
    EXPECT_FALSE(cfg::IsRemisePourcent());
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find(" erreur de chargement des préférences:  erreur parsing JSON: "), std::string::npos)
            << line;
    }
}

TEST_F(PreferencesTest, ProxyPasswordNeverReachesTheFileInClear) {
    ASSERT_FALSE(cfg::SavePreferences(Changed()));
    const std::string text = Read(PrefsFile());
    // Looks for the part before the quote, since JSON would write the quote escaped and the whole
    // password would not be found even in clear.
    EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
    // The prefix marks a protected value; a value without it is taken as typed, as the next test
    // shows.
    EXPECT_NE(text.find(std::string("\"proxy_pass\": \"") + std::string(platform::kProtectedPrefix)), std::string::npos)
        << text;
    // The key sits beside the configuration file, for this user alone.
    EXPECT_EQ(Mode(AppDir() / "protect.key"), 0600u);
    EXPECT_EQ(cfg::LoadPreferences().value().ProxyPass, Changed().ProxyPass);
}

TEST_F(PreferencesTest, PlainPasswordInTheFileIsThePasswordItself) {
    Write(PrefsFile(), R"({"proxy_pass": "typed-by-hand"})");
    EXPECT_EQ(cfg::LoadPreferences().value().ProxyPass, "typed-by-hand");
}

// A password typed by hand into a file that is then damaged: neither the load's
// error nor the getters' log lines show any of it.
TEST_F(PreferencesTest, DamagedFileNeverShowsAHandTypedPassword) {
    // Each file carries a recognisable piece of the password, zq7 or 9731, close to where parsing
    // fails, where an error message would be likeliest to quote it.
    const std::string files[] = {
        R"({"proxy_pass": "zq7\pass"})",    // a backslash that starts no escape
        R"({"proxy_pass": "zq7pass)",       // no closing quote
        "{\"proxy_pass\": \"zq7\tpass\"}",  // a raw tab
        R"({"proxy_pass": 9731})",          // digits without quotes
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Write(PrefsFile(), file);
        auto p = cfg::LoadPreferences();
        ASSERT_FALSE(p);
        const std::string msg = p.error().message();
        EXPECT_TRUE(msg.starts_with("erreur parsing JSON: json: ")) << msg;
        EXPECT_EQ(msg.find("zq7"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("9731"), std::string::npos) << msg;
        // Adds one log line per file; LoadPreferences adds none, so the count after the loop
        // equals the number of files.
        EXPECT_EQ(cfg::GetTimeout(), 0);
    }
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), std::size(files));
    for (const auto& line : lines) {
        EXPECT_NE(line.find("erreur de chargement des préférences:  erreur parsing JSON: json: "), std::string::npos)
            << line;
        EXPECT_EQ(line.find("zq7"), std::string::npos) << line;
        EXPECT_EQ(line.find("9731"), std::string::npos) << line;
    }
}

TEST_F(PreferencesTest, PasswordOfAnotherKeyLoadsEmptyWithoutLoggingIt) {
    ASSERT_FALSE(cfg::SavePreferences(Changed()));
    // Another user's (or computer's) key: the stored value cannot be read back.
    fs::remove(AppDir() / "protect.key");
    // Protecting some text makes a new key where the old one was removed, so the stored password
    // no longer matches the key.
    ASSERT_TRUE(platform::NewUserProtection(AppDir())->Protect("x"));
    auto p = cfg::LoadPreferences();
    ASSERT_TRUE(p);
    // One unreadable password does not cost the rest: the load succeeds, the other fields stay and
    // the loss is logged once.
    EXPECT_EQ(p->ProxyPass, "");
    EXPECT_EQ(p->ProxyUser, "bob");
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("mot de passe du proxy illisible"), std::string::npos);
}

TEST_F(PreferencesTest, FailedProtectionFailsTheSaveAndKeepsTheFile) {
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    // A key file others may read is refused, so the password cannot be protected.
    Write(AppDir() / "protect.key", std::string(32, 'k'));
    fs::permissions(AppDir() / "protect.key", fs::perms(0644));
    auto err = cfg::SavePreferences(Changed());
    ASSERT_TRUE(err);
    // The error answers to both: the outer one says what failed, the inner one why.
    EXPECT_TRUE(err.Is(cfg::ErrProtectPassword));
    EXPECT_TRUE(err.Is(platform::ErrKeyFileUnsafe));
    EXPECT_EQ(err.message().find("s3cr"), std::string::npos);
    EXPECT_EQ(Read(PrefsFile()), kDefaultsFile);

    // Without a password there is nothing to protect: the save goes through.
    auto noPass = Changed();
    noPass.ProxyPass.clear();
    // The key file is still the refused one, so this save must go through without needing it.
    EXPECT_FALSE(cfg::SavePreferences(noPass));
    for (const auto& line : LogLines()) {
        EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
    }
}

// A writer and readers at once: every read sees a whole file.
TEST_F(PreferencesTest, ConcurrentReadsNeverSeeAPartialFile) {
    // A first save ensures the readers find a file from the start.
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                if (!cfg::LoadPreferences()) {
                    ++failures;
                }
                // The two records saved below hold timeouts 12 and 5, so zero can only come from a
                // failed load.
                if (cfg::GetTimeout() == 0) {
                    ++failures;
                }
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        // The two records differ in length and content, so a rewrite in place could show a reader
        // cut-off or mixed text.
        auto p = (i % 2 == 0) ? Changed() : cfg::GetDefaultPreferences();
        ASSERT_FALSE(cfg::SavePreferences(p));
    }
    done = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace cfgtest
