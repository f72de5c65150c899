#pragma once

#include <string>
#include <string_view>

// A raw receipt job as a person reads it: the ESC/POS commands shown as tags
// ("<ESC @>", "<ESC t 40>", "<GS V 66 0>"), line feeds as line breaks and the
// text decoded from the printer's character set.
namespace receipttext {

// The encoding is a printer profile's ("iso8859-15", "windows1252", "cp858");
// empty: the one of the profile whose character table the job selects with
// ESC t, else the default profile's.
std::string Render(std::string_view job, std::string_view encoding = {});

}  // namespace receipttext
