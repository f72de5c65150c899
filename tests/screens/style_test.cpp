/*
 * Checks how a theme turns names into colours and sizes, what installing a theme changes in the
 * application, and how a text is shortened to a width. The colour tests compare CustomTheme with
 * literal colours, or with DefaultTheme for the names it hands on. A lookup depends on the
 * variant, the font colour choice and the system variant, and the tests vary these separately. The
 * truncation tests measure with fonts from FontFor, and one of them works out the expected cut by
 * a plain search.
 */
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>

#include "screens/style/theme.h"
#include "screens/style/truncate.h"
#include "support/utf8.h"

namespace ecran::style {
namespace {

const ThemeVariant kLight = ThemeVariant::Light;
const ThemeVariant kDark = ThemeVariant::Dark;

// Builds a theme of text size 14; the default font colour choice adds no colour of its own, so
// only the variant matters.
CustomTheme Theme(std::string variant, std::string fontColor = "Défaut") {
    return CustomTheme{14, std::move(fontColor), std::move(variant)};
}

// Names the table leaves to the fallback under "Clair" and "Sombre".
const char* const kFallbackNames[] = {"error",
                                      "separator",
                                      "focus",
                                      "selection",
                                      "button",
                                      "inputBackground",
                                      "headerBackground",
                                      "background",
                                      "menuBackground",
                                      "disabledButton",
                                      "overlayBackground",
                                      "placeholder",
                                      "hover",
                                      "shadow"};

TEST(ThemeColor, ClairAndSombreForceTheirFallbackVariantWhateverTheSystem) {
    const DefaultTheme& base = DefaultTheme::Get();
    for (const char* name : kFallbackNames) {
        SCOPED_TRACE(name);
        // The system variant passed is the opposite of the theme's, so a lookup that followed the
        // system would give the wrong colour.
        EXPECT_EQ(Theme("Clair").Color(name, kDark), base.Color(name, kLight));
        EXPECT_EQ(Theme("Sombre").Color(name, kLight), base.Color(name, kDark));
        // Guards the two checks above: if the light and dark colours were equal, they would pass
        // whichever variant was used.
        EXPECT_NE(base.Color(name, kLight), base.Color(name, kDark));
    }
    EXPECT_EQ(Theme("Sombre").Color("foregroundOnSuccess", kLight), base.Color("foregroundOnSuccess", kDark));
}

// These pairs of variant and name have no colour in the theme's own table, so the result must
// equal the default theme's for the same system variant, even for an unknown name.
TEST(ThemeColor, RoseAndOtherVariantsFollowTheSystem) {
    const DefaultTheme& base = DefaultTheme::Get();
    for (auto system : {kLight, kDark}) {
        EXPECT_EQ(Theme("Rose").Color("foregroundOnWarning", system), base.Color("foregroundOnWarning", system));
        EXPECT_EQ(Theme("Autre").Color("primary", system), base.Color("primary", system));
        EXPECT_EQ(Theme("Autre").Color("foreground", system), base.Color("foreground", system));
        EXPECT_EQ(Theme("Rose").Color("unknownName", system), base.Color("unknownName", system));
    }
}

TEST(ThemeColor, TableColours) {
    struct Case {
        const char* variant;
        const char* name;
        QColor want;
    };
    // QColor holds components that are not premultiplied, so a premultiplied value is multiplied
    // by 255 and divided by alpha. For 80 and 150 at alpha 175 this gives 116.6 and 218.6, rounded
    // to 117 and 219.
    const Case cases[] = {
        {"Rose", "error", QColor(110, 0, 50)},
        {"Rose", "background", QColor(246, 244, 236)},
        {"Rose", "primary", QColor(41, 124, 23)},
        {"Rose", "foreground", QColor(110, 0, 50)},
        {"Rose", "placeholder", QColor(158, 68, 98)},
        {"Rose", "containerBackground", QColor(255, 240, 240)},
        {"Clair", "primary", QColor(0, 122, 255)},
        {"Clair", "foreground", QColor(0, 0, 0)},
        {"Clair", "foregroundOnWarning", QColor(0, 0, 0)},
        {"Clair", "containerBackground", QColor(220, 220, 220)},
        {"Sombre", "foreground", QColor(255, 255, 255)},
        {"Sombre", "containerBackground", QColor(35, 35, 35)},
        // Premultiplied 80, 150, 80 at alpha 175.
        {"Sombre", "success", QColor(117, 219, 117, 175)},
        // Premultiplied components above alpha stay at full strength.
        {"Clair", "warning", QColor(117, 207, 255, 175)},
        {"Rose", "success", QColor(177, 10, 62, 245)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.name);
        EXPECT_EQ(Theme(c.variant).Color(c.name, kLight), c.want);
        // The same colour is wanted under both system variants: a table entry does not depend on
        // the system.
        EXPECT_EQ(Theme(c.variant).Color(c.name, kDark), c.want);
    }
}

TEST(ThemeColor, TotalBackgroundIsGrey90UnderEveryVariantButRose) {
    for (const char* variant : {"Clair", "Sombre", "Autre", ""}) {
        for (auto system : {kLight, kDark}) {
            EXPECT_EQ(Theme(variant).Color("totalBackground", system), QColor(90, 90, 90)) << variant;
        }
    }
    EXPECT_EQ(Theme("Rose").Color("totalBackground", kDark), QColor(41, 124, 23));
    // Known to the till only: another variant has no fallback for it.
    EXPECT_EQ(Theme("Autre").Color("containerBackground", kLight).alpha(), 0);
}

TEST(ThemeColor, FontColourChoiceRecoloursForegroundAndPlaceholderOnly) {
    for (const char* variant : {"Clair", "Sombre", "Rose", "Autre"}) {
        SCOPED_TRACE(variant);
        const CustomTheme red = Theme(variant, "Rouge");
        // The same variant without a colour choice is the reference for the names the choice must
        // leave alone.
        const CustomTheme plain = Theme(variant);
        for (auto system : {kLight, kDark}) {
            EXPECT_EQ(red.Color("foreground", system), QColor(255, 10, 10));
            EXPECT_EQ(red.Color("placeholder", system), QColor(255, 10, 10));
            for (const char* other : {"background", "primary", "error", "totalBackground", "foregroundOnWarning"}) {
                EXPECT_EQ(red.Color(other, system), plain.Color(other, system)) << other;
            }
        }
    }
    for (const char* choice : {"Défaut", "Violet", ""}) {
        // These choices leave the variant's own colours in place: black under Clair, even though
        // the system variant passed is dark.
        EXPECT_EQ(Theme("Clair", choice).Color("foreground", kDark), QColor(0, 0, 0)) << choice;
        EXPECT_EQ(Theme("Rose", choice).Color("placeholder", kDark), QColor(158, 68, 98)) << choice;
    }
}

TEST(ThemeColor, ChoicesAreListedAndMapped) {
    // With equal sizes and each listed choice found in the mapping, a list without duplicates also
    // leaves no mapped choice out.
    ASSERT_EQ(colorOrder.size(), colorMapping().size());
    for (auto choice : colorOrder) {
        EXPECT_TRUE(colorMapping().contains(choice)) << choice;
    }
    // The default choice is present in the mapping but holds no colour, which is why the values
    // are optional and must be tested before use.
    EXPECT_FALSE(colorMapping().at("Défaut").has_value());
    EXPECT_EQ(*colorMapping().at("Blanc"), QColor(255, 255, 255));
    EXPECT_EQ(*colorMapping().at("Jaune"), QColor(255, 255, 10));
}

TEST(ThemeSize, NamedSizesAndFallback) {
    const CustomTheme theme{18.5f, "Défaut", "Clair"};
    EXPECT_EQ(theme.Size("text"), 18.5f);
    EXPECT_EQ(theme.Size("padding"), 2);
    EXPECT_EQ(theme.Size("inputBorder"), 3);
    EXPECT_EQ(theme.Size("inputRadius"), 10);
    EXPECT_EQ(theme.Size("innerPadding"), 10);
    EXPECT_EQ(theme.Size("scrollBar"), DefaultTheme::Get().Size("scrollBar"));
    EXPECT_GT(theme.Size("scrollBar"), 0);
}

TEST(ThemeInstall, SetsPaletteFontAndSheet) {
    // The system is light while the theme is Sombre, so the dark window background expected below
    // can only come from the theme's variant.
    SetSystemVariant(kLight);
    Install(CustomTheme{20, "Bleu", "Sombre"});
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(10, 10, 255));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DefaultTheme::Get().Color("background", kDark));
    EXPECT_EQ(QApplication::font().pixelSize(), 20);
    EXPECT_TRUE(qApp->styleSheet().contains("border-radius: 10px"));
    EXPECT_EQ(Current().FontColor, "Bleu");
    EXPECT_EQ(CurrentColor("containerBackground"), QColor(35, 35, 35));
    // Palette, font and style sheet belong to the whole application, so a default theme is
    // installed again for the tests that follow.
    Install(CustomTheme{});
}

// Measures in the plain style; a caller that truncates in bold cannot use it as the reference
// width.
double Width(const std::string& text, float size) {
    return QFontMetricsF(FontFor({}, size)).horizontalAdvance(QString::fromStdString(text));
}

TEST(TruncateToFit, FittingShortenedAndEmpty) {
    const std::string text = "Confiture de fraises";
    const double full = Width(text, 14);
    // Fits exactly: unchanged, the margin of 5 does not apply.
    EXPECT_EQ(TruncateToFit(text, {}, static_cast<float>(full), 14), text);
    EXPECT_EQ(TruncateToFit("", {}, 100, 14), "");

    const float narrow = static_cast<float>(full / 2);
    const std::string cut = TruncateToFit(text, {}, narrow, 14);
    ASSERT_TRUE(cut.ends_with("…"));
    // Sizes are in bytes here: the ellipsis takes three in UTF-8, so its own size is removed and
    // not one character.
    const std::string prefix = cut.substr(0, cut.size() - std::string("…").size());
    EXPECT_TRUE(text.starts_with(prefix));
    // The 0.01 absorbs rounding between the float width passed in and the double measured here.
    EXPECT_LE(Width(cut, 14), narrow - 5 + 0.01);
    // The next character would not have fitted.
    const std::string longer = text.substr(0, prefix.size() + 1) + "…";
    // The text is plain ASCII, so the one byte added to the prefix is exactly one more character.
    EXPECT_GT(Width(longer, 14), narrow - 5);

    // One character and the ellipsis do not fit in the width less 5.
    const float tiny = static_cast<float>(Width("C…", 14) + 4);
    // The width is that of "C…" plus 4; less the margin of 5 it is 1 short, so the result is empty
    // and not a lone ellipsis.
    EXPECT_EQ(TruncateToFit(text, {}, tiny, 14), "");
    EXPECT_EQ(TruncateToFit(text, {}, 0, 14), "");
    EXPECT_EQ(TruncateToFit(text, {}, -50, 14), "");
}

// At every width the cut keeps the longest prefix that fits with the
// ellipsis in the width less 5: one character more would not fit.
TEST(TruncateToFit, KeepsTheLongestPrefixThatFits) {
    // Covers a long text, characters of several bytes, and narrow letters next to wide ones, where
    // a cut estimated from an average width would be wrong.
    for (const std::string text : {"Compote pomme-poire sans sucres ajoutés 4 x 100 g", "Pâté éèàç œuf ⚠ très spécial",
                                   "iiiiiiiiiiWWWWWWWWWWiiiiiiiiii"}) {
        const double ellipsis = Width("…", 14);
        const QString whole = QString::fromStdString(text);
        for (float width = 0; width < 420; width += 7) {
            SCOPED_TRACE(text + " at " + std::to_string(width));
            // The reference: every shorter prefix from the longest down.
            std::string expected;
            // Counts UTF-16 units and starts one below the full length, since the whole text is
            // handled apart. If no prefix fits, the expected text stays empty.
            for (qsizetype n = whole.size() - 1; n > 0; --n) {
                // A low surrogate at n means the cut would fall between the two halves of one
                // character.
                if (whole[n].isLowSurrogate()) {
                    continue;
                }
                const std::string prefix = whole.left(n).toStdString();
                // The prefix and the ellipsis are measured apart and added, so kerning between
                // them plays no part in the reference.
                if (Width(prefix, 14) + ellipsis <= width - 5) {
                    expected = prefix + "…";
                    break;
                }
            }
            // The whole text is compared with the full width, without the margin, and replaces any
            // shortened form found above.
            if (Width(text, 14) <= width) {
                expected = text;
            }
            EXPECT_EQ(TruncateToFit(text, {}, width, 14), expected);
        }
    }
}

TEST(TruncateToFit, CutsOnCharacterBoundariesAndHonoursStyle) {
    const std::string text = "Pâté éèàç œuf ⚠ très spécial";
    for (float width = 0; width < 260; width += 3) {
        const std::string cut = TruncateToFit(text, {.Bold = true}, width, 16);
        // Bytes left from a character cut in half would not decode to the same text, so the count
        // of characters and the round trip through QString both guard the boundary.
        EXPECT_EQ(support::utf8::Count(cut), QString::fromStdString(cut).toUcs4().size()) << width;
        EXPECT_TRUE(QString::fromStdString(cut).toStdString() == cut) << width;
    }
    const float plainWidth = static_cast<float>(Width(text, 16));
    EXPECT_EQ(TruncateToFit(text, {}, plainWidth, 16), text);
    // Bold is wider than plain here, so the width that just holds the plain text must shorten the
    // bold one. This shows that the style reaches the measurement.
    EXPECT_NE(TruncateToFit(text, {.Bold = true}, plainWidth, 16), text);
}

}  // namespace
}  // namespace ecran::style
