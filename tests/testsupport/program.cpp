/*
 * Prepares and launches the till program for a test: one function writes the driver's script, the
 * other turns a ProgramStart into the environment and arguments of a Process.
 */
#include "testsupport/program.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

void WriteScript(const std::filesystem::path& file, const std::vector<std::string>& steps) {
    std::ofstream out(file);
    for (const std::string& s : steps) {
        out << s << "\n";
    }
    // Flushing here brings out a failed open or write, which the stream's destructor would pass
    // over in silence.
    if (!out.flush()) {
        throw std::runtime_error("cannot write the script " + file.string());
    }
}

std::unique_ptr<Process> StartProgram(const std::filesystem::path& program, const ProgramStart& start) {
    Process::Options opts;
    opts.env = {{"XDG_CONFIG_HOME", start.conf.string()},
                {"CAISSE_INSTANCE_PORT", std::to_string(start.instancePort)},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"CAISSE_DRIVER", start.driver.string()}};
    // Process applies the pairs in order, so the caller's entries must follow the defaults to
    // override them.
    opts.env.insert(opts.env.end(), start.env.begin(), start.env.end());
    std::vector<std::string> args = {"-server", start.server};
    args.insert(args.end(), start.args.begin(), start.args.end());
    return std::make_unique<Process>(program, args, opts);
}

}  // namespace testsupport
