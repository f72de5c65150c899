#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace escpos {

// The encoder's failure on a character outside the target set (or a byte that is
// not UTF-8).
inline const support::Error ErrRuneNotSupported = support::Error::New("encoding: rune not supported by encoding.");

// The iconv name of a profile's encoding: "iso8859-15" is ISO-8859-15,
// "windows1252" WINDOWS-1252, anything else IBM858 (code page 858).
const char* IconvName(std::string_view encoding);

// The text in the single-byte set the encoding names: "iso8859-15" for
// ISO 8859-15, "windows1252" for Windows-1252, anything else code page 858.
// A character outside the set fails the whole text; nothing is replaced.
support::Result<std::string> encodeText(std::string_view text, std::string_view encoding);

// The text without control characters (C0, DEL, C1), except line feeds when
// keepLineFeeds is set. Bytes that are not UTF-8 stay for the encoder to refuse.
std::string DropControls(std::string_view text, bool keepLineFeeds);

}  // namespace escpos
