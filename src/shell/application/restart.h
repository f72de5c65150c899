#pragma once

#include <filesystem>

#include "support/error.h"

namespace application {

// The program file that a restart prefers when it lies beside the running one.
inline constexpr std::string_view RestartExeName = "Quembrasol.exe";

// Starts the program again and ends this process with exit code 0. The new
// process is "Quembrasol.exe" beside the running executable when that file
// exists, else the running executable itself; it gets this process's arguments,
// working folder and environment, the null device as standard streams and none of
// this process's other open files, and is not waited for. Returns only when the
// new process could not be started. `self` names the running executable (a link
// that is resolved); tests point it elsewhere.
support::Error RestartCaisse(const std::filesystem::path& self = "/proc/self/exe");

}  // namespace application
