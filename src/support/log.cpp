#include "support/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace support::log {

namespace {
std::mutex gMu;
void (*gSink)(std::string_view) = nullptr;

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
    return buf;
}
}  // namespace

void Line(std::string_view message) {
    std::string line = Stamp();
    line += message;
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    std::lock_guard lk(gMu);
    if (gSink != nullptr) {
        gSink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void FatalLine(std::string_view message) {
    Line(message);
    // Other tasks may still be using static objects: end the process without
    // running their destructors or the atexit handlers, once every stream is
    // flushed.
    std::fflush(nullptr);
    std::_Exit(1);
}

void Stdout(std::string_view message) {
    std::lock_guard lk(gMu);
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SetSinkForTest(void (*sink)(std::string_view line)) {
    std::lock_guard lk(gMu);
    gSink = sink;
}

}  // namespace support::log
