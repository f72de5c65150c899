/*
 * Writes the application's style sheet as one text from a theme's colours and sizes in a given
 * variant; it applies nothing, that is left to the caller. Colours go through Css and sizes
 * through Px into numbered places in each rule. The order of the rules carries meaning: where two
 * of equal weight match the same widget, Qt takes the later one.
 */
#include <cmath>

#include <QString>

#include "screens/style/theme.h"

namespace ecran::style {

namespace {

// The alpha is written as 0 to 255, the scale of QColor, not as the 0 to 1 of web pages: the light
// "hover" becomes rgba(0, 0, 0, 22).
QString Css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Rounds to the nearest whole pixel, halves away from zero: 14.5 gives "15px" and 0.4 gives "0px".
QString Px(float v) {
    return QString::number(std::lround(v)) + QStringLiteral("px");
}

// A translucent colour laid over an opaque one, as one opaque colour: an
// opaque fill is a plain copy of pixels, a translucent one is blended span by
// span (and split across threads once it is tall enough).
QColor Over(const QColor& top, const QColor& under) {
    // The top colour's alpha is its weight in the mix, and the lower colour's own alpha is
    // ignored. Black at 90 over a grey of 242: the weight is 90 / 255 = 0.353, so 242 * 0.647
    // gives 157 in each channel.
    const double a = top.alphaF();
    auto mix = [a](int t, int u) { return static_cast<int>(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

}  // namespace

QString StyleSheetFor(const CustomTheme& theme, ThemeVariant variant) {
    auto c = [&](std::string_view name) { return Css(theme.Color(name, variant)); };
    const float text = theme.Size("text");
    const QString pad = Px(theme.Size("innerPadding"));
    QString sheet;
    sheet += QStringLiteral("QDialog[overlay=\"true\"] { background: %1; border: 2px solid %2; }\n")
                 .arg(c("overlayBackground"), c("inputBorder"));
    // The nine values are filled in by one arg() call, in the order of their numbers. With the
    // theme's "padding" of 2 the vertical padding is 4px, and a text size of 14 makes the field at
    // least 24px high.
    sheet += QStringLiteral(
                 "QLineEdit { background: %1; color: %2; border: %3 solid %4; border-radius: %5;"
                 " padding: %6 %7; min-height: %8; selection-background-color: %9; }\n")
                 .arg(c("inputBackground"), c("foreground"), Px(theme.Size("inputBorder")), c("inputBorder"),
                      Px(theme.Size("inputRadius")), Px(theme.Size("padding") + 2), pad, Px(text + 10), c("selection"));
    sheet += QStringLiteral("QLineEdit:focus { border-color: %1; }\n").arg(c("focus"));
    sheet += QStringLiteral("QLineEdit:disabled { color: %1; }\n").arg(c("disabled"));
    // The height follows the text but doesn't fall below 28: a size of 12 still gives 28px, and 20
    // gives 34px.
    sheet += QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                 " padding: 8px 16px; min-height: %3; }\n")
                 .arg(c("button"), c("foreground"), Px(std::max(28.0f, text + 14)));
    // A button being pressed is usually hovered as well. Both rules weigh the same, so the pressed
    // one has to stay second for its border to win.
    sheet += QStringLiteral("QPushButton:hover { border: 2px solid %1; }\n").arg(c("hover"));
    sheet += QStringLiteral("QPushButton:pressed { border: 3px solid %1; }\n").arg(c("pressed"));
    // Matches the "importance" property that SetImportance puts on a button. The four values with
    // a rule here must be spelt as they are there; "medium" has none and keeps the plain look.
    sheet += QStringLiteral("QPushButton[importance=\"high\"] { background: %1; color: %2; font-weight: bold; }\n")
                 .arg(c("primary"), c("foregroundOnPrimary"));
    sheet += QStringLiteral("QPushButton[importance=\"danger\"] { background: %1; color: %2; font-weight: bold; }\n")
                 .arg(c("error"), c("foregroundOnError"));
    sheet += QStringLiteral("QPushButton[importance=\"warning\"] { background: %1; color: %2; font-weight: bold; }\n")
                 .arg(c("warning"), c("foregroundOnWarning"));
    sheet += QStringLiteral("QPushButton[importance=\"success\"] { background: %1; color: %2; font-weight: bold; }\n")
                 .arg(c("success"), c("foregroundOnSuccess"));
    // Placed after the importance rules, which weigh the same, so that a disabled "danger" button
    // loses its red. The bold type stays, since this rule doesn't mention it.
    sheet +=
        QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n").arg(c("disabledButton"), c("disabled"));
    // The selected text keeps the normal foreground colour, so selecting a cell changes its
    // background alone.
    sheet += QStringLiteral(
                 "QTableView { background: %1; alternate-background-color: %2; gridline-color: %3;"
                 " selection-background-color: %4; selection-color: %5; border: 1px solid %3; }\n")
                 .arg(c("background"), c("headerBackground"), c("separator"), c("selection"), c("foreground"));
    // Only the right and bottom edges are drawn, so that neighbouring sections share one line
    // instead of showing two.
    sheet += QStringLiteral(
                 "QHeaderView::section { background: %1; color: %2; font-weight: bold; padding: 4px 6px;"
                 " border: none; border-right: 1px solid %3; border-bottom: 1px solid %3; }\n")
                 .arg(c("headerBackground"), c("foreground"), c("separator"));
    sheet += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
                 .arg(c("overlayBackground"), c("foreground"), c("separator"));
    // Gives labels marked with the "tooltip" property the same three colours as Qt's own tooltips
    // above.
    sheet += QStringLiteral(
                 "QLabel[tooltip=\"true\"] { background: %1; color: %2; border: 1px solid %3;"
                 " border-radius: 4px; padding: 4px 8px; }\n")
                 .arg(c("overlayBackground"), c("foreground"), c("separator"));
    sheet += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }\n")
                 .arg(c("menuBackground"), c("foreground"), c("separator"));
    sheet += QStringLiteral("QMenu::item { padding: 8px 24px; }\nQMenu::item:selected { background: %1; }\n")
                 .arg(c("selection"));
    // Equal least and greatest heights fix the bar at 12px, whatever room the layout offers.
    sheet += QStringLiteral(
                 "QProgressBar { background: %1; border: 1px solid %2; border-radius: 4px; min-height: 12px;"
                 " max-height: 12px; }\nQProgressBar::chunk { background: %3; }\n")
                 .arg(c("inputBackground"), c("separator"), c("primary"));
    sheet += QStringLiteral("QTabBar::tab { padding: 8px 16px; }\n");
    // Flat scroll bars in the theme's colour: a bar on the view's own
    // background, no arrows. Each scan moves the basket's bar, and a flat one
    // is drawn with two fills where the platform's bar draws gradients.
    const QString bar = Px(theme.Size("scrollBar"));
    // Taken off both sides of the handle: with a bar of 16 and an inset of 3, the handle is 10px
    // thick.
    const QString inset = Px(theme.Size("scrollBarSmall"));
    // The least length of 32px keeps the handle easy to grab on a long list. A disabled bar keeps
    // its place but shows no handle.
    sheet += QStringLiteral(
                 "QScrollBar { background: transparent; border: none; margin: 0; }\n"
                 "QScrollBar:vertical { width: %1; }\nQScrollBar:horizontal { height: %1; }\n"
                 "QScrollBar::handle { background: %2; }\nQScrollBar::handle:disabled { background: transparent; }\n"
                 "QScrollBar::handle:vertical { min-height: 32px; margin: 0 %3; }\n"
                 "QScrollBar::handle:horizontal { min-width: 32px; margin: %3 0; }\n"
                 "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
                 .arg(bar, Css(Over(theme.Color("scrollBar", variant), theme.Color("background", variant))), inset);
    return sheet;
}

}  // namespace ecran::style
