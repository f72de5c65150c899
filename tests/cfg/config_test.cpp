/*
 * Checks where the configuration file is looked for and how its three text fields are read, merged
 * and written. Every test runs on CfgTest's temporary folders, so the user's own configuration is
 * not used. Most saves go through SaveConfig, which merges into the stored record, and are read
 * back with LoadConfig; WriteConfig replaces the record whole. Errors come back as values that are
 * false on success, hence the ASSERT_FALSE around calls that must work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/cfg/cfg.h"
#include "fixture.h"

namespace cfgtest {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Compared byte for byte: four-space indent, fixed key order and no newline at the end.
constexpr const char* kEmptyConfig =
    "{\n    \"caisse_num\": \"\",\n    \"data_path\": \"\",\n    \"old_data_path\": \"\"\n}";

using PathsTest = CfgTest;

TEST_F(PathsTest, FollowTheUserConfigurationFolder) {
    EXPECT_EQ(cfg::GetDefaultConfigPath(), ConfigFile().string());
    EXPECT_EQ(cfg::getDefaultDataPath(), DefaultData().string());

    // A trailing separator changes nothing; a relative XDG folder is not used.
    ::setenv("XDG_CONFIG_HOME", (tmp_.path().string() + "/conf/").c_str(), 1);
    EXPECT_EQ(cfg::GetDefaultConfigPath(), ConfigFile().string());
    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    // With the relative folder rejected, the path falls back to .config under HOME.
    EXPECT_EQ(cfg::GetDefaultConfigPath(), (tmp_ / "home/.config/Tolvinar/init_cfg.json").string());

    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(cfg::getDefaultDataPath(), (tmp_ / "home/.config/Tolvinar/Data").string());

    // No user configuration folder at all: bare names.
    ::unsetenv("HOME");
    EXPECT_EQ(cfg::GetDefaultConfigPath(), "init_cfg.json");
    EXPECT_EQ(cfg::getDefaultDataPath(), "Data");
}

using LoadConfigTest = CfgTest;

TEST_F(LoadConfigTest, MissingFileGivesDefaultDataFolderAndPrintsTheFailure) {
    auto c = cfg::LoadConfig();
    ASSERT_FALSE(c);
    const std::string want =
        "erreur lecture fichier config: open " + ConfigFile().string() + ": no such file or directory";
    EXPECT_EQ(c.error().message(), want);

    CaptureStdout();
    // GetDataPath hides the failure behind the default folder and prints it, whereas GetCaisseNum
    // hands the same error to its caller.
    EXPECT_EQ(cfg::GetDataPath(), DefaultData().string());
    EXPECT_EQ(GetCapturedStdout(), want + "\n");

    auto num = cfg::GetCaisseNum();
    ASSERT_FALSE(num);
    EXPECT_EQ(num.error().message(), want);
}

TEST_F(LoadConfigTest, DecodesKnownKeysOnly) {
    struct Case {
        const char* file;
        cfg::Config want;
        // Null when the load must succeed; otherwise how the error must begin, and want is not
        // looked at.
        const char* errPrefix;
    };
    // An unknown key is ignored and a missing one stays empty, but a number in a text field fails
    // the load instead of being converted.
    const Case cases[] = {
        {R"({"caisse_num":"12","data_path":"/d","old_data_path":"/o","extra":5})", {"12", "/d", "/o"}, nullptr},
        {R"({"data_path":"/d"})", {"", "/d", ""}, nullptr},
        {R"({"caisse_num":12})", {}, "erreur parsing JSON: json: cannot unmarshal number into field caisse_num"},
        {R"({"caisse_num":)", {}, "erreur parsing JSON: "},
        {R"([1,2])", {}, "erreur parsing JSON: "},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.file);
        Write(ConfigFile(), tc.file);
        auto c = cfg::LoadConfig();
        if (tc.errPrefix == nullptr) {
            ASSERT_TRUE(c) << c.error().message();
            EXPECT_EQ(*c, tc.want);
        } else {
            ASSERT_FALSE(c);
            EXPECT_TRUE(c.error().message().starts_with(tc.errPrefix)) << c.error().message();
        }
    }
}

TEST_F(LoadConfigTest, DataPathFromFileOrDefaultWhenEmpty) {
    Write(ConfigFile(), R"({"caisse_num":"3","data_path":"","old_data_path":""})");
    EXPECT_EQ(cfg::GetDataPath(), DefaultData().string());
    Write(ConfigFile(), R"({"caisse_num":"3","data_path":"/somewhere/else","old_data_path":""})");
    EXPECT_EQ(cfg::GetDataPath(), "/somewhere/else");
    EXPECT_EQ(cfg::GetCaisseNum().value(), "3");
}

using SaveConfigTest = CfgTest;

TEST_F(SaveConfigTest, EmptyRecordOnNoFileWritesThreeEmptyKeys) {
    ASSERT_FALSE(cfg::SaveConfig({}));
    EXPECT_EQ(Read(ConfigFile()), kEmptyConfig);
    // The modes are tighter than the 022 mask set in SetUp would give by default, and hold for
    // both folder levels created on the way.
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
    EXPECT_EQ(Mode(AppDir()), 0700u);
    EXPECT_EQ(Mode(AppDir().parent_path()), 0700u);
}

TEST_F(SaveConfigTest, NeverEmptiesAStoredField) {
    ASSERT_FALSE(cfg::SaveConfig({"4", "/data", "/old"}));
    ASSERT_FALSE(cfg::SaveConfig({}));
    EXPECT_EQ(Read(ConfigFile()),
              "{\n    \"caisse_num\": \"4\",\n    \"data_path\": \"/data\",\n    \"old_data_path\": \"/old\"\n}");
    // An empty field means keep what is stored: merging /new alone into {4, /data, /old} gives {4,
    // /new, /old}.
    ASSERT_FALSE(cfg::SaveConfig({"", "/new", ""}));
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"4", "/new", "/old"}));
}

TEST_F(SaveConfigTest, DamagedFileIsReplacedFromTheGivenFields) {
    Write(ConfigFile(), "{not json");
    CaptureStdout();
    // The unreadable record counts as blank, so only the given number is in the file afterwards.
    ASSERT_FALSE(cfg::SaveConfig({"9", "", ""}));
    EXPECT_EQ(GetCapturedStdout(), "Erreur parsing JSON, utilisation d'une config vierge.\n");
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"9", "", ""}));
}

TEST_F(SaveConfigTest, FolderThatCannotBeMadeIsReported) {
    Write(tmp_ / "conf", "a file where the folder should be");
    auto err = cfg::SaveConfig({"1", "", ""});
    ASSERT_TRUE(err);
    // The folder that could not be made is named, as deep as the failure lies.
    EXPECT_EQ(err.message(), "erreur création dossier: mkdir " + (tmp_ / "conf").string() + ": not a directory");
}

TEST_F(SaveConfigTest, WriteConfigWritesEmptyFieldsToo) {
    ASSERT_FALSE(cfg::SaveConfig({"4", "/data", "/old"}));
    // Unlike SaveConfig, this clears old_data_path, because an empty field is written as it
    // stands.
    ASSERT_FALSE(cfg::WriteConfig({"4", "/data", ""}));
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"4", "/data", ""}));
}

// Two tasks save different fields while a third reads: every read sees a whole
// file and neither task's last value is lost to the other's merge.
TEST_F(SaveConfigTest, ConcurrentSavesAndReadsStayConsistent) {
    ASSERT_FALSE(cfg::SaveConfig({"0", "/d0", ""}));
    constexpr int kRounds = 150;
    std::atomic<bool> done{false};
    std::atomic<int> readFailures{0};
    std::thread reader([&] {
        while (!done) {
            if (!cfg::LoadConfig()) {
                ++readFailures;
            }
        }
    });
    std::thread a([] {
        for (int i = 1; i <= kRounds; ++i) {
            // A fatal assertion in a thread leaves just this lambda; the other threads go on.
            ASSERT_FALSE(cfg::SaveConfig({std::to_string(i), "", ""}));
        }
    });
    std::thread b([] {
        for (int i = 1; i <= kRounds; ++i) {
            ASSERT_FALSE(cfg::SaveConfig({"", "/d" + std::to_string(i), ""}));
        }
    });
    a.join();
    b.join();
    // Set after both writers have ended, so the reader overlaps their saves; without it
    // reader.join would wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(readFailures.load(), 0);
    // Each writer fills one field and leaves the other empty. If read, merge and write were not
    // one step, a save could put back an older value of the other field, and the pair might not
    // end at 150 and /d150.
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{std::to_string(kRounds), "/d" + std::to_string(kRounds), ""}));
    // No temporary file is left beside the configuration.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(AppDir())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace cfgtest
