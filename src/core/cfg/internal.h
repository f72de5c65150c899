#pragma once

// Helpers shared by the files of the configuration module; not for other modules.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "support/error.h"

namespace cfg::internal {

// The user's configuration folder followed by "Tolvinar"; empty when the
// system gives no user configuration folder (then bare names are used).
std::filesystem::path AppFolder();

// Joins and cleans a path the way the stored paths are written.
std::string Join(const std::string& dir, const std::string& name);

// The files of the till hold personal data (clients, cashiers' password
// digests, the proxy's password): readable by their owner only, whatever the
// process's mask.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates the folder and its parents with kPrivateFolderMode.
support::Error MkdirAll(const std::filesystem::path& dir);

// The locks of the two files; neither is held while taking the other.
std::mutex& ConfigMutex();
std::mutex& PrefsMutex();
// Serialises the operations that change where the data lives.
std::mutex& LayoutMutex();

// Counts the writes of this process to the configuration and preferences
// files: the preferences kept by the single-value getters are read again after
// any of them.
void FilesChanged();
uint64_t FilesGeneration();

// A JSON number as this program writes it: whole values without a fraction,
// others in their shortest form (a 32-bit value in its own shortest form).
nlohmann::ordered_json Number(double v);
nlohmann::ordered_json Number(float v);

// Reads the configuration file; the caller holds ConfigMutex.
support::Result<std::string> ReadConfigFileLocked();
// Writes the whole record (steps shared by SaveConfig and WriteConfig); the
// caller holds ConfigMutex.
struct ConfigFields {
    std::string caisseNum, dataPath, oldDataPath;
};
support::Error WriteConfigLocked(const ConfigFields& c);

}  // namespace cfg::internal
