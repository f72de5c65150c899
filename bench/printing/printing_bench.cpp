// Cost of building receipts and A4 layouts, without the printer's own time: the
// spooler and the page device below take the output and throw it away.
#include <benchmark/benchmark.h>

#include "printing/a4/a4.h"
#include "printing/escpos/encode.h"
#include "printing/escpos/escpos_printer.h"
#include "printing/escpos/receipt.h"
#include "printing/testticket/testticket.h"
#include "printing/ticketlines/ticketlines.h"

namespace {

// Each call succeeds at once, so the receipt code runs its whole path from StartDoc to Close
// without taking an error branch.
class NullHandle final : public spooler::PrinterHandle {
public:
    support::Error StartDoc(const std::string&, std::string_view) override { return {}; }
    support::Error StartPage() override { return {}; }
    support::Result<size_t> Write(std::string_view bytes) override {
        // Marks the bytes as used; without it the compiler could drop work whose result nobody
        // reads.
        benchmark::DoNotOptimize(bytes.data());
        // Reports the full length as accepted, so a caller that compares counts sees no short
        // write.
        return bytes.size();
    }
    support::Error EndPage() override { return {}; }
    support::Error EndDoc() override { return {}; }
    support::Error AbortDoc() override { return {}; }
    support::Error Close() override { return {}; }
};

// Offers one printer, "Caisse", the name Settings() selects. Open ignores the name it is given and
// hands the caller a new handle to own.
class NullSpooler final : public spooler::Spooler {
public:
    support::Result<std::vector<std::string>> List() override { return std::vector<std::string>{"Caisse"}; }
    support::Result<std::unique_ptr<spooler::PrinterHandle>> Open(const std::string&) override {
        return std::unique_ptr<spooler::PrinterHandle>(std::make_unique<NullHandle>());
    }
};

// Answers the layout's questions with fixed measures, so no font or device is consulted. The
// numbers agree with each other: the page is 4958 wide with 350 kept free on both sides, and 4958
// - 350 = 4608 is the right edge AlignRight uses.
class NullPage final : public pagedevice::Printer {
public:
    uint32_t AlignFrom(float ratio) override { return static_cast<uint32_t>(4958.0F * ratio); }
    uint32_t AlignLeft() override { return 350; }
    // A width of 1000 starts at 3608 and ends at 4608. The test keeps the unsigned subtraction
    // from wrapping to a huge position when the text is too wide; Center does the same.
    uint32_t AlignRight(uint32_t w) override { return w > 4608 ? 0 : 4608 - w; }
    support::Error Bold(bool) override { return {}; }
    uint32_t Center(uint32_t w) override { return w > 4958 ? 0 : (4958 - w) / 2; }
    support::Error Close() override { return {}; }
    support::Error DrawPageNumber() override { return {}; }
    pagedevice::NextY DrawSeparator(uint32_t y) override { return {y + 80, {}}; }
    uint32_t GetPageHeight() override { return 7017; }
    support::Result<pagedevice::TextSize> GetTextSize(std::string_view text) override {
        // Width goes by bytes, not letters: "abc" measures 120, and an accented letter of two
        // UTF-8 bytes measures 80.
        return pagedevice::TextSize{static_cast<uint32_t>(text.size()) * 40, 93};
    }
    support::Error Initialize(const std::string&) override { return {}; }
    support::Error NewPage() override { return {}; }
    support::Result<int32_t> SetTextSize(int32_t) override { return 80; }
    support::Error Write(uint32_t, uint32_t, std::string_view text) override {
        benchmark::DoNotOptimize(text.data());
        return {};
    }
    support::Error Abort() override { return {}; }
};

// The width of 48 is the one BM_FormatTicketLines50 passes directly, so both benches format for
// the same paper.
printconf::Settings Settings() {
    printconf::Settings s;
    s.selectedPrinter = "Caisse";
    s.numberOfPrints = 1;
    s.charsPerLine = 48;
    s.printBudgetAndDate = 2;
    s.profile = printconf::GetProfileByName("Epson TM-T88 compatible");
    return s;
}

void BM_FormatTicketLines50(benchmark::State& state) {
    const metier::Ticket t = testticket::VeryLongSample();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ticketlines::formatTicketLines(48, t));
    }
}
BENCHMARK(BM_FormatTicketLines50);

void BM_EncodeTextLine(benchmark::State& state) {
    // The curly apostrophe and the euro sign take several bytes in UTF-8 but one each in
    // Windows-1252, so the line exercises the conversion and not just a copy of ASCII.
    const std::string line = "1001 - Huile d’olive vierge extra         6,90 €";
    for (auto _ : state) {
        benchmark::DoNotOptimize(escpos::encodeText(line, "windows1252"));
    }
}
BENCHMARK(BM_EncodeTextLine);

void BM_PrintTicket50Articles(benchmark::State& state) {
    const metier::Ticket t = testticket::VeryLongSample();
    const printconf::Settings s = Settings();
    auto sp = std::make_shared<NullSpooler>();
    for (auto _ : state) {
        // The factory makes a new printer whenever it is called, inside the timed part; the
        // spooler is shared by all passes through the captured pointer.
        auto err = escpos::PrintTicket(s, t, [sp] { return escpos::NewEscposPrinter(sp); });
        benchmark::DoNotOptimize(err);
    }
}
BENCHMARK(BM_PrintTicket50Articles);

void BM_PrintA4Layout50Articles(benchmark::State& state) {
    const metier::Ticket t = testticket::VeryLongSample();
    const printconf::Settings s = Settings();
    for (auto _ : state) {
        auto err = a4::PrintA4(s, t, [] { return std::make_unique<NullPage>(); });
        benchmark::DoNotOptimize(err);
    }
}
BENCHMARK(BM_PrintA4Layout50Articles);

}  // namespace
