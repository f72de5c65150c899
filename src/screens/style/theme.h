#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QIcon>

#include "screens/style/defaulttheme.h"
#include "screens/style/textstyle.h"

class QPushButton;

namespace ecran::style {

// The font-colour choices, in the order the settings list them.
inline constexpr std::array<std::string_view, 7> colorOrder = {"Défaut", "Noir", "Blanc", "Rouge",
                                                               "Bleu",   "Vert", "Jaune"};

// Each font-colour choice to its colour; "Défaut" has none (the theme's own
// foreground and placeholder colours apply).
const std::map<std::string, std::optional<QColor>, std::less<>>& colorMapping();

// A colour given as 8-bit components premultiplied by alpha, as Qt's
// straight-alpha colour. A component above its alpha (which such a table may
// hold) is kept at full strength.
QColor FromPremultiplied(int r, int g, int b, int a);

// The till's look, from three preferences: the text size, the font-colour
// choice and the variant ("Clair", "Sombre" or "Rose"). A plain value: a new
// one is installed after each saved change of those preferences.
struct CustomTheme {
    float FontSize = 14;
    std::string FontColor = "Défaut";
    std::string Variant = "Clair";

    // The colour of a name for the light or dark variant the application runs in.
    QColor Color(std::string_view name, ThemeVariant variant) const;
    // The size of a name ("text", "padding", "inputBorder", ...).
    float Size(std::string_view name) const;
    QFont Font(const TextStyle& style) const;
    QIcon Icon(std::string_view name) const;

    // The variant that fallback colours are taken in.
    ThemeVariant FallbackVariant(ThemeVariant asked) const;
};

// Installs the theme on the application (GUI thread): the Fusion style (which
// makes every label plain text, never markup), a palette of the theme's colours, the application font at the text size
// and a style sheet for what a palette cannot carry (sizes, radii, button emphasis). Later calls to Current answer it.
void Install(const CustomTheme& theme);

// The theme installed last (a default theme before the first Install).
CustomTheme Current();
// A colour of the installed theme for the application's variant.
QColor CurrentColor(std::string_view name);

// Button emphasis, drawn by the installed style sheet.
enum class Importance { Medium, High, Danger, Warning, Success };
void SetImportance(QPushButton* button, Importance importance);

// The style sheet Install sets for a theme and a variant.
QString StyleSheetFor(const CustomTheme& theme, ThemeVariant variant);

}  // namespace ecran::style
