#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace natiftest {

// A configuration folder of the test's own: XDG_CONFIG_HOME points into a fresh
// temporary folder while the fixture lives.
class ConfigHome : public ::testing::Test {
protected:
    ConfigHome();
    ~ConfigHome() override;

    std::filesystem::path AppFolder() const { return tmp_ / "conf" / "Tolvinar"; }
    std::filesystem::path DataFolder() const { return AppFolder() / "Data"; }

    testsupport::TempDir tmp_;

private:
    std::string oldXdg_;
    bool hadXdg_ = false;
};

// Processes the GUI's events until cond holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace natiftest
