/*
 * Resolves the theme's colours, sizes and icons in layers and applies the result to the whole
 * application. A colour comes from the chosen font colour, then from the table of the theme's
 * variant, then from DefaultTheme. Install keeps a copy of the theme as the current one, then sets
 * the style, palette, font and style sheet, which has to happen on the GUI thread. Current and
 * CurrentColor read that stored copy under the same lock.
 */
#include "screens/style/theme.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace ecran::style {

namespace {

// Fusion, with every label showing its text as plain text: labels show names,
// addresses and messages that come from the server or the cashier, and none of
// them may be read as markup (an image to fetch, a link, a layout).
class PlainTextStyle final : public QProxyStyle {
public:
    using QProxyStyle::polish;
    using QProxyStyle::QProxyStyle;
    // Qt calls this for a widget when the style is applied to it. The base goes first, so the text
    // format set here is the last word of the polishing.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setTextFormat(Qt::PlainText);
        }
    }
};

using Rgba = std::array<int, 4>;

// The colours the variants set themselves, premultiplied as listed.
struct Row {
    std::string_view name;
    std::optional<Rgba> rose, clair, sombre, other;
};

constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kGrey90 = {90, 90, 90, 255};

// Color stops at the first row that matches, so a name must appear once. The array's size is part
// of its type and has to be raised with each added row.
const std::array<Row, 20>& Table() {
    static const std::array<Row, 20> table = {{
        {"error", Rgba{110, 0, 50, 255}, {}, {}, {}},
        {"separator", Rgba{110, 0, 50, 255}, {}, {}, {}},
        {"focus", Rgba{240, 178, 178, 255}, {}, {}, {}},
        {"selection", Rgba{240, 178, 178, 255}, {}, {}, {}},
        {"button", Rgba{255, 227, 221, 255}, {}, {}, {}},
        {"inputBackground", Rgba{255, 227, 221, 255}, {}, {}, {}},
        {"headerBackground", Rgba{255, 227, 221, 255}, {}, {}, {}},
        {"background", Rgba{246, 244, 236, 255}, {}, {}, {}},
        {"menuBackground", Rgba{246, 244, 236, 255}, {}, {}, {}},
        {"disabledButton", Rgba{238, 212, 210, 255}, {}, {}, {}},
        {"overlayBackground", Rgba{226, 234, 216, 255}, {}, {}, {}},
        {"primary", Rgba{41, 124, 23, 255}, Rgba{0, 122, 255, 255}, Rgba{0, 122, 255, 255}, {}},
        {"success", Rgba{170, 10, 60, 245}, Rgba{80, 150, 80, 175}, Rgba{80, 150, 80, 175}, {}},
        {"warning", Rgba{199, 70, 73, 255}, Rgba{80, 142, 215, 175}, Rgba{80, 142, 215, 175}, {}},
        {"foreground", Rgba{110, 0, 50, 255}, kBlack, kWhite, {}},
        {"placeholder", Rgba{158, 68, 98, 255}, {}, {}, {}},
        {"containerBackground", Rgba{255, 240, 240, 255}, Rgba{220, 220, 220, 255}, Rgba{35, 35, 35, 255}, {}},
        {"totalBackground", Rgba{41, 124, 23, 255}, kGrey90, kGrey90, kGrey90},
        {"foregroundOnSuccess", {}, kBlack, {}, {}},
        {"foregroundOnWarning", {}, kBlack, {}, {}},
    }};
    return table;
}

QColor FromRgba(const Rgba& c) {
    return FromPremultiplied(c[0], c[1], c[2], c[3]);
}

// Guards the pointer below, which is null until the first Install. The theme it points to is
// const: it is replaced as a whole and not edited.
std::mutex currentLock;
std::shared_ptr<const CustomTheme> current;

}  // namespace

// "Défaut" is listed without a colour: it can be chosen like the others, but leaves the text in
// the theme's own colour.
const std::map<std::string, std::optional<QColor>, std::less<>>& colorMapping() {
    static const std::map<std::string, std::optional<QColor>, std::less<>> mapping = {
        {"Défaut", std::nullopt},
        {"Noir", QColor(0, 0, 0)},
        {"Blanc", QColor(255, 255, 255)},
        {"Rouge", QColor(255, 10, 10, 255)},
        {"Bleu", QColor(10, 10, 255, 255)},
        {"Vert", QColor(10, 255, 10, 255)},
        {"Jaune", QColor(255, 255, 10, 255)},
    };
    return mapping;
}

// Qt's colours are not premultiplied, so each channel is divided by the alpha: 80, 150, 80 at 175
// becomes 117, 219, 117 at 175. Alpha 0 is handled first, as it would divide by zero, and a
// channel larger than its alpha ends at 255.
QColor FromPremultiplied(int r, int g, int b, int a) {
    a = std::clamp(a, 0, 255);
    if (a == 0) {
        return QColor(0, 0, 0, 0);
    }
    auto straight = [a](int c) {
        return std::clamp(static_cast<int>(std::lround(std::clamp(c, 0, 255) * 255.0 / a)), 0, 255);
    };
    return QColor(straight(r), straight(g), straight(b), a);
}

// "Clair" and "Sombre" fix which default colours fill their empty cells, whatever the system
// shows. Other variants follow the variant asked for.
ThemeVariant CustomTheme::FallbackVariant(ThemeVariant asked) const {
    if (Variant == "Clair") {
        return ThemeVariant::Light;
    }
    if (Variant == "Sombre") {
        return ThemeVariant::Dark;
    }
    return asked;
}

QColor CustomTheme::Color(std::string_view name, ThemeVariant variant) const {
    const ThemeVariant fallback = FallbackVariant(variant);
    // The cashier's font colour goes before the table, for placeholders too: "Rouge" gives red
    // text in every variant. An unknown choice acts like "Défaut".
    if (name == "foreground" || name == "placeholder") {
        const auto& mapping = colorMapping();
        auto it = mapping.find(FontColor);
        if (it != mapping.end() && it->second.has_value()) {
            return *it->second;
        }
    }
    for (const Row& row : Table()) {
        if (row.name != name) {
            continue;
        }
        // Under "Sombre" the "error" row has an empty cell, so the search ends and the dark
        // default, 229, 83, 80, is used.
        const std::optional<Rgba>& cell = Variant == "Rose"     ? row.rose
                                          : Variant == "Clair"  ? row.clair
                                          : Variant == "Sombre" ? row.sombre
                                                                : row.other;
        if (cell.has_value()) {
            return FromRgba(*cell);
        }
        break;
    }
    return DefaultTheme::Get().Color(name, fallback);
}

// The theme's own sizes hide the default ones of the same name; the rest, such as "scrollBar" with
// 16, come from DefaultTheme.
float CustomTheme::Size(std::string_view name) const {
    if (name == "text") {
        return FontSize;
    }
    if (name == "padding") {
        return 2;
    }
    if (name == "inputBorder") {
        return 3;
    }
    if (name == "inputRadius") {
        return 10;
    }
    if (name == "innerPadding") {
        return 10;
    }
    return DefaultTheme::Get().Size(name);
}

QFont CustomTheme::Font(const TextStyle& style) const {
    return DefaultTheme::Get().Font(style);
}

// No variant is passed in, so the system's is used, and Color still applies the theme's own
// choice: under "Sombre" with the default font colour the drawn icons are white even on a light
// system.
QIcon CustomTheme::Icon(std::string_view name) const {
    if (name == "menu") {
        // Drawn in the foreground colour so that it reads on every variant.
        return QIcon::fromTheme(QStringLiteral("open-menu"), MenuIcon(Color("foreground", SystemVariant())));
    }
    if (name == "contentAdd" || name == "contentRemove") {
        const bool plus = name == "contentAdd";
        return QIcon::fromTheme(plus ? QStringLiteral("list-add") : QStringLiteral("list-remove"),
                                SignIcon(Color("foreground", SystemVariant()), plus));
    }
    return DefaultTheme::Get().Icon(name);
}

void Install(const CustomTheme& theme) {
    // Read before anything is installed: once the palette below is set, a first look at it would
    // show the till's colours instead of the system's.
    const ThemeVariant variant = SystemVariant();
    {
        // Held for the exchange alone. The styling below can run widget code that asks for
        // Current(), and the lock can't be taken twice by one thread.
        std::lock_guard lk(currentLock);
        current = std::make_shared<const CustomTheme>(theme);
    }
    // Without an application the theme is still stored for Current(); there is just nothing to
    // style.
    if (QApplication::instance() == nullptr) {
        return;
    }
    // The proxy takes ownership of the Fusion style and the application that of the proxy. This
    // comes before the palette because a change of style puts the application's palette back to
    // its standard colours.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // Setting the style polishes the widgets that exist already.
        QApplication::setStyle(new PlainTextStyle(fusion));
    }
    auto c = [&](std::string_view name) { return theme.Color(name, variant); };
    QPalette palette;
    // Active and inactive windows get the same colours, so a window doesn't change its look when
    // it loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, c("background"));
        palette.setColor(group, QPalette::WindowText, c("foreground"));
        palette.setColor(group, QPalette::Base, c("inputBackground"));
        palette.setColor(group, QPalette::AlternateBase, c("headerBackground"));
        palette.setColor(group, QPalette::Text, c("foreground"));
        palette.setColor(group, QPalette::PlaceholderText, c("placeholder"));
        palette.setColor(group, QPalette::Button, c("button"));
        palette.setColor(group, QPalette::ButtonText, c("foreground"));
        palette.setColor(group, QPalette::Highlight, c("selection"));
        palette.setColor(group, QPalette::HighlightedText, c("foreground"));
        palette.setColor(group, QPalette::ToolTipBase, c("overlayBackground"));
        palette.setColor(group, QPalette::ToolTipText, c("foreground"));
        palette.setColor(group, QPalette::Link, c("hyperlink"));
        palette.setColor(group, QPalette::Mid, c("separator"));
        palette.setColor(group, QPalette::Shadow, c("shadow"));
        palette.setColor(group, QPalette::BrightText, c("error"));
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, c("background"));
    palette.setColor(QPalette::Disabled, QPalette::Base, c("inputBackground"));
    palette.setColor(QPalette::Disabled, QPalette::Button, c("disabledButton"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c("disabled"));
    palette.setColor(QPalette::Disabled, QPalette::Text, c("disabled"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c("disabled"));
    QApplication::setPalette(palette);
    QApplication::setFont(FontFor(TextStyle{}, theme.Size("text")));
    qApp->setStyleSheet(StyleSheetFor(theme, variant));
}

// Returns a copy, so the caller's theme stays whole when another is installed meanwhile. Before
// the first Install it is a default-made CustomTheme.
CustomTheme Current() {
    std::lock_guard lk(currentLock);
    return current ? *current : CustomTheme{};
}

QColor CurrentColor(std::string_view name) {
    return Current().Color(name, SystemVariant());
}

// The names are picked by the number of the enumerator, so their order has to follow that of
// Importance.
void SetImportance(QPushButton* button, Importance importance) {
    static constexpr std::array<const char*, 5> names = {"medium", "high", "danger", "warning", "success"};
    button->setProperty("importance", QString::fromLatin1(names[static_cast<size_t>(importance)]));
    // Qt doesn't look at property selectors again when a property changes; taking the style off
    // the button and putting it back makes the matching rule apply.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

}  // namespace ecran::style
