/*
 * Reads, merges and writes the three-field JSON record that holds the till number and the data
 * folder paths. Public functions take ConfigMutex, then call helpers named Locked, which rely on
 * it being held, since one thread cannot lock a std::mutex twice. GetCaisseNum and GetDataPath
 * lock through LoadConfig, so they must not be called with the mutex held. SaveConfig and
 * RestoreDamagedConfig set a file that does not decode aside before writing a new one.
 */
#include "core/cfg/config.h"

#include <cerrno>
#include <cstdio>

#include "core/cfg/internal.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace cfg {

// The keys must stay those WriteConfigLocked writes, or a saved value would not be read back.
void Config::DecodeJson(support::json::Decoder& d) {
    d.Field("caisse_num", CaisseNum).Field("data_path", DataPath).Field("old_data_path", OldDataPath);
}

namespace internal {

support::Result<std::string> ReadConfigFileLocked() {
    return support::files::ReadFile(GetDefaultConfigPath());
}

support::Error WriteConfigLocked(const ConfigFields& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["caisse_num"] = c.caisseNum;
    j["data_path"] = c.dataPath;
    j["old_data_path"] = c.oldDataPath;
    const std::string text = support::json::Dump(j, 4);

    const std::filesystem::path path = GetDefaultConfigPath();
    // The bare name "init_cfg.json" has no parent, so the current folder stands in for it.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (auto err = MkdirAll(dir)) {
        return support::Errorf("erreur création dossier: %w", err);
    }
    const support::Error err = support::files::WriteFileAtomic(path, text, internal::kPrivateFileMode);
    // Comes before the result is tested, so even a failed write makes the getters read the
    // preferences again.
    FilesChanged();
    if (err) {
        return support::Errorf("erreur enregistrement de la configuration: %w", err);
    }
    return {};
}

}  // namespace internal

namespace {

support::Result<Config> loadConfigLocked() {
    auto text = internal::ReadConfigFileLocked();
    if (!text) {
        return support::Fail(support::Errorf("erreur lecture fichier config: %w", text.error()));
    }
    Config c;
    if (auto err = support::json::DecodeInto(*text, c)) {
        return support::Fail(support::Errorf("erreur parsing JSON: %w", err));
    }
    return c;
}

// Keeps a configuration file that does not decode beside it, under the name
// "init_cfg.json.bad", before a write replaces it: it may hold the pointer to a
// moved data folder and the till number.
support::Error setAsideDamagedLocked() {
    const std::string path = GetDefaultConfigPath();
    const std::string bad = path + kDamagedConfigSuffix;
    // rename replaces an earlier file of that name, so only the latest damaged file is kept.
    const int renamed = ::rename(path.c_str(), bad.c_str());
    internal::FilesChanged();
    if (renamed != 0) {
        return support::Errorf("conservation du fichier de configuration endommagé : %w",
                               support::files::ErrnoError("rename", path, errno));
    }
    support::log::Printf("fichier de configuration endommagé conservé sous le nom %s", bad);
    return {};
}

}  // namespace

support::Result<bool> RestoreDamagedConfig() {
    std::lock_guard lk(internal::ConfigMutex());
    auto text = internal::ReadConfigFileLocked();
    if (!text) {
        return false;
    }
    Config c;
    if (!support::json::DecodeInto(*text, c)) {
        return false;
    }
    // If the rename fails, nothing is written and the damaged file stays in place.
    if (auto err = setAsideDamagedLocked()) {
        return support::Fail(err);
    }
    if (auto err = internal::WriteConfigLocked({"", "", ""})) {
        return support::Fail(err);
    }
    return true;
}

support::Result<Config> LoadConfig() {
    std::lock_guard lk(internal::ConfigMutex());
    return loadConfigLocked();
}

support::Result<std::string> GetCaisseNum() {
    auto c = LoadConfig();
    if (!c) {
        return support::Fail(c.error());
    }
    return c->CaisseNum;
}

std::string GetDataPath() {
    // When loading fails the error is only printed: c keeps its empty fields, which leads to the
    // default folder below.
    Config c;
    if (auto loaded = LoadConfig()) {
        c = *loaded;
    } else {
        support::log::Stdout(loaded.error().message());
    }
    if (c.DataPath.empty()) {
        return getDefaultDataPath();
    }
    return c.DataPath;
}

support::Error SaveConfig(const Config& newConfig) {
    // Read, merge and write share one lock, so two saves in this process cannot lose each other's
    // fields. With {"3", "/a", ""} stored, a call with {"", "/b", "/a"} writes {"3", "/b", "/a"}:
    // the till number survives a move of the data folder.
    std::lock_guard lk(internal::ConfigMutex());
    Config stored;
    if (auto text = internal::ReadConfigFileLocked()) {
        if (support::json::DecodeInto(*text, stored)) {
            support::log::Stdout("Erreur parsing JSON, utilisation d'une config vierge.");
            // Drops whatever the failed decode may have left, so the merge starts from empty
            // fields.
            stored = Config{};
            if (auto err = setAsideDamagedLocked()) {
                return err;
            }
        }
    }
    if (!newConfig.CaisseNum.empty()) {
        stored.CaisseNum = newConfig.CaisseNum;
    }
    if (!newConfig.DataPath.empty()) {
        stored.DataPath = newConfig.DataPath;
    }
    if (!newConfig.OldDataPath.empty()) {
        stored.OldDataPath = newConfig.OldDataPath;
    }
    return internal::WriteConfigLocked({stored.CaisseNum, stored.DataPath, stored.OldDataPath});
}

support::Error WriteConfig(const Config& config) {
    std::lock_guard lk(internal::ConfigMutex());
    return internal::WriteConfigLocked({config.CaisseNum, config.DataPath, config.OldDataPath});
}

}  // namespace cfg
