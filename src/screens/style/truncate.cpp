#include "screens/style/truncate.h"

#include <vector>

#include <QFontMetricsF>
#include <QString>

#include "support/utf8.h"

namespace ecran::style {

namespace {

// Margin kept free at the right of a shortened text.
constexpr double kShortenedMargin = 5;
const char* const kEllipsis = "…";

double WidthOf(const QFontMetricsF& metrics, std::string_view text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The ellipsis's width in a font, measured once per font of this thread.
double EllipsisWidth(const QFontMetricsF& metrics, const QFont& font) {
    struct Measured {
        QFont font;
        double width;
    };
    thread_local std::vector<Measured> measured;
    for (const Measured& m : measured) {
        if (m.font == font) {
            return m.width;
        }
    }
    const double width = WidthOf(metrics, kEllipsis);
    if (measured.size() >= 32) {
        measured.clear();
    }
    measured.push_back({font, width});
    return width;
}

}  // namespace

std::string TruncateToFit(std::string_view text, const TextStyle& style, float maxWidth, float size) {
    if (text.empty()) {
        return {};
    }
    const QFont font = FontFor(style, size);
    const QFontMetricsF metrics(font);

    // Byte offsets where a character ends, from the whole text down to the first character.
    std::vector<size_t> ends;
    for (size_t i = 0; i < text.size();) {
        i += support::utf8::DecodeAt(text, i).len;
        ends.push_back(i);
    }
    if (WidthOf(metrics, text) <= maxWidth) {
        return std::string(text);
    }
    const double ellipsis = EllipsisWidth(metrics, font);
    // The longest shorter prefix that fits with the ellipsis. A prefix is
    // never narrower than a shorter one, so the search halves the candidates
    // at each measure instead of measuring every prefix from the end.
    auto fits = [&](size_t k) {
        return WidthOf(metrics, text.substr(0, ends[k - 1])) + ellipsis <= maxWidth - kShortenedMargin;
    };
    size_t lo = 0;                // the longest prefix (in characters) known to fit; 0 for none
    size_t hi = ends.size() - 1;  // the longest candidate
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo == 0) {
        return {};
    }
    return std::string(text.substr(0, ends[lo - 1])) + kEllipsis;
}

}  // namespace ecran::style
