#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screens/infobar/infobar.h"

class QDialog;
class QLabel;
class QMenu;
class QToolButton;

namespace infobar {

// One entry of the status bar's menu.
struct MenuEntry {
    std::string label;
    std::string icon;              // a name of the theme's icons
    std::function<void()> action;  // none: choosing it does nothing
};

struct MenuItems {
    std::vector<MenuEntry> entries;
    int64_t unsent = 0;  // 0 without point of sale or when the count failed
};

// The entries as the till's state makes them now (runs the count query).
MenuItems buildMenuItems(const Deps& deps);

// The menu icon with its red badge.
struct BurgerMenu {
    QMenu* popup = nullptr;
    QToolButton* icon = nullptr;
    QWidget* notifsWrapper = nullptr;
    QLabel* venteCounter = nullptr;
    QWidget* menuContainer = nullptr;
    bool rebuildPending = false;  // a rebuild came while the menu was open
};

// Makes the menu icon and its badge (GUI thread).
BurgerMenu* buildMenu(const Deps& deps);
// Renews the badge and builds the entries again; while the menu is open its
// rebuild waits until it closes (GUI thread).
void updateMenu(const Deps& deps);
// The menu, for the tests; null before buildMenu.
const BurgerMenu* Menu();

// The settings pop-up (GUI thread).
void openSettings(const Deps& deps);
// The settings pop-up shown now, if any.
QDialog* SettingsPopup();
// The list of unsent sales (GUI thread).
void openVentesNotSync(const Deps& deps);

}  // namespace infobar
