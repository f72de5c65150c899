#pragma once

#include <functional>
#include <memory>
#include <string>

#include "printing/pagedevice/printer.h"
#include "printing/pagedevice/win32.h"

namespace pagedevice {

// Opens a device context for a printer name.
using DcOpener = std::function<support::Result<win32::HDC>(const std::string& printerName)>;

// The page device over a device context: Courier New (or the system's
// monospace face) at 80 units, black text, pages counted from 1.
class WindowsPrinter final : public Printer {
public:
    explicit WindowsPrinter(DcOpener open = win32::CreateDC) : open_(std::move(open)) {}
    ~WindowsPrinter() override;
    WindowsPrinter(const WindowsPrinter&) = delete;
    WindowsPrinter& operator=(const WindowsPrinter&) = delete;

    uint32_t AlignFrom(float ratio) override;
    uint32_t AlignLeft() override { return kMargin; }
    uint32_t AlignRight(uint32_t width) override;
    support::Error Bold(bool on) override;
    uint32_t Center(uint32_t width) override;
    support::Error Close() override;
    support::Error DrawPageNumber() override;
    NextY DrawSeparator(uint32_t y) override;
    uint32_t GetPageHeight() override { return pageHeight; }
    support::Result<TextSize> GetTextSize(std::string_view text) override;
    support::Error Initialize(const std::string& printerName) override;
    support::Error NewPage() override;
    support::Result<int32_t> SetTextSize(int32_t size) override;
    support::Error Write(uint32_t x, uint32_t y, std::string_view text) override;
    support::Error Abort() override;

    uint32_t PageNumber() const { return pageNumber; }
    uint32_t PageWidth() const { return pageWidth; }

private:
    DcOpener open_;
    win32::HDC dc;
    bool docStarted_ = false;
    bool pageOpen_ = false;
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    uint32_t pageNumber = 0;
};

// A fresh page device on the system's printers.
std::unique_ptr<Printer> NewPrinter();

}  // namespace pagedevice
