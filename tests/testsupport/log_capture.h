#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Collects the lines of the standard log while it lives (one capture at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines without their date and time stamp and without the line feed.
    std::vector<std::string> Lines() const;
    // The lines exactly as the log wrote them.
    std::vector<std::string> Raw() const;
    void Clear();
};

}  // namespace testsupport
