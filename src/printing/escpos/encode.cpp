/*
 * Prepares UTF-8 text for a printer that takes one byte per character: DropControls filters it
 * while it is still UTF-8, and encodeText converts it whole or fails.
 */
#include "printing/escpos/encode.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "support/gofmt.h"
#include "support/utf8.h"

namespace escpos {

const char* IconvName(std::string_view encoding) {
    if (encoding == "iso8859-15") {
        return "ISO-8859-15";
    }
    if (encoding == "windows1252") {
        return "WINDOWS-1252";
    }
    return "IBM858";
}

namespace {

support::Error ConversionError(support::Error cause) {
    return support::Errorf("%s : %w", "Erreur lors de la convertion", cause);
}

}  // namespace

support::Result<std::string> encodeText(std::string_view text, std::string_view encoding) {
    iconv_t cd = iconv_open(IconvName(encoding), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return support::Fail(ConversionError(support::Errorf("iconv %s : %s", IconvName(encoding), strerror(errno))));
    }
    std::string out(text.size(), '\0');  // a single-byte set never needs more bytes than UTF-8
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // Saved at once, because iconv_close may change errno.
    const int err = errno;
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) {
        // EILSEQ marks an invalid or unsupported character, EINVAL a sequence cut off at the end
        // of the text.
        if (err == EILSEQ || err == EINVAL) {
            return support::Fail(ConversionError(ErrRuneNotSupported));
        }
        return support::Fail(ConversionError(support::Errorf("iconv : %s", strerror(err))));
    }
    // Cuts the unused tail: é takes two bytes in UTF-8 and one here, so one of the two is dropped.
    out.resize(out.size() - outLeft);
    return out;
}

std::string DropControls(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Works on decoded characters because bytes 0x80 to 0x9F also occur inside valid ones: É
        // is C3 89, and a test byte by byte would remove its second half.
        const auto d = support::utf8::DecodeAt(text, i);
        const char32_t cp = d.cp;
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (!control || (keepLineFeeds && cp == '\n')) {
            out.append(text.substr(i, d.len));
        }
        i += d.len;
    }
    return out;
}

}  // namespace escpos
