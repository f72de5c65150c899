/*
 * Stands in for a real page device by computing positions with simple arithmetic and appending
 * each drawing step to ops. Every entry carries the page number, boldness and text size in force
 * at that moment, so tests can check layout and state together. Initialize must succeed first to
 * set the page to 1; NewPage then moves it on.
 */
#include "recording_page.h"

#include <algorithm>

#include "support/gofmt.h"
#include "support/utf8.h"

namespace printtest {

uint32_t RecordingPage::AlignRight(uint32_t width) {
    // Signed 64-bit arithmetic lets a text wider than the page give a negative x, which is clamped
    // to 0 instead of wrapping to a huge value.
    const int64_t x = int64_t{pageWidth} - width - pagedevice::kMargin;
    return static_cast<uint32_t>(std::max<int64_t>(x, 0));
}

uint32_t RecordingPage::Center(uint32_t width) {
    // The width test keeps the unsigned subtraction from wrapping. A width of 958 on the default
    // page gives (4958 - 958) / 2 = 2000.
    return width >= pageWidth ? 0 : (pageWidth - width) / 2;
}

support::Error RecordingPage::Bold(bool on) {
    bold_ = on;
    return {};
}

support::Error RecordingPage::Initialize(const std::string& printerName) {
    printer = printerName;
    if (!initializeError.empty()) {
        return support::Errorf("%s", initializeError);
    }
    page = 1;
    return {};
}

support::Result<pagedevice::TextSize> RecordingPage::GetTextSize(std::string_view text) {
    // Counts characters, not bytes, so an accented letter is as wide as a plain one: "été" at size
    // 80 is 3 * 40 = 120 wide.
    const auto chars = static_cast<uint32_t>(support::utf8::Count(text));
    return pagedevice::TextSize{chars * static_cast<uint32_t>(size_ / 2), static_cast<uint32_t>(size_ + 13)};
}

support::Result<int32_t> RecordingPage::SetTextSize(int32_t size) {
    // Returns the previous size, which lets the caller restore it afterwards.
    return std::exchange(size_, size);
}

support::Error RecordingPage::Write(uint32_t x, uint32_t y, std::string_view text) {
    // The refused text leaves no entry in ops.
    if (!failWriteOf.empty() && text == failWriteOf) {
        return support::Errorf("Erreur lors de l'écriture du texte, %s", "invalid argument");
    }
    ops.push_back(PageOp{"text", x, y, std::string(text), page, bold_, size_});
    return {};
}

pagedevice::NextY RecordingPage::DrawSeparator(uint32_t y) {
    ops.push_back(PageOp{"rule", pagedevice::kMargin, y, "", page, bold_, size_});
    return {y + 80, {}};
}

support::Error RecordingPage::DrawPageNumber() {
    const std::string text = support::Sprintf("Page %d", page);
    auto size = GetTextSize(text);
    // At size 80, "Page 1" measures 240 by 93, so it lands at x (4958 - 240) / 2 = 2359 and y 7017
    // - 93 - 10 = 6914.
    ops.push_back(PageOp{"page-number", Center(size->width), pageHeight - size->height - 10, text, page, bold_, size_});
    return {};
}

support::Error RecordingPage::NewPage() {
    // The number is drawn before the counter moves, so both it and the "new-page" entry belong to
    // the page being left.
    if (auto err = DrawPageNumber()) {
        return err;
    }
    ops.push_back(PageOp{"new-page", 0, 0, "", page, bold_, size_});
    ++page;
    return {};
}

support::Error RecordingPage::Close() {
    closed = true;
    ops.push_back(PageOp{"close", 0, 0, "", page, bold_, size_});
    return {};
}

support::Error RecordingPage::Abort() {
    // An Abort after Close changes nothing, so cleanup code may call it on a finished page without
    // making the print look abandoned.
    if (!closed) {
        aborted = true;
    }
    return {};
}

std::vector<PageOp> RecordingPage::Texts() const {
    std::vector<PageOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out), [](const PageOp& op) { return op.op == "text"; });
    return out;
}

// The pointer leads into ops and goes stale once another operation is recorded; it is null when no
// drawn text matches exactly.
const PageOp* RecordingPage::Find(const std::string& text) const {
    for (const auto& op : ops) {
        if (op.op == "text" && op.text == text) {
            return &op;
        }
    }
    return nullptr;
}

}  // namespace printtest
