#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/log_capture.h"
#include "testsupport/temp_dir.h"

namespace cfgtest {

// Points the user's configuration folder at a fresh temporary folder, collects
// the standard log's lines and restores everything afterwards.
class CfgTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path AppDir() const { return tmp_ / "conf" / "Tolvinar"; }
    std::filesystem::path ConfigFile() const { return AppDir() / "init_cfg.json"; }
    std::filesystem::path DefaultData() const { return AppDir() / "Data"; }

    static std::string Read(const std::filesystem::path& p);
    static void Write(const std::filesystem::path& p, const std::string& text);
    static unsigned Mode(const std::filesystem::path& p);
    // Log lines written since SetUp.
    std::vector<std::string> LogLines() const;

    testsupport::TempDir tmp_;

private:
    std::string oldXdg_, oldHome_;
    bool hadXdg_ = false, hadHome_ = false;
    unsigned oldMask_ = 0;
    std::optional<testsupport::LogCapture> log_;
};

}  // namespace cfgtest
