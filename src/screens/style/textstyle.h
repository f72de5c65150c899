#pragma once

#include <QFont>

namespace ecran::style {

// How a text is drawn: the flags of a label or a canvas text.
struct TextStyle {
    bool Bold = false;
    bool Italic = false;
    bool Monospace = false;
    bool Symbol = false;
    int TabWidth = 0;  // 0: the font's own tab stops
    bool Underline = false;

    bool operator==(const TextStyle&) const = default;
};

// The font the screens draw a text with: the bundled DejaVu family (its mono
// member for monospace texts) at the given size in logical pixels, so that text
// widths are the same on every machine with the font package installed.
QFont FontFor(const TextStyle& style, float size);

}  // namespace ecran::style
