/*
 * Gathers log lines in one buffer shared by the whole process, filled by a plain function set as
 * the log's sink.
 */
#include "testsupport/log_capture.h"

#include <mutex>
#include <string_view>

#include "support/log.h"

namespace testsupport {

namespace {

std::mutex gMu;
std::vector<std::string> gLines;

void Sink(std::string_view line) {
    std::lock_guard lk(gMu);
    gLines.emplace_back(line);
}

}  // namespace

LogCapture::LogCapture() {
    // Emptied before the sink is set, so lines from an earlier capture don't show up here.
    Clear();
    support::log::SetSinkForTest(&Sink);
}

LogCapture::~LogCapture() {
    support::log::SetSinkForTest(nullptr);
}

std::vector<std::string> LogCapture::Raw() const {
    std::lock_guard lk(gMu);
    return gLines;
}

std::vector<std::string> LogCapture::Lines() const {
    std::vector<std::string> out;
    for (const std::string& raw : Raw()) {
        // "2026/12/17 14:05:09 message\n"
        std::string_view rest = raw.size() >= 20 ? std::string_view(raw).substr(20) : std::string_view(raw);
        // The 20 characters cut above are the 19 of the stamp and a space.
        if (!rest.empty() && rest.back() == '\n') {
            rest.remove_suffix(1);
        }
        out.emplace_back(rest);
    }
    return out;
}

void LogCapture::Clear() {
    std::lock_guard lk(gMu);
    gLines.clear();
}

}  // namespace testsupport
