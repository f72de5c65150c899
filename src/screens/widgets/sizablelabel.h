#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "screens/style/textstyle.h"

namespace ecran::widgets {

// A one-line text drawn at a chosen size, 4 units in from its edges. Its size
// is taken when it is first drawn (or first measured) and kept; text, colour
// and style show at each refresh. No colour means the theme's foreground.
class SizableLabel : public QWidget {
public:
    SizableLabel(QString text, float textSize, std::optional<QColor> color = std::nullopt,
                 style::TextStyle textStyle = {}, QWidget* parent = nullptr);

    QString Text;
    float TextSize;
    std::optional<QColor> Color;
    style::TextStyle TextStyle;

    void SetText(const QString& text);
    void SetColor(std::optional<QColor> color);
    void SetTextStyle(const style::TextStyle& textStyle);
    // Redraws with the current fields; the layout is told only when the size changes.
    void Refresh();

    // The size the text is drawn at (fixed at the first drawing).
    float DrawnSize() const;
    // The colour the text is drawn with now.
    QColor DrawnColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont DrawnFont() const;
    mutable std::optional<float> drawnSize_;
    mutable QSize hinted_;  // the size last given by sizeHint
};

}  // namespace ecran::widgets
