/*
 * Builds the commands that open a print, as hexadecimal text, and turns such text into bytes. A
 * code page out of range or a bad digit gives an error and no partial result.
 */
#include "printing/escpos/commands.h"

#include "support/gofmt.h"

namespace escpos {

support::Result<std::string> getCodePageSequence(int codePage) {
    if (codePage < 0 || codePage > 255) {
        return support::Fail(ErrCodePageRange);
    }
    // The range check keeps this to exactly two digits: 5 gives 1B7405 and 255 gives 1B74FF.
    return support::Sprintf("1B74%02X", codePage);
}

support::Result<std::vector<std::string>> initCommands(const printconf::PrinterProfile& profile) {
    auto table = getCodePageSequence(profile.EscCodePage);
    if (!table) {
        return support::Fail(support::Errorf("%s: %w", "Erreur d'initialisation du code page", table.error()));
    }
    // The reset comes first because it restores the printer's defaults and would undo the two
    // choices after it.
    return std::vector<std::string>{std::string(kReset), *table, std::string(kFontA)};
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

support::Result<std::string> DecodeHex(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        if (hi < 0) {
            return support::Fail(support::Errorf("encoding/hex: invalid byte: %q", hex.substr(i, 1)));
        }
        // Checked after the digit itself: 1B4 is reported as odd in length, 1BG as an invalid
        // byte.
        if (i + 1 == hex.size()) {
            return support::Fail(support::Errorf("encoding/hex: odd length hex string"));
        }
        const int lo = HexDigit(hex[i + 1]);
        if (lo < 0) {
            return support::Fail(support::Errorf("encoding/hex: invalid byte: %q", hex.substr(i + 1, 1)));
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace escpos
