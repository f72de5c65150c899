/*
 * Answers requests by name for colours, sizes and icons from tables that are built at the first
 * request and then only read, and makes fonts at the default text size. It also settles whether
 * the system counts as light or dark: the first answer is kept under a lock, and later calls get
 * the same one unless it is replaced. Colour look-ups don't consult that answer themselves; the
 * caller passes the variant it wants. The icons that Qt's styles lack are painted here and serve
 * when the icon theme has none.
 */
#include "screens/style/defaulttheme.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

namespace ecran::style {

namespace {

// Both variants sit in one entry, so a name can't be given a light colour without a dark one.
struct Pair {
    QColor light;
    QColor dark;
};

// The map is filled once, on the first call, and not changed after that, so the reference can be
// read without a lock. std::less<> allows a look-up by string_view without making a string. A
// fourth number is the alpha out of 255: the light "hover" is black at 22, about 9 %.
const std::map<std::string, Pair, std::less<>>& Colours() {
    static const std::map<std::string, Pair, std::less<>> colours = {
        {"background", {QColor(242, 242, 242), QColor(22, 22, 24)}},
        {"foreground", {QColor(33, 33, 33), QColor(240, 240, 240)}},
        {"button", {QColor(226, 226, 226), QColor(62, 62, 66)}},
        {"disabledButton", {QColor(234, 234, 234), QColor(44, 44, 47)}},
        {"disabled", {QColor(150, 150, 150), QColor(120, 120, 125)}},
        {"error", {QColor(211, 47, 47), QColor(229, 83, 80)}},
        {"separator", {QColor(205, 205, 205), QColor(70, 70, 74)}},
        {"focus", {QColor(0, 122, 255, 170), QColor(64, 156, 255, 190)}},
        {"selection", {QColor(0, 122, 255, 70), QColor(64, 156, 255, 90)}},
        {"hover", {QColor(0, 0, 0, 22), QColor(255, 255, 255, 26)}},
        {"pressed", {QColor(0, 0, 0, 50), QColor(255, 255, 255, 50)}},
        {"shadow", {QColor(0, 0, 0, 60), QColor(0, 0, 0, 110)}},
        {"scrollBar", {QColor(0, 0, 0, 90), QColor(255, 255, 255, 90)}},
        {"inputBackground", {QColor(255, 255, 255), QColor(44, 44, 48)}},
        {"inputBorder", {QColor(185, 185, 185), QColor(96, 96, 102)}},
        {"headerBackground", {QColor(228, 228, 228), QColor(48, 48, 52)}},
        {"menuBackground", {QColor(255, 255, 255), QColor(40, 40, 44)}},
        {"overlayBackground", {QColor(255, 255, 255), QColor(34, 34, 37)}},
        {"placeholder", {QColor(117, 117, 117), QColor(155, 155, 160)}},
        {"primary", {QColor(33, 120, 220), QColor(64, 150, 240)}},
        {"hyperlink", {QColor(0, 95, 190), QColor(110, 175, 255)}},
        {"success", {QColor(56, 142, 60), QColor(76, 175, 80)}},
        {"warning", {QColor(239, 140, 0), QColor(255, 167, 38)}},
        {"foregroundOnPrimary", {QColor(255, 255, 255), QColor(255, 255, 255)}},
        {"foregroundOnError", {QColor(255, 255, 255), QColor(255, 255, 255)}},
        {"foregroundOnSuccess", {QColor(255, 255, 255), QColor(18, 18, 18)}},
        {"foregroundOnWarning", {QColor(255, 255, 255), QColor(18, 18, 18)}},
    };
    return colours;
}

const std::map<std::string, float, std::less<>>& Sizes() {
    static const std::map<std::string, float, std::less<>> sizes = {
        {"text", 14},          {"padding", 4},
        {"inputBorder", 1},    {"inputRadius", 5},
        {"innerPadding", 8},   {"iconInline", 20},
        {"lineSpacing", 4},    {"scrollBar", 16},
        {"scrollBarSmall", 3}, {"separatorThickness", 1},
        {"headingText", 24},   {"subHeadingText", 18},
        {"captionText", 11},   {"selectionRadius", 3},
    };
    return sizes;
}

}  // namespace

// Three bars 5 high with their tops at 11, 22 and 33, so the last ends at 38 in the square of 48.
// The radius is half the height, which rounds the ends fully.
QIcon MenuIcon(const QColor& color) {
    QPixmap pixmap(48, 48);
    // A new pixmap's content is undefined, so it is cleared before the shapes are drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = 0; i < 3; ++i) {
        p.drawRoundedRect(QRectF(8, 11 + i * 11, 32, 5), 2.5, 2.5);
    }
    return QIcon(pixmap);
}

// The horizontal bar covers 8 to 40 across and 21 to 27 down; the plus adds the same bar with its
// axes swapped, so the two cross at the centre, 24 by 24.
QIcon SignIcon(const QColor& color, bool plus) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(8, 21, 32, 6), 3, 3);
    if (plus) {
        p.drawRoundedRect(QRectF(21, 8, 6, 32), 3, 3);
    }
    return QIcon(pixmap);
}

namespace {

// Guards the two values below, which are read and written together.
std::mutex variantLock;
bool variantKnown = false;
ThemeVariant systemVariant = ThemeVariant::Light;

}  // namespace

const DefaultTheme& DefaultTheme::Get() {
    static const DefaultTheme theme;
    return theme;
}

QColor DefaultTheme::Color(std::string_view name, ThemeVariant variant) const {
    const auto& colours = Colours();
    auto it = colours.find(name);
    if (it == colours.end()) {
        // A valid colour with alpha 0, not an invalid QColor, so callers can read its channels as
        // with any other.
        return QColor(0, 0, 0, 0);
    }
    return variant == ThemeVariant::Dark ? it->second.dark : it->second.light;
}

float DefaultTheme::Size(std::string_view name) const {
    const auto& sizes = Sizes();
    auto it = sizes.find(name);
    return it == sizes.end() ? 0.0f : it->second;
}

// A TextStyle carries no size, so the table's "text" size of 14 is used.
QFont DefaultTheme::Font(const TextStyle& style) const {
    return FontFor(style, Size("text"));
}

QIcon DefaultTheme::Icon(std::string_view name) const {
    static const std::map<std::string, QStyle::StandardPixmap, std::less<>> standard = {
        {"error", QStyle::SP_MessageBoxCritical},
        {"info", QStyle::SP_MessageBoxInformation},
        {"question", QStyle::SP_MessageBoxQuestion},
        {"warning", QStyle::SP_MessageBoxWarning},
        {"confirm", QStyle::SP_DialogApplyButton},
        {"cancel", QStyle::SP_DialogCancelButton},
        {"delete", QStyle::SP_TrashIcon},
        {"settings", QStyle::SP_FileDialogDetailedView},
        {"refresh", QStyle::SP_BrowserReload},
        {"computer", QStyle::SP_ComputerIcon},
        {"fullScreen", QStyle::SP_TitleBarMaxButton},
        {"brokenImage", QStyle::SP_FileIcon},
        {"search", QStyle::SP_FileDialogContentsView},
        {"mailSend", QStyle::SP_ArrowRight},
        {"logout", QStyle::SP_DialogCloseButton},
        {"folder", QStyle::SP_DirIcon},
    };
    // The painted icons come before the table look-up because the table has no entry for them. The
    // icon theme's own picture is preferred; the grey one is the fallback.
    if (name == "menu") {
        return QIcon::fromTheme(QStringLiteral("open-menu"), MenuIcon(QColor(90, 90, 90)));
    }
    if (name == "contentAdd" || name == "contentRemove") {
        const bool plus = name == "contentAdd";
        return QIcon::fromTheme(plus ? QStringLiteral("list-add") : QStringLiteral("list-remove"),
                                SignIcon(QColor(90, 90, 90), plus));
    }
    auto it = standard.find(name);
    // The pictures belong to the running style, so without one there is nothing to take them from
    // and the icon stays null.
    if (it == standard.end() || QApplication::style() == nullptr) {
        return QIcon();
    }
    return QApplication::style()->standardIcon(it->second);
}

// Compares the lightness of the window with that of its text: a window at 23 under text at 240 is
// dark, and equal values count as light. The answer is marked as known before the palette is
// looked at, so a first call without an application settles on light for later calls too.
ThemeVariant SystemVariant() {
    std::lock_guard lk(variantLock);
    if (!variantKnown) {
        variantKnown = true;
        if (QGuiApplication::instance() != nullptr) {
            const QPalette palette = QGuiApplication::palette();
            systemVariant =
                palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
                    ? ThemeVariant::Dark
                    : ThemeVariant::Light;
        }
    }
    return systemVariant;
}

// Also replaces an answer already given. It restyles nothing: an installed theme has to be
// installed again to show the change.
void SetSystemVariant(ThemeVariant variant) {
    std::lock_guard lk(variantLock);
    variantKnown = true;
    systemVariant = variant;
}

}  // namespace ecran::style
