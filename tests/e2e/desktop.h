#pragma once

#include <cstdint>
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

    // Input as a person's mouse and keyboard give it: through the server
    // (its XTEST extension), so the window manager sees it and the server
    // sends it to the window under the pointer or with the focus. Each gives
    // false when the server could not be reached or has no such key.
    //
    // A click of the left button at that point of the screen.
    bool Click(int x, int y);
    // A press and release of the key: a lower-case letter, a digit, Return,
    // Escape or F1 to F12.
    bool Key(const std::string& key);
    // A key each character of the text (lower-case letters and digits).
    bool Type(const std::string& text);
    // The window that has the server's input focus (0 when it cannot be asked).
    uint32_t InputFocus();

    // Another program's window: a small plain window of the test's own, mapped
    // and managed by the window manager (0 when it could not be made).
    uint32_t OpenWindow();
    // Asks the window manager to activate the window, as a task bar does when
    // the person picks that program.
    bool Activate(uint32_t window);
    // Returns once the window manager has handled what reached the server
    // before the call (a request it answers, then its answer); false when it
    // did not answer within a few seconds.
    bool Settle();

private:
    struct Input;

    bool StartServer();
    bool StartWindowManager();
    // The connection of the input above, opened at its first use.
    Input* Connect();

    std::unique_ptr<Input> input_;
    testsupport::TempDir tmp_;
    std::unique_ptr<testsupport::Process> server_;
    std::unique_ptr<testsupport::Process> wm_;
    std::string display_;
    std::string error_;
};

}  // namespace e2e
