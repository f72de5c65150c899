#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printing/printconf/printconf.h"
#include "support/error.h"

// ESC/POS commands, written as upper-case hexadecimal texts.
namespace escpos {

inline constexpr std::string_view kReset = "1B40";
inline constexpr std::string_view kFontA = "1B4D00";
inline constexpr std::string_view kAlignLeft = "1B6100";
inline constexpr std::string_view kAlignCenter = "1B6101";
inline constexpr std::string_view kAlignRight = "1B6102";
inline constexpr std::string_view kBoldOn = "1B4501";
inline constexpr std::string_view kBoldOff = "1B4500";
inline constexpr std::string_view kTabs = "1B44202000";
inline constexpr std::string_view kFeed3 = "1B6403";
inline constexpr std::string_view kCut = "1D5600";

inline const support::Error ErrCodePageRange = support::Error::New("codepage not in 0..255 range");

// "1B74" and the table number as two hexadecimal digits.
support::Result<std::string> getCodePageSequence(int codePage);

// The reset, the profile's character table and font A.
support::Result<std::vector<std::string>> initCommands(const printconf::PrinterProfile& profile);

// The bytes a hexadecimal text stands for (two digits a byte, either case).
support::Result<std::string> DecodeHex(std::string_view hex);

}  // namespace escpos
