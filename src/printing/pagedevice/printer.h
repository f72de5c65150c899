#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

// The page device the A4 layout draws on: texts and rules placed in the
// printer's device units, page by page.
namespace pagedevice {

inline constexpr uint32_t kMargin = 350;

struct TextSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct NextY {
    uint32_t y = 0;
    support::Error err;
};

class Printer {
public:
    virtual ~Printer() = default;

    // The page width times the ratio, truncated toward zero.
    virtual uint32_t AlignFrom(float ratio) = 0;
    // The left margin.
    virtual uint32_t AlignLeft() = 0;
    // The x at which a text of that width ends at the right margin.
    virtual uint32_t AlignRight(uint32_t width) = 0;
    virtual support::Error Bold(bool on) = 0;
    // The x that centres a text of that width on the page.
    virtual uint32_t Center(uint32_t width) = 0;
    // Ends the page and the document and releases the device.
    virtual support::Error Close() = 0;
    // "Page %d" with the current page number, centred at the foot of the page.
    virtual support::Error DrawPageNumber() = 0;
    // A rule across the page between the margins; the next y is 80 lower.
    virtual NextY DrawSeparator(uint32_t y) = 0;
    virtual uint32_t GetPageHeight() = 0;
    virtual support::Result<TextSize> GetTextSize(std::string_view text) = 0;
    // Opens the device on the printer and starts the first page.
    virtual support::Error Initialize(const std::string& printerName) = 0;
    // Draws the page number, ends the page and starts the next one.
    virtual support::Error NewPage() = 0;
    // Sets the character height; gives the previous one.
    virtual support::Result<int32_t> SetTextSize(int32_t size) = 0;
    // Draws the text with its top-left corner at (x, y).
    virtual support::Error Write(uint32_t x, uint32_t y, std::string_view text) = 0;
    // Abandons the document where the system can (else ends it) and releases
    // the device; success when nothing is open.
    virtual support::Error Abort() = 0;
};

}  // namespace pagedevice
