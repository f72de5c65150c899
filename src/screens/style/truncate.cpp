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

}  // namespace

std::string TruncateToFit(std::string_view text, const TextStyle& style, float maxWidth, float size) {
    if (text.empty()) {
        return {};
    }
    const QFontMetricsF metrics(FontFor(style, size));
    const double ellipsis = WidthOf(metrics, kEllipsis);

    // Byte offsets where a character ends, from the whole text down to the first character.
    std::vector<size_t> ends;
    for (size_t i = 0; i < text.size();) {
        i += support::utf8::DecodeAt(text, i).len;
        ends.push_back(i);
    }
    if (WidthOf(metrics, text) <= maxWidth) {
        return std::string(text);
    }
    for (auto it = ends.rbegin() + 1; it != ends.rend(); ++it) {
        std::string_view prefix = text.substr(0, *it);
        if (WidthOf(metrics, prefix) + ellipsis <= maxWidth - kShortenedMargin) {
            return std::string(prefix) + kEllipsis;
        }
    }
    return {};
}

}  // namespace ecran::style
