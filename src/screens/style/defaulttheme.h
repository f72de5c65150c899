#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QIcon>

#include "screens/style/textstyle.h"

namespace ecran::style {

// The light or dark variant that colour requests are made for.
enum class ThemeVariant { Light, Dark };

// The toolkit's default look, which the till's theme falls back to: a colour
// for every name the widgets ask for in both variants, the default sizes, the
// fonts and the icons. Made on first use.
class DefaultTheme {
public:
    static const DefaultTheme& Get();

    // The colour of a name in a variant; fully transparent for an unknown name.
    QColor Color(std::string_view name, ThemeVariant variant) const;
    // The size of a name; 0 for an unknown name.
    float Size(std::string_view name) const;
    QFont Font(const TextStyle& style) const;
    // The icon of a name ("error", "info", "question", "warning", "confirm",
    // "cancel", "menu", "settings", "refresh", "delete", "search", ...); a null
    // icon for an unknown name.
    QIcon Icon(std::string_view name) const;

private:
    DefaultTheme() = default;
};

// The menu icon (three bars) in a colour; the toolkit's own styles lack one.
QIcon MenuIcon(const QColor& color);
// The add (plus) and remove (minus) icons in a colour, for icon themes that
// have none ("contentAdd", "contentRemove").
QIcon SignIcon(const QColor& color, bool plus);

// The variant of the system the till runs on, as its palette shows it when
// first asked (before the till installs its own palette).
ThemeVariant SystemVariant();
// Replaces the system's variant (tests, or a system that reports none).
void SetSystemVariant(ThemeVariant variant);

}  // namespace ecran::style
