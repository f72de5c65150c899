#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "printing/spooler/spooler.h"
#include "support/error.h"

// The few device-context operations that page printing needs, in the shape of
// the Windows GDI calls: positions and sizes in device units, text extents in the
// current font, fonts edited field by field. DeviceContext is what a system
// provides; the free functions are the calls the page device makes.
namespace win32 {

inline constexpr int HORZRES = 8;   // printable width, device units
inline constexpr int VERTRES = 10;  // printable height, device units
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;

// The fields of a logical font the page device edits.
struct LOGFONT {
    int32_t Height = 0;  // negative: character height; positive: cell height
    int32_t Width = 0;   // average character width, 0 for the face's own
    int32_t Escapement = 0;
    int32_t Orientation = 0;
    int32_t Weight = FW_NORMAL;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 0;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    std::u16string FaceName;  // at most 31 units

    bool operator==(const LOGFONT&) const = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

// A device context opened on a printer or a file.
class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    virtual support::Error StartDoc(const std::string& docName) = 0;
    virtual support::Error StartPage() = 0;
    virtual support::Error EndPage() = 0;
    virtual support::Error EndDoc() = 0;
    // Abandons the started document where the system can; otherwise ends it
    // (a PDF file is then removed).
    virtual support::Error AbortDoc() = 0;
    virtual support::Result<uint32_t> GetDeviceCaps(int index) = 0;
    virtual support::Error TextOut(int32_t x, int32_t y, std::u16string_view text) = 0;
    virtual support::Result<SIZE> GetTextExtentPoint32(std::u16string_view text) = 0;
    virtual support::Result<POINT> MoveTo(int32_t x, int32_t y) = 0;
    virtual support::Error LineTo(int32_t x, int32_t y) = 0;
    virtual support::Result<uint32_t> SetTextColor(uint32_t color) = 0;
    // The font selected now, and a new font selected in its place.
    virtual support::Result<LOGFONT> GetCurrentFont() = 0;
    virtual support::Error SelectFont(const LOGFONT& font) = 0;
};

using HDC = std::unique_ptr<DeviceContext>;

// A device context on the named printer of the system's spooler.
support::Result<HDC> CreateDC(const std::string& printerName);
// A device context whose pages go to the named printer of that spooler as one
// PDF document, at the printer's resolution and within its margins.
support::Result<HDC> CreateSpoolerDC(const std::shared_ptr<spooler::Spooler>& sp, const std::string& printerName);
// A device context writing one PDF file of A4 pages at the given resolution.
support::Result<HDC> CreatePdfDC(const std::filesystem::path& file, int dotsPerInch = 600);
support::Error DeleteDC(HDC& dc);

support::Error StartDCPrinter(DeviceContext* dc, const std::string& docName);
support::Error StartPage(DeviceContext* dc);
support::Error EndPage(DeviceContext* dc);
support::Error EndDoc(DeviceContext* dc);
support::Result<uint32_t> GetDeviceCaps(DeviceContext* dc, int index);
// Draws UTF-8 text with its top-left corner at (x, y).
support::Error TextOut(DeviceContext* dc, int32_t x, int32_t y, std::string_view text);
support::Result<SIZE> GetTextExtentPoint32(DeviceContext* dc, std::string_view text);
support::Result<POINT> MoveTo(DeviceContext* dc, int32_t x, int32_t y);
support::Error LineTo(DeviceContext* dc, int32_t x, int32_t y);
support::Result<uint32_t> SetTextColor(DeviceContext* dc, uint32_t color);
// Sets the character height (Height = -size, Width = size / 2); gives the
// previous size.
support::Result<int32_t> SetTextSize(DeviceContext* dc, int32_t size);
support::Error SetBoldFont(DeviceContext* dc, bool bold);
support::Error SetFont(DeviceContext* dc, std::string_view faceName);

// UTF-8 to UTF-16; a NUL character or a byte that is not UTF-8 is refused with
// "invalid argument".
support::Result<std::u16string> ToUTF16(std::string_view text);

}  // namespace win32
