// Points the user's configuration folder of the whole test binary at a temporary
// folder, so that the session's till number and the preferences that the sale
// core reads never touch the real ones, and keeps alert tones silent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/beep/beep.h"
#include "core/cfg/preferences.h"
#include "core/metier/tension.h"
#include "testsupport/temp_dir.h"

namespace {

class ConfigEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<testsupport::TempDir>();
        ::setenv("XDG_CONFIG_HOME", (dir_->path() / "conf").c_str(), 1);
        ::setenv("HOME", (dir_->path() / "home").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Default preferences, so that the rules reading them find a file.
        ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    }
    void TearDown() override {
        // Tone and tension tasks end before the folder and the process go.
        beep::WaitTonesForTest(std::chrono::seconds(10));
        metier::WaitTensionForTest(std::chrono::seconds(10));
        dir_.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ConfigEnvironment);

}  // namespace
