/*
 * Builds the QFont for a text from its style flags and a size in pixels.
 */
#include "screens/style/textstyle.h"

#include <algorithm>
#include <cmath>

namespace ecran::style {

QFont FontFor(const TextStyle& style, float size) {
    QFont font(style.Monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(style.Monospace ? QFont::Monospace : QFont::SansSerif);
    int px = 1;
    // Qt needs a pixel size above 0: NaN and infinity give 1, the rest is held between 1 and 1000
    // and rounded, so 14.6 gives 15.
    if (std::isfinite(size)) {
        px = static_cast<int>(std::lround(std::clamp(size, 1.0f, 1000.0f)));
    }
    font.setPixelSize(px);
    font.setBold(style.Bold);
    font.setItalic(style.Italic);
    font.setUnderline(style.Underline);
    font.setKerning(true);
    return font;
}

}  // namespace ecran::style
