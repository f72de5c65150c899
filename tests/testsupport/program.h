#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/process.h"

namespace testsupport {

// Writes a script of the till program's test driver: the steps, one a line.
void WriteScript(const std::filesystem::path& file, const std::vector<std::string>& steps);

// How a test starts the till program built with the script driver.
struct ProgramStart {
    std::filesystem::path conf{};                            // XDG_CONFIG_HOME: its configuration folder
    int instancePort = 0;                                    // CAISSE_INSTANCE_PORT: its guard port
    std::filesystem::path driver{};                          // CAISSE_DRIVER: its script, or a folder of them
    std::string server{};                                    // the -server option
    std::vector<std::string> args{};                         // more options
    std::vector<std::pair<std::string, std::string>> env{};  // more environment (a name given again wins)
};

// Starts the program under the offscreen platform with no sound device, its
// standard output (the driver's lines) read through the Process.
std::unique_ptr<Process> StartProgram(const std::filesystem::path& program, const ProgramStart& start);

}  // namespace testsupport
