#pragma once

#include <initializer_list>
#include <utility>

#include <QString>

class QLabel;

namespace ecran::widgets {

// A plain text in the current theme's foreground colour and text size.
QLabel* NewText(const QString& text);
// Sets the text and applies the current theme's foreground colour and text
// size again.
void RefreshText(QLabel* label, const QString& text);
// RefreshText of several labels, the theme read once.
void RefreshTexts(std::initializer_list<std::pair<QLabel*, QString>> labels);

}  // namespace ecran::widgets
