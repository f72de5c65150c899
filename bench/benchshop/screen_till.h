#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/store/sqlco.h"
#include "screens/widgets/window.h"

// What the benchmarks of a screen stand on: the offscreen application, a till's
// configuration and SQLite store in a folder of their own, and the main window.
namespace benchshop {

// A new folder named after the benchmark and the process under
// $CAISSE_BENCH_DIR (the temporary folder by default), removed at exit.
std::filesystem::path ScreenBenchFolder(const std::string& name);

// The offscreen application with the default preferences in dir/conf, and the
// store of dir/data migrated, filled by fill, handed to the sale core with
// sales point 1 current.
std::shared_ptr<store::Sqlco> OpenScreenTill(const std::filesystem::path& dir, const char* name,
                                             const std::function<void(store::Sqlco&)>& fill);

// The default theme installed and the main window at the till's size.
ecran::widgets::Window* MakeMainWindow();

}  // namespace benchshop
