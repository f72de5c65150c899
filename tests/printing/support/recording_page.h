#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "printing/pagedevice/printer.h"

namespace printtest {

// One drawing operation of a recorded page device.
struct PageOp {
    std::string op;  // "text", "rule", "page-number", "new-page", "close", "abort"
    uint32_t x = 0;
    uint32_t y = 0;
    std::string text;
    uint32_t page = 0;
    bool bold = false;
    int32_t size = 0;
};

// A page device that draws nothing and records everything, with a simple font
// model: a character is size / 2 wide, a line size + 13 high (93 at size 80).
class RecordingPage final : public pagedevice::Printer {
public:
    uint32_t pageWidth = 4958;
    uint32_t pageHeight = 7017;
    std::string initializeError;  // non-empty: Initialize fails with it
    std::string failWriteOf;      // writing this text fails

    std::vector<PageOp> ops;
    std::string printer;
    bool closed = false;
    bool aborted = false;

    uint32_t AlignFrom(float ratio) override { return static_cast<uint32_t>(static_cast<float>(pageWidth) * ratio); }
    uint32_t AlignLeft() override { return pagedevice::kMargin; }
    uint32_t AlignRight(uint32_t width) override;
    support::Error Bold(bool on) override;
    uint32_t Center(uint32_t width) override;
    support::Error Close() override;
    support::Error DrawPageNumber() override;
    pagedevice::NextY DrawSeparator(uint32_t y) override;
    uint32_t GetPageHeight() override { return pageHeight; }
    support::Result<pagedevice::TextSize> GetTextSize(std::string_view text) override;
    support::Error Initialize(const std::string& printerName) override;
    support::Error NewPage() override;
    support::Result<int32_t> SetTextSize(int32_t size) override;
    support::Error Write(uint32_t x, uint32_t y, std::string_view text) override;
    support::Error Abort() override;

    uint32_t page = 0;

    // The texts drawn, in order.
    std::vector<PageOp> Texts() const;
    const PageOp* Find(const std::string& text) const;

private:
    bool bold_ = false;
    int32_t size_ = 80;
};

// A page device that forwards to a recorded one the test keeps, so that the
// record outlives the print that used it.
class PageRef final : public pagedevice::Printer {
public:
    explicit PageRef(std::shared_ptr<RecordingPage> page) : p_(std::move(page)) {}
    uint32_t AlignFrom(float ratio) override { return p_->AlignFrom(ratio); }
    uint32_t AlignLeft() override { return p_->AlignLeft(); }
    uint32_t AlignRight(uint32_t width) override { return p_->AlignRight(width); }
    support::Error Bold(bool on) override { return p_->Bold(on); }
    uint32_t Center(uint32_t width) override { return p_->Center(width); }
    support::Error Close() override { return p_->Close(); }
    support::Error DrawPageNumber() override { return p_->DrawPageNumber(); }
    pagedevice::NextY DrawSeparator(uint32_t y) override { return p_->DrawSeparator(y); }
    uint32_t GetPageHeight() override { return p_->GetPageHeight(); }
    support::Result<pagedevice::TextSize> GetTextSize(std::string_view text) override { return p_->GetTextSize(text); }
    support::Error Initialize(const std::string& printerName) override { return p_->Initialize(printerName); }
    support::Error NewPage() override { return p_->NewPage(); }
    support::Result<int32_t> SetTextSize(int32_t size) override { return p_->SetTextSize(size); }
    support::Error Write(uint32_t x, uint32_t y, std::string_view text) override { return p_->Write(x, y, text); }
    support::Error Abort() override { return p_->Abort(); }

private:
    std::shared_ptr<RecordingPage> p_;
};

}  // namespace printtest
