#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.h"

namespace support::files {

// Reads a whole file.
Result<std::string> ReadFile(const std::filesystem::path& path);

// Writes a whole file so that readers see either the old or the new content:
// the data goes to a temporary file in the same folder, is flushed to disk and
// then renamed over the target. The file gets the given mode (before umask).
Error WriteFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode = 0644);

// Copies a file, creating or truncating the target, flushing it to disk.
Error CopyFile(const std::filesystem::path& from, const std::filesystem::path& to, unsigned mode = 0644);

// The system's message for an errno value, as "open /a/b: no such file or directory".
Error ErrnoError(std::string_view op, const std::filesystem::path& path, int err);

}  // namespace support::files
