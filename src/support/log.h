#pragma once

#include <string>
#include <string_view>

#include "support/gofmt.h"

// The standard log: one line per message on standard error, date and time first
// ("2026/12/17 14:05:09 message").
namespace support::log {

void Line(std::string_view message);
// Logs the message, flushes the standard streams, then ends the process with
// exit code 1 at once, from any thread: no static destructor or atexit handler
// runs while other tasks may still use them.
[[noreturn]] void FatalLine(std::string_view message);

template <class... Args>
void Printf(std::string_view format, const Args&... args) {
    Line(Sprintf(format, args...));
}

template <class... Args>
[[noreturn]] void Fatalf(std::string_view format, const Args&... args) {
    FatalLine(Sprintf(format, args...));
}

// Writes one line to standard output (for the few messages meant for it).
void Stdout(std::string_view message);

// Sends log lines elsewhere (tests); an empty function restores standard error.
void SetSinkForTest(void (*sink)(std::string_view line));

}  // namespace support::log
