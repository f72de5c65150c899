#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

// A desktop as a cashier's machine has one: an X server of the test's own
// (Xvfb, on a display number nobody uses) with a small window manager
// (openbox), so that window activation, focus and window sizes behave as they
// do on a real screen.
namespace e2e {

class Desktop {
public:
    // The screen's size in pixels.
    static constexpr int kWidth = 1366;
    static constexpr int kHeight = 768;

    // Starts the server and the window manager; Error() tells why when it could not.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Whether the programs this needs are installed at all.
    static bool Available();

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // ":N", the DISPLAY of the programs run on it.
    const std::string& Display() const { return display_; }
    // The environment a Qt program needs to run on this desktop.
    std::vector<std::pair<std::string, std::string>> Env() const;

private:
    bool StartServer();
    bool StartWindowManager();

    testsupport::TempDir tmp_;
    std::unique_ptr<testsupport::Process> server_;
    std::unique_ptr<testsupport::Process> wm_;
    std::string display_;
    std::string error_;
    int claim_ = -1;  // the display number's claim among tests, held while the server runs
};

}  // namespace e2e
