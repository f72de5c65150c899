/*
 * Checks and converts the arguments of device-context calls before they reach the DeviceContext,
 * so that a null context yields an error value. Text arrives as UTF-8 and passes through ToUTF16
 * before it is drawn, measured or used as a face name. The three font setters share EditFont,
 * which reads the selected font, changes part of it and selects the result, so size, weight and
 * face add up instead of replacing one another. No state is kept here; it all lives in the device
 * context.
 */
#include "printing/pagedevice/win32.h"

#include "support/gofmt.h"
#include "support/utf8.h"

namespace win32 {

namespace {

support::Error NoDevice() {
    return support::Errorf("invalid handle");
}

// Edits the selected font: reads it, lets edit change one field, selects the
// result. With labelled set, a failure carries the step that failed.
template <class Edit>
support::Result<LOGFONT> EditFont(DeviceContext* dc, bool labelled, Edit edit) {
    // Only SetTextSize asks for labels; the weight and face setters pass the bare error up.
    const auto fail = [labelled](std::string_view step, const support::Error& err) {
        return support::Fail(labelled ? support::Errorf("%s : %v", step, err) : err);
    };
    if (dc == nullptr) {
        return fail("syscall getcurrobject", NoDevice());
    }
    auto current = dc->GetCurrentFont();
    if (!current) {
        return fail("syscall getcurrobject", current.error());
    }
    // The edit works on a copy, so *current still holds the font as it was and can be returned as
    // the previous one.
    LOGFONT font = *current;
    edit(font);
    if (auto err = dc->SelectFont(font)) {
        return fail("syscall createfont", err);
    }
    return *current;
}

}  // namespace

support::Result<std::u16string> ToUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto d = support::utf8::DecodeAt(text, i);
        // A malformed byte decodes as kInvalid with length 1. Testing the length as well lets a
        // kInvalid character that is properly encoded in several bytes through.
        if (d.cp == 0 || (d.cp == support::utf8::kInvalid && d.len == 1)) {
            return support::Fail(support::Errorf("invalid argument"));
        }
        if (d.cp >= 0x10000) {
            // Splits the character into a surrogate pair: U+1F600 gives v = 0xF600, so the units
            // are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            const char32_t v = d.cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.cp));
        }
        i += d.len;
    }
    return out;
}

support::Error DeleteDC(HDC& dc) {
    if (!dc) {
        return NoDevice();
    }
    // Frees the context and leaves dc null, so a second call gets the invalid handle error.
    dc.reset();
    return {};
}

support::Error StartDCPrinter(DeviceContext* dc, const std::string& docName) {
    return dc ? dc->StartDoc(docName) : NoDevice();
}
support::Error StartPage(DeviceContext* dc) {
    return dc ? dc->StartPage() : NoDevice();
}
support::Error EndPage(DeviceContext* dc) {
    return dc ? dc->EndPage() : NoDevice();
}
support::Error EndDoc(DeviceContext* dc) {
    return dc ? dc->EndDoc() : NoDevice();
}

support::Result<uint32_t> GetDeviceCaps(DeviceContext* dc, int index) {
    if (!dc) {
        return support::Fail(NoDevice());
    }
    auto v = dc->GetDeviceCaps(index);
    // Zero counts as a failure, so a successful result can be used as a page dimension without a
    // further test.
    if (v && *v == 0) {
        return support::Fail(support::Errorf("invalid argument"));
    }
    return v;
}

support::Error TextOut(DeviceContext* dc, int32_t x, int32_t y, std::string_view text) {
    if (!dc) {
        return NoDevice();
    }
    auto wide = ToUTF16(text);
    if (!wide) {
        return wide.error();
    }
    return dc->TextOut(x, y, *wide);
}

support::Result<SIZE> GetTextExtentPoint32(DeviceContext* dc, std::string_view text) {
    if (!dc) {
        return support::Fail(NoDevice());
    }
    auto wide = ToUTF16(text);
    if (!wide) {
        return support::Fail(wide.error());
    }
    return dc->GetTextExtentPoint32(*wide);
}

support::Result<POINT> MoveTo(DeviceContext* dc, int32_t x, int32_t y) {
    return dc ? dc->MoveTo(x, y) : support::Fail(NoDevice());
}
support::Error LineTo(DeviceContext* dc, int32_t x, int32_t y) {
    return dc ? dc->LineTo(x, y) : NoDevice();
}

support::Result<uint32_t> SetTextColor(DeviceContext* dc, uint32_t color) {
    if (!dc) {
        return support::Fail(NoDevice());
    }
    auto previous = dc->SetTextColor(color);
    // A context may report failure through the colour value itself; turning that into an error
    // leaves the caller one thing to test.
    if (previous && *previous == CLR_INVALID) {
        return support::Fail(support::Errorf("invalid argument"));
    }
    return previous;
}

support::Result<int32_t> SetTextSize(DeviceContext* dc, int32_t size) {
    auto previous = EditFont(dc, true, [size](LOGFONT& f) {
        // -INT32_MIN does not fit in int32_t, so that one size is capped. A size of 80 gives
        // Height -80 and Width 40.
        f.Height = size == INT32_MIN ? INT32_MAX : -size;
        f.Width = size / 2;
    });
    if (!previous) {
        return support::Fail(previous.error());
    }
    // Turns the sign back, so a Height of -80 is reported as 80, while a positive cell height
    // comes out negative.
    return previous->Height == INT32_MIN ? INT32_MAX : -previous->Height;
}

support::Error SetBoldFont(DeviceContext* dc, bool bold) {
    auto previous = EditFont(dc, false, [bold](LOGFONT& f) { f.Weight = bold ? FW_BOLD : FW_NORMAL; });
    return previous ? support::Error{} : previous.error();
}

support::Error SetFont(DeviceContext* dc, std::string_view faceName) {
    // The name is converted before the context is looked at, so a bad name on a null context
    // reports the name's error.
    auto wide = ToUTF16(faceName);
    if (!wide) {
        return wide.error();
    }
    std::u16string face = wide->substr(0, 31);  // 32 units with the terminating NUL
    auto previous = EditFont(dc, false, [&face](LOGFONT& f) { f.FaceName = face; });
    return previous ? support::Error{} : previous.error();
}

}  // namespace win32
