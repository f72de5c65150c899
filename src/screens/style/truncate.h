#pragma once

#include <string>
#include <string_view>

#include "screens/style/textstyle.h"

namespace ecran::style {

// The text when its drawn width at that size and style is at most maxWidth;
// else its longest prefix that, followed by "…", fits within maxWidth less 5;
// else an empty text. Prefixes end on character boundaries, so a cut never
// splits a UTF-8 sequence; the search is bounded by the text's length.
std::string TruncateToFit(std::string_view text, const TextStyle& style, float maxWidth, float size);

}  // namespace ecran::style
